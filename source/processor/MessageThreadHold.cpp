#include "processor/MessageThreadHold.h"

#include <thread>

namespace VLW
{
namespace
{
// Never started: a signal to exit tells a waiting MessageManagerLock to give up.
struct GiveUpSignal final : juce::Thread
{
    GiveUpSignal() : juce::Thread ("MessageThreadHold") {}
    void run() override {}
};
// JUCE's own test for a lock holder reads the message thread's id unguarded, which races with a
// host attaching the plug-in to its run loop; so the holders are counted here.
thread_local int holdsOnThisThread = 0;
} // namespace

bool MessageThreadHold::isHeldByCurrentThread() noexcept
{
    return holdsOnThisThread > 0;
}

MessageThreadHold::~MessageThreadHold()
{
    release();
}

void MessageThreadHold::acquire (int timeoutMs)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (lock != nullptr || mm == nullptr || mm->isThisTheMessageThread() || isHeldByCurrentThread())
        return;

    GiveUpSignal giveUp;
    juce::WaitableEvent settled;
    std::thread deadline ([&] {
        if (! settled.wait (timeoutMs))
            giveUp.signalThreadShouldExit();
    });

    auto attempt = std::make_unique<juce::MessageManagerLock> (&giveUp);
    settled.signal();
    deadline.join();

    if (attempt->lockWasGained())
    {
        lock = std::move (attempt);
        ++holdsOnThisThread;
    }
}

void MessageThreadHold::release()
{
    if (lock == nullptr)
        return;

    lock.reset();
    --holdsOnThisThread;
}
} // namespace VLW
