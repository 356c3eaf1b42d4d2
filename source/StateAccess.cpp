/*
 * Routes every read and write of the guarded tree onto the message thread. call() runs the
 * function at once there; from any other thread it queues a Request, posts it with callAsync and
 * blocks on the request's event until the message thread has run it or close() has released it.
 * While a request runs, currentFollowUps points at its follow-up list, so runAfterWrite() stores a
 * listener's work there for the waiting worker; otherwise that work goes to the one-thread
 * background pool. close() marks the shared core closed and signals every pending request.
 */
#include "StateAccess.h"

namespace VLW
{
struct StateAccess::Request
{
    std::function<void()> fn;
    std::vector<std::function<void()>> followUps;
    // Manual reset: a signal from close() and one from the posted callback both leave it set, so a
    // later wait returns at once.
    juce::WaitableEvent done { true };
    // Set only when fn really ran, so a release by close() is told apart from a run.
    bool ran = false;
};

std::vector<std::function<void()>>* StateAccess::currentFollowUps = nullptr;

StateAccess::StateAccess (juce::ValueTree& stateToGuard) : state (stateToGuard) {}

StateAccess::~StateAccess()
{
    close();
}

bool StateAccess::onMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

bool StateAccess::call (std::function<void()> fn)
{
    if (isClosed())
        return false;

    if (onMessageThread())
    {
        fn();
        return true;
    }

    return callFromWorker (std::move (fn));
}

bool StateAccess::callFromWorker (std::function<void()> fn)
{
    // Shared because the posted callback can outlive this call and still signals it.
    auto request = std::make_shared<Request>();
    request->fn = std::move (fn);

    {
        const juce::ScopedLock sl (core->lock);
        if (core->closed)
            return false;
        core->pending.push_back (request);
    }

    const bool posted = juce::MessageManager::callAsync ([c = core, request] {
        // Runs on the message thread, as close() does, so the owner is alive unless closed.
        if (! c->closed)
        {
            // Restored afterwards, so follow-ups always land in the list of the request being run.
            auto* outer = currentFollowUps;
            currentFollowUps = &request->followUps;
            request->fn();
            currentFollowUps = outer;
            request->ran = true;
        }
        request->done.signal();
    });

    // An unposted request has no callback to signal it, so it is not waited on.
    if (posted)
        request->done.wait();

    {
        const juce::ScopedLock sl (core->lock);
        core->pending.erase (std::remove (core->pending.begin(), core->pending.end(), request),
                             core->pending.end());
    }

    // After a release by close() fn never ran, and its follow-ups are dropped as well.
    if (! posted || ! request->ran)
        return false;

    // On this worker, after fn has finished on the message thread.
    for (auto& work : request->followUps)
        work();

    return true;
}

juce::var StateAccess::get (const juce::Identifier& property, const juce::var& fallback)
{
    juce::var result = fallback;
    // Capturing by reference holds because call() waits; when it fails, result stays fallback.
    call ([&] { result = state.getProperty (property, fallback); });
    return result;
}

bool StateAccess::set (const juce::Identifier& property, const juce::var& newValue)
{
    return call ([&] { state.setProperty (property, newValue, nullptr); });
}

void StateAccess::post (std::function<void()> fn)
{
    if (isClosed())
        return;

    juce::MessageManager::callAsync ([c = core, f = std::move (fn)] {
        if (! c->closed)
            f();
    });
}

void StateAccess::runAfterWrite (std::function<void()> work)
{
    jassert (onMessageThread());

    if (isClosed())
        return;

    if (currentFollowUps != nullptr)
    {
        currentFollowUps->push_back (std::move (work));
        return;
    }

    backgroundThread.addJob ([c = core, w = std::move (work)] {
        if (! c->closed)
            w();
    });
}

void StateAccess::close()
{
    {
        const juce::ScopedLock sl (core->lock);
        core->closed = true;
        for (auto& request : core->pending)
            request->done.signal();
    }

    // Drops queued jobs and waits up to 30000 ms for one already running.
    backgroundThread.removeAllJobs (true, 30000);
}
} // namespace VLW
