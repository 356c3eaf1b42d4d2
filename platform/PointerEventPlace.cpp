// The framework's own X declarations, so this file works on its connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "PointerEventPlace.h"

namespace VLW
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
// The framework takes every event from its connection through this entry of its table of X
// calls; the original is kept and called first. Both run on the message thread only.
juce::X11Symbols::XNextEvent frameworksNextEvent = nullptr;
std::optional<juce::Point<int>> latestPlace; // in the window system's pixels

std::optional<juce::Point<int>> placeOn (const XEvent& event)
{
    switch (event.type)
    {
    case MotionNotify:
        return juce::Point<int> (event.xmotion.x_root, event.xmotion.y_root);
    case ButtonPress:
    case ButtonRelease:
        return juce::Point<int> (event.xbutton.x_root, event.xbutton.y_root);
    case EnterNotify:
    case LeaveNotify:
        return juce::Point<int> (event.xcrossing.x_root, event.xcrossing.y_root);
    default:
        return std::nullopt;
    }
}

int nextEventKeepingThePlace (::Display* display, XEvent* event)
{
    const int result = frameworksNextEvent (display, event);
    if (const auto place = placeOn (*event))
        latestPlace = place;
    return result;
}
} // namespace

void PointerEventPlace::startKeeping()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The window system first: it fills the table the entry is taken from.
    auto* windowSystem = juce::XWindowSystem::getInstance();
    if (windowSystem == nullptr || ! windowSystem->isX11Available())
        return;

    auto* calls = juce::X11Symbols::getInstance();
    if (calls->xNextEvent == &nextEventKeepingThePlace)
        return;

    frameworksNextEvent = calls->xNextEvent;
    calls->xNextEvent = &nextEventKeepingThePlace;
}

std::optional<juce::Point<int>> PointerEventPlace::ofLatestEvent()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! latestPlace)
        return std::nullopt;
    return juce::Desktop::getInstance().getDisplays().physicalToLogical (*latestPlace);
}
#else
void PointerEventPlace::startKeeping() {}

std::optional<juce::Point<int>> PointerEventPlace::ofLatestEvent()
{
    return std::nullopt;
}
#endif
} // namespace VLW
