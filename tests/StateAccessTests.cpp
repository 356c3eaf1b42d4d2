/*
 * Exercises StateAccess, which routes reads and writes of a juce::ValueTree onto the message
 * thread. A worker's set or call waits until the message loop runs its step, and follow-ups that
 * listeners queue with runAfterWrite run on that worker before its call returns, or on a
 * background thread when the write came from the message thread. Close releases any waiter and
 * refuses later work. The tests pump the loop by hand with pumpUntil and pumpFor, so a test that
 * does not pump stands for a host holding its message thread.
 */
#include "processor/StateAccess.h"
#include "helpers/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace VLW;
using namespace VLW::Test;

namespace
{
const juce::Identifier value ("value");

// Records the thread of each notification and, for "value", hands follow-up work to the access.
struct RecordingListener : juce::ValueTree::Listener
{
    RecordingListener (StateAccess& a) : access (a) {}

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
    {
        // Overwritten on each notification, so it tells the thread of the latest one only.
        notifiedOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        if (property == value)
            access.runAfterWrite ([this] {
                followUpThread = std::this_thread::get_id();
                followUps++;
            });
    }

    StateAccess& access;
    std::atomic<bool> notifiedOnMessageThread { false };
    std::atomic<int> followUps { 0 };
    // Not atomic: it is read only after the worker is joined or after pumpUntil has seen followUps
    // change.
    std::thread::id followUpThread;
};

// Member order matters: access is built on tree and listener on access, and they are constructed
// in declaration order.
struct StateAccessTest : ::testing::Test
{
    juce::ValueTree tree { "VMZ" };
    StateAccess access { tree };
    RecordingListener listener { access };

    StateAccessTest() { tree.addListener (&listener); }
    ~StateAccessTest() override { tree.removeListener (&listener); }
};
} // namespace

TEST_F (StateAccessTest,
        WorkerWritesRunOnTheMessageThreadAndItsFollowUpRunsOnTheWorkerBeforeItsNextStep)
{
    std::atomic<bool> done { false };
    std::atomic<int> followUpsSeenAfterWrite { -1 };
    std::thread::id workerId;

    // set has to wait for the message thread, so nothing happens until the main thread pumps
    // below.
    std::thread worker ([&] {
        workerId = std::this_thread::get_id();
        EXPECT_TRUE (access.set (value, 42));
        // Read right after set returns; a count of 1 shows the follow-up ran before set handed
        // control back to the worker.
        followUpsSeenAfterWrite = listener.followUps.load();
        EXPECT_EQ ((int) access.get (value), 42);
        done = true;
    });

    // Without this pump the worker's set would stay blocked, because its write only runs on the
    // message thread.
    ASSERT_TRUE (pumpUntil ([&] { return done.load(); }));
    worker.join();

    EXPECT_TRUE (listener.notifiedOnMessageThread);
    EXPECT_EQ (followUpsSeenAfterWrite, 1);
    EXPECT_EQ (listener.followUpThread, workerId);
}

TEST_F (StateAccessTest, MessageThreadWritesHandFollowUpsToTheBackgroundThread)
{
    // Called on the message thread, so the write is applied at once; only the follow-up is handed
    // elsewhere, and the pump gives it time to run.
    access.set (value, 7);
    ASSERT_TRUE (pumpUntil ([&] { return listener.followUps.load() == 1; }));
    EXPECT_NE (listener.followUpThread, std::this_thread::get_id());
}

TEST_F (StateAccessTest, ClosingReleasesAWaitingWorkerAndRefusesLaterCalls)
{
    std::atomic<int> result { -1 };
    std::thread worker ([&] { result = access.set (value, 1) ? 1 : 0; });

    // The message loop is not pumped, so the worker waits until the close releases it.
    juce::Thread::sleep (50);
    // Still -1 means set is still blocked waiting for the message thread.
    EXPECT_EQ (result.load(), -1);
    access.close();
    worker.join();

    EXPECT_EQ (result.load(), 0);
    // Gives any write still queued a chance to run; the tree must stay without the property, so
    // close discarded the step instead of only waking the caller.
    pumpFor (20);
    EXPECT_FALSE (tree.hasProperty (value));
    EXPECT_FALSE (access.set (value, 2));
}

