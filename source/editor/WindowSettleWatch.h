#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Watches a component until the native window it is on has settled on screen: mapped by the
// window manager, every event about it sent until then handled, and at the size the framework
// asked for, on two checks in a row. Until then the window is still being made and mapped, and a
// size it passes through is a passing one: a window manager that is late can hand a new window
// an older size of its own after a newer one was asked for.
class WindowSettleWatch : private juce::Timer
{
public:
    WindowSettleWatch (juce::Component& componentToWatch, std::function<void()> onSettled);
    ~WindowSettleWatch() override;

    // Watches again, for a size asked for after the window had settled.
    void restart();

private:
    static constexpr int checkIntervalMs = 40;
    static constexpr int checksNeeded = 2;

    void timerCallback() override;

    juce::Component& component;
    std::function<void()> settled;
    int settledChecks = 0;

    JUCE_DECLARE_NON_COPYABLE (WindowSettleWatch)
};
