#include "editor/WindowSettleWatch.h"

#include "NativeWindowState.h"
#include "XEventPump.h"

WindowSettleWatch::WindowSettleWatch (juce::Component& componentToWatch,
                                      std::function<void()> onSettled)
    : component (componentToWatch), settled (std::move (onSettled))
{
    restart();
}

WindowSettleWatch::~WindowSettleWatch()
{
    stopTimer();
}

void WindowSettleWatch::restart()
{
    settledChecks = 0;
    startTimer (checkIntervalMs);
}

void WindowSettleWatch::timerCallback()
{
    // Asking is a round trip: everything the window system sent about the window before its
    // answer has been read by then, and is handled before the size is looked at.
    if (! VLW::NativeWindowState::isViewable (component))
    {
        settledChecks = 0;
        return;
    }

    // Handling the window's events may delete the component, and this watch with it.
    const juce::Component::SafePointer<juce::Component> watched (&component);
    VLW::XEventPump::pumpNow();
    if (watched == nullptr)
        return;

    if (! VLW::NativeWindowState::hasSizeAskedFor (component))
    {
        settledChecks = 0;
        return;
    }

    if (++settledChecks < checksNeeded)
        return;

    stopTimer();
    settled();
}