TEST_F (StateAccessTest, ClosingWhileAStepRunsReleasesItsCallerOnlyWhenTheStepEnds)
{
    std::atomic<bool> started { false }, finished { false }, returned { false };
    std::atomic<bool> finishedWhenReturned { false };

    std::thread worker ([&] {
        access.call ([&] (juce::ValueTree&) {
            started = true;
            // The 300 ms sleep leaves the closer time to call close while the step is still
            // running.
            juce::Thread::sleep (300); // the close comes meanwhile, from another thread
            finished = true;
        });
        finishedWhenReturned = finished.load();
        returned = true;
    });
    std::thread closer ([&] {
        // Spins until the step has begun, so close is sure to land in the middle of it rather than
        // before it.
        while (! started)
            std::this_thread::yield();
        access.close();
    });

    ASSERT_TRUE (pumpUntil ([&] { return returned.load(); }, 5000));
    worker.join();
    closer.join();
    EXPECT_TRUE (finishedWhenReturned.load()) << "the caller's frame went while its step ran";
}

TEST_F (StateAccessTest, PostedWorkRunsOnTheMessageThreadUnlessClosedFirst)
{
    std::atomic<int> ran { 0 };
    // post does not wait: the thread ends before the step has run, and only the pump runs it.
    std::thread ([&] { access.post ([&] (juce::ValueTree&) { ran++; }); }).join();
    ASSERT_TRUE (pumpUntil ([&] { return ran.load() == 1; }));

    std::thread ([&] { access.post ([&] (juce::ValueTree&) { ran++; }); }).join();
    // The second post is still queued when close comes, so ran stays at 1 after the pump.
    access.close();
    pumpFor (20);
    EXPECT_EQ (ran.load(), 1);
}

TEST_F (StateAccessTest, TimedCallGivesUpOnAHeldMessageThreadAndItsStepNeverRuns)
{
    // The message loop is held (not pumped) as a host holding its message thread would.
    std::atomic<int> result { -1 };
    std::thread caller ([&] {
        int local = 0;
        // With no pump the 100 ms runs out and callWithin returns false. The test folds the flag
        // and local into one number: false and an unrun step give 0*10+0 = 0, while a step that
        // ran gives 1 or 11.
        result = access.callWithin (100, [&local] (juce::ValueTree&) { local = 1; }) ? 1 : 0;
        // The abandoned step must not write here later, after this frame is gone.
        result = result * 10 + local;
    });
    caller.join();
    EXPECT_EQ (result.load(), 0);

    // Pumps whatever is still queued; result was already taken, so a late run of the abandoned
    // step would write into a frame that no longer exists.
    pumpFor (50);
    EXPECT_TRUE (
        access.callWithin (100, [] (juce::ValueTree&) {})); // on the message thread: at once
}

TEST_F (StateAccessTest, TimedCallWaitsForAStepThatHasStarted)
{
    std::atomic<bool> finished { false };
    std::atomic<int> result { -1 };
    std::thread caller ([&] {
        // The limit is 500 ms but the step takes 1000 ms. It still returns true, because a step
        // that has started before the time ran out is waited for until it ends.
        result = access.callWithin (500,
                                    [&] (juce::ValueTree&) {
                                        juce::Thread::sleep (
                                            1000); // started before the time ran out, ends after
                                        finished = true;
                                    })
                     ? 1
                     : 0;
    });

    ASSERT_TRUE (pumpUntil ([&] { return result.load() != -1; }, 5000));
    caller.join();
    EXPECT_EQ (result.load(), 1);
    EXPECT_TRUE (finished.load());
}

TEST_F (StateAccessTest, BackgroundWorkRunsInOrderFromAnyThreadUntilClosed)
{
    std::vector<int> order;
    juce::CriticalSection orderLock;
    std::thread ([&] {
        for (int i = 0; i < 3; ++i)
            access.runInBackground ([&, i] {
                const juce::ScopedLock sl (orderLock);
                order.push_back (i);
            });
    }).join();
    ASSERT_TRUE (pumpUntil ([&] {
        const juce::ScopedLock sl (orderLock);
        return order.size() == 3;
    }));
    EXPECT_EQ (order, (std::vector<int> { 0, 1, 2 }));

    access.close();
    // Queued after close, so it must never run and order keeps its three entries.
    access.runInBackground ([&] { order.push_back (9); });
    pumpFor (20);
    EXPECT_EQ (order.size(), 3u);
}

