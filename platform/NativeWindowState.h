#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace VLW
{
// What the window system itself shows of a component's native window, as opposed to what the
// framework believes it asked for.
class NativeWindowState
{
public:
    // Whether the native window the component is on is mapped on screen, with every window
    // around it (a host's window holding it included). Asking takes a round trip to the X server:
    // every event about the window sent before the answer has been read by then. Where the
    // framework has no X connection, a component counts as viewable once it is showing.
    static bool isViewable (const juce::Component& component);

    // Whether the native window the component is on has the size the framework last asked for:
    // a window manager applies a program's sizes late, and in between the framework can take an
    // older one back from it. Where there is no X connection, always true.
    static bool hasSizeAskedFor (const juce::Component& component);
};
} // namespace VLW
