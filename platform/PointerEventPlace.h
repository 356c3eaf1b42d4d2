#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace VLW
{
// Where the window system put the pointer at the pointer event the framework is handling.
//
// The framework gives a pointer event's place only relative to where it believes the event's
// window stands. While a drag moves or resizes that window, the belief runs ahead of the window
// system, which placed the events still queued against where the window stood when they
// happened; and a query of the pointer tells where it is now, not where it was then. The window
// system reports the pointer's place on the screen with every pointer event: this keeps that
// report for the last pointer event the framework took from its connection, which is the one it
// is handling while its handlers run.
class PointerEventPlace
{
public:
    // Starts keeping the places, on the message thread, before the presses that need them; later
    // calls do nothing. Does nothing where the framework has no X connection.
    static void startKeeping();

    // In the framework's screen coordinates; nothing before the first event kept.
    static std::optional<juce::Point<int>> ofLatestEvent();
};
} // namespace VLW
