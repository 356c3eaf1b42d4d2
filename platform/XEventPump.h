#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace VLW
{
// Keeps the framework's X connection moving while a window of ours is on screen.
//
// The framework reads its X connection only when new bytes arrive on it, and sends its buffered
// requests only while it reads. A request made elsewhere (a window shown or sized from a message
// or a timer) then waits unsent, and an event that one of its own round trips already took off
// the socket waits unhandled, both until some unrelated event arrives: a window that is never
// mapped, a close request left unread. Hold one of these (through a juce::SharedResourcePointer)
// while such windows live: a few times a second it sends what is buffered and handles what was
// read, exactly as the framework does when its connection is readable.
class XEventPump : private juce::Timer
{
public:
    XEventPump();
    ~XEventPump() override;

    // Sends the framework's buffered requests and handles every event it has already read.
    // Message thread only; does nothing where the framework has no X connection.
    static void pumpNow();

private:
    static constexpr int intervalMs = 40;

    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (XEventPump)
};
} // namespace VLW
