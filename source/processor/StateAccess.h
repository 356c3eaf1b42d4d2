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
    read or write to the message thread with call(), get() or set() and waits for it. A step
    gets the tree only as its argument, so code that has no tree of its own (the device-link
    objects) cannot keep one past the step.

    The device-link objects hear of changes through StateAccess::Listener, which this object
    calls from its own listener on the tree: on the message thread, right after the write.

    Listeners must not do network work on the message thread. They pass it to runAfterWrite():
    when the write came from a worker, that worker runs the work right after its write returns,
    so a reaction still runs on the thread that caused it, before that thread's next step; when
    the message thread wrote, the work goes to this object's own background thread, in order.

    close() comes first in the owner's destructor: it releases every waiting worker (their calls
    return false and they end their step; one whose step is running gets its answer when the step
    ends), refuses further calls and stops calling listeners, so no worker can wait for a message
    thread that is waiting for it.
*/
class StateAccess : private juce::ValueTree::Listener
{
public:
    // One step on the message thread; the tree is valid for the step only.
    using Step = std::function<void (juce::ValueTree& state)>;

    explicit StateAccess (juce::ValueTree& stateToGuard);
    ~StateAccess() override;

    // Runs step on the message thread and waits for it (at once when called there). Returns
    // false, without running step, once closed or when there is no message thread.
    bool call (Step step);

    // As call(), but gives up when the message thread has not started step within timeoutMs; it
    // then never runs. For a host's calls: a host may hold its message thread, which can be
    // ours, while it calls from another thread.
    bool callWithin (int timeoutMs, Step step);

    juce::var get (const juce::Identifier& property, const juce::var& fallback = {});
    bool set (const juce::Identifier& property, const juce::var& newValue);

    // Posts step to the message thread without waiting; it does nothing once closed, so a
    // hand-over can never reach an owner that is gone.
    void post (Step step);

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

    // What a device-link object hears of the tree, on the message thread, until closed.
    class Listener
    {
    public:
        virtual ~Listener() = default;

        // A property changed at the root, or in a child of the tree (atRoot false); rootValue is
        // the root's value of that property now.
        virtual void statePropertyChanged (const juce::Identifier& property,
                                           const juce::var& rootValue, bool atRoot) = 0;

        // The tree now refers to another state (replaceState: a loaded preset).
        virtual void stateReplaced() {}
    };

    // On the message thread (or the building thread). Listeners added later are called first,
    // as the tree calls its own.
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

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

private:
    struct Request;
    struct Core
    {
        explicit Core (juce::ValueTree& s) : state (s) {}

        juce::ValueTree& state;
        std::atomic<bool> closed { false };
        juce::CriticalSection lock;
        std::vector<std::shared_ptr<Request>> pending;

        // The follow-up list of the worker request that the message thread is running, if any.
        // Message thread only.
        std::vector<std::function<void()>>* currentFollowUps = nullptr;
    };

    bool callFromWorker (Step step, int timeoutMs);
    static bool onMessageThread();

    void valueTreePropertyChanged (juce::ValueTree& changed,
                                   const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    juce::ValueTree& state;
    std::shared_ptr<Core> core = std::make_shared<Core> (state);
    juce::ThreadPool backgroundThread { 1 };
    juce::ListenerList<Listener> listeners;
    bool listeningToTree = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateAccess)
};
} // namespace VLW
