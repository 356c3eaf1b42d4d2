#pragma once

#include <juce_events/juce_events.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <vector>

namespace VLW
{
/*  The one road to the shared state tree.

    The tree belongs to the message thread: only the message thread reads or writes it, so every
    listener runs there. A worker thread (reconnect job, discovery job, device check) hands each
    read or write to the message thread with call(), get() or set() and waits for it.

    Listeners must not do network work on the message thread. They pass it to runAfterWrite():
    when the write came from a worker, that worker runs the work right after its write returns,
    so a reaction still runs on the thread that caused it, before that thread's next step; when
    the message thread wrote, the work goes to this object's own background thread, in order.

    close() comes first in the owner's destructor: it releases every waiting worker (their calls
    return false and they end their step; one whose step is running gets its answer when the step
    ends) and refuses further calls, so no worker can wait for a message thread that is waiting
    for it.
*/
class StateAccess
{
public:
    explicit StateAccess (juce::ValueTree& stateToGuard);
    ~StateAccess();

    // Runs fn on the message thread and waits for it (at once when called there). Returns false,
    // without running fn, once closed or when there is no message thread.
    bool call (std::function<void()> fn);

    // As call(), but gives up when the message thread has not started fn within timeoutMs; fn then
    // never runs. For a host's calls: a host may hold its message thread, which can be ours, while
    // it calls from another thread.
    bool callWithin (int timeoutMs, std::function<void()> fn);

    juce::var get (const juce::Identifier& property, const juce::var& fallback = {});
    bool set (const juce::Identifier& property, const juce::var& newValue);

    // Posts fn to the message thread without waiting; it does nothing once closed, so a hand-over
    // can never reach an owner that is gone.
    void post (std::function<void()> fn);

    // From a listener on the message thread: work that must run off it (see above).
    void runAfterWrite (std::function<void()> work);

    // As above, but work that a write of the message thread caused goes to pool, so that it does
    // not queue behind the background thread's work.
    void runAfterWrite (std::function<void()> work, juce::ThreadPool& pool);

    // Work for pool, from any thread; it does not start once closed.
    void runOn (juce::ThreadPool& pool, std::function<void()> work);

    // Work for this object's background thread, from any thread; it runs in order with the
    // listeners' work and not at all once closed.
    void runInBackground (std::function<void()> work);

    void close();
    bool isClosed() const noexcept { return core->closed.load(); }

    // While one exists, its thread counts as the message thread. For the owner's constructor:
    // nothing else can reach the tree before the constructor ends, and its writes must not wait
    // for a message thread that a host holds or does not turn.
    class BuildingThread
    {
    public:
        BuildingThread() noexcept;
        ~BuildingThread();
        JUCE_DECLARE_NON_COPYABLE (BuildingThread)
    };

    // The tree itself, for code that runs on the message thread.
    juce::ValueTree& tree() noexcept { return state; }

private:
    struct Request;
    struct Core
    {
        std::atomic<bool> closed { false };
        juce::CriticalSection lock;
        std::vector<std::shared_ptr<Request>> pending;
    };

    bool callFromWorker (std::function<void()> fn, int timeoutMs);
    static bool onMessageThread();

    juce::ValueTree& state;
    std::shared_ptr<Core> core = std::make_shared<Core>();
    juce::ThreadPool backgroundThread { 1 };

    // The follow-up list of the worker request that the message thread is running, if any.
    static std::vector<std::function<void()>>* currentFollowUps;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateAccess)
};
} // namespace VLW
