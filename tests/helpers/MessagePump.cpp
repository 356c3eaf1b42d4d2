/*
 * Drives the JUCE message loop from the test thread in 2 ms slices. The slices are short so that
 * conditions are checked often and a worker's end is noticed quickly.
 */
#include "MessagePump.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <exception>
#include <thread>

namespace VLW::Test
{
bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return condition();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    return true;
}

void runWhileMessagesRun (const std::function<void()>& step)
{
    std::atomic<bool> done { false };
    std::exception_ptr failure;
    // The worker catches everything, because an exception escaping a thread would terminate the
    // process.
    std::thread worker ([&] {
        try
        {
            step();
        }
        catch (...)
        {
            failure = std::current_exception();
        }
        done = true;
    });

    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    // The join comes before the rethrow, so the thread is never destroyed while still joinable.
    worker.join();

    if (failure)
        std::rethrow_exception (failure);
}

void pumpMessagesFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace VLW::Test
