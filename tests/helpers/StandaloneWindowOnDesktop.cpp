/*
 * Drives the standalone program's window on the test X desktop as a user would: it opens and
 * closes the window, finds its parts on screen, and drags its title bar or frame with faked
 * pointer events. A drag presses, moves in three steps kept inside the primary display, releases,
 * and then waits until the framework has stopped dragging and the X server's bounds match the
 * framework's. A component listener counts the window's resizes.
 */
#include "helpers/StandaloneWindowOnDesktop.h"

#include "PointerEventPlace.h"

#include <gtest/gtest.h>

namespace VLW::Test
{
StandaloneWindowOnDesktop::StandaloneWindowOnDesktop (juce::Point<int> screenSize)
    : desktop (TestDesktop::get (screenSize))
{}

StandaloneWindowOnDesktop::~StandaloneWindowOnDesktop()
{
    close();
}

void StandaloneWindowOnDesktop::open()
{
    // programSettings belongs to this object, so the program's stored settings carry over to the
    // next open().
    standalone = std::make_unique<StandaloneWindow> ("VelmoraV2", &programSettings);
    // The hand's pace waits for the program to handle each of its steps.
    PointerEventPlace::startKeeping();
    // Registered before the window shows, so any resize from here on is counted.
    standalone->addComponentListener (this);
    standalone->setVisible (true);
    // Each ASSERT returns from open() on failure, so the later waits are skipped.
    ASSERT_TRUE (desktop.waitUntilShown (*standalone));
    ASSERT_TRUE (desktop.waitUntil ([this] { return editor().isSettledOnScreen(); }));
    ASSERT_TRUE (waitUntilInPlace());
}

// As the program ends: the window goes, and the editor saves what it stored as it goes.
void StandaloneWindowOnDesktop::close()
{
    // Unregistered before destruction, so the dying window does not notify this object.
    if (standalone != nullptr)
        standalone->removeComponentListener (this);
    standalone = nullptr;
}

WrappedVMZEditor& StandaloneWindowOnDesktop::editor() const
{
    // Valid only while the window is open and its editor is a WrappedVMZEditor.
    return *dynamic_cast<WrappedVMZEditor*> (standalone->getEditor());
}

PluginProcessor& StandaloneWindowOnDesktop::processor() const
{
    return *dynamic_cast<PluginProcessor*> (standalone->getPluginHolder().processor.get());
}

juce::Rectangle<int> StandaloneWindowOnDesktop::titleBarOnScreen() const
{
    return onScreen().withHeight (standalone->getTitleBarHeight());
}

// What the window holds below the notice about the muted input.
juce::Rectangle<int> StandaloneWindowOnDesktop::contentOnScreen() const
{
    auto* content = dynamic_cast<StandaloneContent*> (standalone->getContentComponent());
    return content->getScreenBounds().withTrimmedTop (content->noticeHeight());
}

void StandaloneWindowOnDesktop::dragTitleBar (juce::Point<int> by, Pace pace)
{
    // The grip point is 100 pixels right of the window's centre, halfway down the title bar.
    drag (standalone->getScreenPosition().translated (standalone->getWidth() / 2 + 100,
                                                      standalone->getTitleBarHeight() / 2),
          by, pace);
}

juce::Point<int> StandaloneWindowOnDesktop::frameGrip (juce::Point<int> side) const
{
    const auto bounds = standalone->getScreenBounds();
    // For bounds x 100 and width 400, side.x of -1 gives 101 and 1 gives 498: each is one pixel in
    // from the outermost column, since getRight() is exclusive.
    return { side.x < 0   ? bounds.getX() + 1
             : side.x > 0 ? bounds.getRight() - 2
                          : bounds.getCentreX(),
             side.y < 0   ? bounds.getY() + 1
             : side.y > 0 ? bounds.getBottom() - 2
                          : bounds.getCentreY() };
}

void StandaloneWindowOnDesktop::dragFrame (juce::Point<int> side, juce::Point<int> by, Pace pace)
{
    drag (frameGrip (side), by, pace);
}

juce::Rectangle<int> StandaloneWindowOnDesktop::minimiseButtonOnScreen() const
{
    auto* button = standalone->getMinimiseButton();
    return button != nullptr ? button->getScreenBounds() : juce::Rectangle<int>();
}

void StandaloneWindowOnDesktop::clickMinimiseButton()
{
    ASSERT_FALSE (minimiseButtonOnScreen().isEmpty());
    desktop.click (minimiseButtonOnScreen().getCentre());
}

void StandaloneWindowOnDesktop::drag (juce::Point<int> from, juce::Point<int> by, Pace pace)
{
    const auto& mouse = juce::Desktop::getInstance().getMainMouseSource();
    desktop.moveMouse (from);
    desktop.pressButton();
    // Moves start only once the framework sees a drag, so the first step already counts as
    // dragging.
    ASSERT_TRUE (desktop.waitUntil ([&] { return mouse.isDragging(); }));

    const auto screen =
        juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea.reduced (1);
    constexpr int steps = 3;
    for (int step = 1; step <= steps; ++step)
    {
        // From (200, 200) by (90, -30), the steps reach (230, 190), (260, 180) and (290, 170).
        const auto place = screen.getConstrainedPoint (from + by * step / steps);
        desktop.moveMouse (place);
        if (pace == Pace::hand)
        {
            // At the hand's pace, each step must be handled by the program and applied by the
            // window manager before the next.
            ASSERT_TRUE (waitUntilHandled (place) && waitUntilInPlace()) << "step " << step;
        }
    }
    desktop.releaseButton();
    if (pace == Pace::program)
    {
        const auto sign = [] (int value) { return (value > 0) - (value < 0); };
        // For by (90, -30), backwards is (-1, 1), so the pointer moves on to from + by + (-300,
        // 300), clamped to the screen.
        const juce::Point<int> backwards (-sign (by.x), -sign (by.y));
        desktop.moveMouse (screen.getConstrainedPoint (from + by + backwards * moveOnDistance));
    }

    // The window has taken every step once it has seen the button go up.
    ASSERT_TRUE (desktop.waitUntil ([&] { return ! mouse.isDragging(); }));
    ASSERT_TRUE (waitUntilInPlace());
}

bool StandaloneWindowOnDesktop::waitUntilHandled (juce::Point<int> pointerPlace)
{
    // Compares the place recorded for the latest pointer event the program handled.
    return desktop.waitUntil ([&] { return PointerEventPlace::ofLatestEvent() == pointerPlace; });
}

bool StandaloneWindowOnDesktop::waitUntilInPlace()
{
    // The window manager must catch up first; only then is the X server's bounds compared with the
    // framework's.
    return desktop.waitUntilWindowManagerCaughtUp()
           && desktop.waitUntil ([this] { return onScreen() == standalone->getScreenBounds(); });
}

void StandaloneWindowOnDesktop::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // Only size changes are counted; moves alone are not.
    if (wasResized)
        ++windowResizes;
}
} // namespace VLW::Test
