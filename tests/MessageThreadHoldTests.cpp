#include "Identifiers.h"
#include "processor/MessageThreadHold.h"
#include "processor/PluginProcessor.h"
#include "helpers/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace VLW;
using namespace VLW::Test;

TEST (MessageThreadHold, NothingRunsOnTheMessageThreadWhileAnotherThreadHoldsIt)
{
    std::atomic<bool> held { false }, ranWhileHeld { false }, done { false };
    std::atomic<int> ran { 0 };

    std::thread worker ([&] {
        MessageThreadHold hold;
        hold.acquire (5000);
        held = hold.isHolding();
        EXPECT_TRUE (MessageThreadHold::isHeldByCurrentThread());

        juce::MessageManager::callAsync ([&] { ++ran; });
        juce::Thread::sleep (150);
        ranWhileHeld = ran.load() > 0;
        hold.release();
        EXPECT_FALSE (MessageThreadHold::isHeldByCurrentThread());
        done = true;
    });

    ASSERT_TRUE (pumpUntil ([&] { return done.load() && ran.load() == 1; }, 10000));
    worker.join();
    EXPECT_TRUE (held.load());
    EXPECT_FALSE (ranWhileHeld.load());
}

TEST (MessageThreadHold, GivesUpOnAMessageThreadThatDoesNotTurn)
{
    // The message loop is not pumped, as when the calling host holds it.
    std::atomic<bool> held { true };
    std::atomic<double> waitedMs { 0.0 };
    std::thread worker ([&] {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        MessageThreadHold hold (200);
        waitedMs = juce::Time::getMillisecondCounterHiRes() - start;
        held = hold.isHolding();
    });
    worker.join();

    EXPECT_FALSE (held.load());
    EXPECT_GE (waitedMs.load(), 150.0);
    EXPECT_LT (waitedMs.load(), 3000.0);
    pumpFor (50); // the lock's message, now stale, must do nothing
}

TEST (MessageThreadHold, ProcessorBuiltAndDestroyedOnAHostThreadWhileMessagesRun)
{
    // As a host that creates the plug-in on its own thread while the plug-in's messages run on
    // another: the start-up search and supervision run on the message thread meanwhile.
    std::unique_ptr<PluginProcessor> processor;
    std::atomic<int> stage { 0 };
    std::thread host ([&] {
        processor = std::make_unique<PluginProcessor>();
        stage = 1;
        while (stage != 2)
            juce::Thread::sleep (5);
        processor.reset();
        stage = 3;
    });

    ASSERT_TRUE (pumpUntil ([&] { return stage.load() == 1; }, 20000));
    pumpFor (300);
    EXPECT_EQ (processor->apvts.state[DEVICE_NAME].toString(), "VMZ");
    EXPECT_TRUE (processor->apvts.state.getChildWithName (DEVICE_IP_LIST).isValid());

    stage = 2;
    EXPECT_TRUE (pumpUntil ([&] { return stage.load() == 3; }, 30000));
    host.join();
}
