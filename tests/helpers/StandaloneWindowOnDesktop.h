#pragma once

#include "editor/WrappedVMZEditor.h"
#include "standalone/StandaloneWindow.h"

#include "helpers/TestDesktop.h"

#include <memory>

namespace VLW::Test
{
// The standalone program's window in this process, on the test desktop, and a user's hand on it.
// It opens and closes as the program opens and closes it; the program's settings, where the
// window stood among them, last from one opening to the next.
class StandaloneWindowOnDesktop : private juce::ComponentListener
{
public:
    // How the hand's drag meets the program. At the hand's pace the program has handled each
    // step, and the window manager applied it, before the next. At the program's pace, as on a
    // busy machine, the steps, the release and a move of the pointer onwards are all queued
    // before the program handles any of them.
    enum class Pace
    {
        hand,
        program
    };
    // How far the pointer goes on at the program's pace, back across the way it came.
    static constexpr int moveOnDistance = 300;

    // screenSize: of the test's desktop, where this is the first to start it.
    explicit StandaloneWindowOnDesktop (
        juce::Point<int> screenSize = TestDesktop::defaultScreenSize);
    ~StandaloneWindowOnDesktop() override;

    // Opens the window and waits until it has settled on the screen (a test failure if not).
    void open();
    void close();

    StandaloneWindow& window() const { return *standalone; }
    WrappedVMZEditor& editor() const;
    PluginProcessor& processor() const;
    unsigned long handle() const { return TestDesktop::windowOf (*standalone); }
    // The window as the X server shows it.
    juce::Rectangle<int> onScreen() const { return desktop.windowBounds (handle()); }
    juce::Rectangle<int> titleBarOnScreen() const;
    // The area the window gives the editor, on the screen.
    juce::Rectangle<int> contentOnScreen() const;
    int resizes() const noexcept { return windowResizes; }

    // The scale the editor keeps for the next one.
    juce::String storedScale() const { return editor().keptScale(); }

    // The hand drags the title bar by this far, in steps; the mouse stays on the screen.
    void dragTitleBar (juce::Point<int> by, Pace pace = Pace::hand);
    // Where the hand takes the frame at the edge or corner a side points to (x and y each -1, 0
    // or 1: {1, 0} is the right edge, {-1, -1} the top-left corner).
    juce::Point<int> frameGrip (juce::Point<int> side) const;
    // The hand drags the frame there by this far, in steps.
    void dragFrame (juce::Point<int> side, juce::Point<int> by, Pace pace = Pace::hand);
    juce::Rectangle<int> minimiseButtonOnScreen() const;
    void clickMinimiseButton();

    // Waits until the window manager has done what it was asked and the window stands on the
    // screen where the framework has it.
    bool waitUntilInPlace();

    TestDesktop& desktop;

private:
    // Presses where the hand is, moves it by this far in steps, and lets go (and moves on, at the
    // program's pace); then waits until the window has taken every step.
    void drag (juce::Point<int> from, juce::Point<int> by, Pace pace);
    // Waits until the program has handled the pointer's move to this place.
    bool waitUntilHandled (juce::Point<int> pointerPlace);
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override;

    juce::PropertySet programSettings;
    std::unique_ptr<StandaloneWindow> standalone;
    int windowResizes = 0;
};
} // namespace VLW::Test
