#include "processor/StateAccess.h"
#include "processor/MessageThreadHold.h"

namespace VLW
{
struct StateAccess::Request
{
    enum Stage
    {
        waiting,
        running,
        abandoned
    };

    Step fn;
    std::vector<std::function<void()>> followUps;
    juce::WaitableEvent done { true };
    std::atomic<int> stage { waiting };
    bool ran = false;

    // Whichever of the message thread (to run) and the caller (to give up) comes first wins.
    bool claim (Stage next)
    {
        int expected = waiting;
        return stage.compare_exchange_strong (expected, next);
    }
};

namespace
{
thread_local int buildsOnThisThread = 0;
} // namespace

StateAccess::BuildingThread::BuildingThread() noexcept
{
    ++buildsOnThisThread;
}

StateAccess::BuildingThread::~BuildingThread()
{
    --buildsOnThisThread;
}

StateAccess::StateAccess (juce::ValueTree& stateToGuard) : state (stateToGuard) {}

StateAccess::~StateAccess()
{
    close();
    if (listeningToTree)
        state.removeListener (this);
}

bool StateAccess::onMessageThread()
{
    // A thread that holds the message thread has the tree to itself as well.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return buildsOnThisThread > 0
           || (mm != nullptr
               && (mm->isThisTheMessageThread() || MessageThreadHold::isHeldByCurrentThread()));
}

bool StateAccess::call (Step step)
{
    return callWithin (-1, std::move (step));
}

bool StateAccess::callWithin (int timeoutMs, Step step)
{
    if (isClosed())
        return false;

    if (onMessageThread())
    {
        step (state);
        return true;
    }

    return callFromWorker (std::move (step), timeoutMs);
}

bool StateAccess::callFromWorker (Step step, int timeoutMs)
{
    auto request = std::make_shared<Request>();
    request->fn = std::move (step);

    {
        const juce::ScopedLock sl (core->lock);
        if (core->closed)
            return false;
        core->pending.push_back (request);
    }

    const bool posted = juce::MessageManager::callAsync ([c = core, request] {
        // Skipped once closed or given up: the owner may be gone, the caller's frame too.
        if (! c->closed && request->claim (Request::running))
        {
            auto* outer = c->currentFollowUps;
            c->currentFollowUps = &request->followUps;
            request->fn (c->state);
            c->currentFollowUps = outer;
            request->ran = true;
        }
        request->done.signal();
    });

    // A step that has started runs to its end: it may write to the caller's variables.
    if (posted && ! request->done.wait (timeoutMs) && ! request->claim (Request::abandoned))
        request->done.wait();

    {
        const juce::ScopedLock sl (core->lock);
        core->pending.erase (std::remove (core->pending.begin(), core->pending.end(), request),
                             core->pending.end());
    }

    if (! posted || ! request->ran)
        return false;

    for (auto& work : request->followUps)
        work();

    return true;
}

juce::var StateAccess::get (const juce::Identifier& property, const juce::var& fallback)
{
    juce::var result = fallback;
    call ([&] (juce::ValueTree& tree) { result = tree.getProperty (property, fallback); });
    return result;
}

bool StateAccess::set (const juce::Identifier& property, const juce::var& newValue)
{
    return call ([&] (juce::ValueTree& tree) { tree.setProperty (property, newValue, nullptr); });
}

void StateAccess::post (Step step)
{
    if (isClosed())
        return;

    juce::MessageManager::callAsync ([c = core, s = std::move (step)] {
        if (! c->closed)
            s (c->state);
    });
}

void StateAccess::runAfterWrite (std::function<void()> work)
{
    jassert (onMessageThread());

    if (isClosed())
        return;

    if (core->currentFollowUps != nullptr)
    {
        core->currentFollowUps->push_back (std::move (work));
        return;
    }

    runInBackground (std::move (work));
}

void StateAccess::runAfterWrite (std::function<void()> work, juce::ThreadPool& pool)
{
    jassert (onMessageThread());

    if (core->currentFollowUps != nullptr)
        runAfterWrite (std::move (work));
    else
        runOn (pool, std::move (work));
}

void StateAccess::runInBackground (std::function<void()> work)
{
    runOn (backgroundThread, std::move (work));
}

void StateAccess::runOn (juce::ThreadPool& pool, std::function<void()> work)
{
    if (isClosed())
        return;

    pool.addJob ([c = core, w = std::move (work)] {
        if (! c->closed)
            w();
    });
}

void StateAccess::close()
{
    {
        const juce::ScopedLock sl (core->lock);
        core->closed = true;

        // A step the message thread is running still writes to its caller's variables: that
        // caller is released when the step ends, as usual.
        for (auto& request : core->pending)
            if (request->claim (Request::abandoned))
                request->done.signal();
    }

    backgroundThread.removeAllJobs (true, 30000);
}

void StateAccess::addListener (Listener* listener)
{
    jassert (onMessageThread());

    // Registered with the first listener, so the tree calls it where it would have called that
    // listener itself.
    if (! listeningToTree)
    {
        state.addListener (this);
        listeningToTree = true;
    }

    listeners.add (listener);
}

void StateAccess::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void StateAccess::valueTreePropertyChanged (juce::ValueTree& changed,
                                            const juce::Identifier& property)
{
    if (isClosed())
        return;

    const bool atRoot = changed == state;
    listeners.call ([&] (Listener& l) {
        // Read for each listener: one called earlier may have written it meanwhile.
        if (! isClosed())
            l.statePropertyChanged (property, state[property], atRoot);
    });
}

void StateAccess::valueTreeRedirected (juce::ValueTree&)
{
    if (! isClosed())
        listeners.call ([] (Listener& l) { l.stateReplaced(); });
}
} // namespace VLW