TEST_F (StateAccessTest, WorkGivenAPoolDoesNotQueueBehindTheBackgroundThread)
{
    juce::WaitableEvent release;
    // Blocks the background thread for up to 10 s, so anything queued behind it would miss the 3 s
    // wait below.
    access.runInBackground ([&] { release.wait (10000); });

    juce::ThreadPool pool (1);
    std::atomic<bool> ran { false };
    struct HandOver : juce::ValueTree::Listener
    {
        std::function<void()> onChange;
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
        {
            onChange();
        }
    } handOver;
    // Passing the pool sends this follow-up to it and not to the blocked background thread.
    handOver.onChange = [&] { access.runAfterWrite ([&] { ran = true; }, pool); };
    tree.addListener (&handOver);

    // Written directly on the message thread, so handOver fires at once and queues the follow-up
    // on the pool.
    tree.setProperty ("other", 1, nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return ran.load(); }, 3000));

    release.signal();
    tree.removeListener (&handOver);
    access.close();
}

TEST_F (StateAccessTest, BuildingThreadOwnsTheTreeWithoutTheMessageLoop)
{
    // The message loop is not pumped: a call from a building thread runs at once all the same.
    std::atomic<bool> ran { false };
    std::thread builder ([&] {
        // While this object lives, calls from this thread run at once, with no message loop
        // involved.
        StateAccess::BuildingThread building;
        EXPECT_TRUE (access.call ([&] (juce::ValueTree&) { ran = true; }));
    });
    builder.join();
    EXPECT_TRUE (ran.load());
}

TEST_F (StateAccessTest, ListenersHearEveryWriteOnTheMessageThreadWithTheRootValueUntilClosed)
{
    struct Heard : StateAccess::Listener
    {
        // rootValue is the root's value even for a change in a child. The child write below sets 2
        // but is heard as "value=1 (child)".
        void statePropertyChanged (const juce::Identifier& property, const juce::var& rootValue,
                                   bool atRoot) override
        {
            onMessageThread =
                onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
            events.add (property.toString() + "=" + rootValue.toString()
                        + (atRoot ? "" : " (child)"));
        }
        void stateReplaced() override { events.add ("replaced"); }

        juce::StringArray events;
        bool onMessageThread = true;
    } heard;
    access.addListener (&heard);

    std::atomic<bool> written { false };
    std::thread worker ([&] {
        access.set (value, 1);
        written = true;
    });
    ASSERT_TRUE (pumpUntil ([&] { return written.load(); }));
    worker.join();

    juce::ValueTree child ("CHILD");
    tree.appendChild (child, nullptr);
    child.setProperty (value, 2, nullptr);

    juce::ValueTree other ("VMZ");
    // Assigning a new tree to the member is heard as "replaced", and writes to the new tree are
    // heard afterwards ("value=3"), so the access follows the tree variable it was given, not the
    // old tree object.
    tree = other;
    other.setProperty (value, 3, nullptr);

    access.close();
    // Written after close, so the list of events must not gain "value=4".
    tree.setProperty (value, 4, nullptr);
    access.removeListener (&heard);

    EXPECT_TRUE (heard.onMessageThread);
    EXPECT_EQ (heard.events,
               juce::StringArray ({ "value=1", "value=1 (child)", "replaced", "value=3" }));
}

TEST (StateAccessFollowUps, BelongToTheAccessWhoseTreeWasWritten)
{
    // A worker's step on one state writes another's tree: the reaction of that other state is
    // its own background work, not a follow-up of the first state's worker.
    juce::ValueTree first ("VMZ"), second ("VMZ");
    StateAccess firstAccess (first), secondAccess (second);

    std::atomic<bool> ranOnWorker { false }, ran { false };
    std::thread::id workerId;
    struct Reaction : juce::ValueTree::Listener
    {
        std::function<void()> onChange;
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
        {
            onChange();
        }
    } reaction;
    reaction.onChange = [&] {
        // secondAccess, not firstAccess, owns this follow-up, so it must run on secondAccess's
        // background thread and never on firstAccess's worker.
        secondAccess.runAfterWrite ([&] {
            ranOnWorker = std::this_thread::get_id() == workerId;
            ran = true;
        });
    };
    second.addListener (&reaction);

    std::thread worker ([&] {
        workerId = std::this_thread::get_id();
        // The step writes the second tree, not the first tree that firstAccess guards.
        firstAccess.call ([&] (juce::ValueTree&) { second.setProperty (value, 1, nullptr); });
    });
    ASSERT_TRUE (pumpUntil ([&] { return ran.load(); }));
    worker.join();
    EXPECT_FALSE (ranOnWorker.load());

    second.removeListener (&reaction);
    firstAccess.close();
    secondAccess.close();
}
