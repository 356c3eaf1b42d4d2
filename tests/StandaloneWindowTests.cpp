#include "editor/SliderWithOverrideLED.h"
#include "editor/VMZEditor.h"
#include "editor/WrappedVMZEditor.h"
#include "standalone/StandaloneWindow.h"

#include "helpers/EditorHarness.h"
#include "helpers/MessagePump.h"
#include "helpers/StandaloneWindowOnDesktop.h"
#include "helpers/TestDesktop.h"
#include "helpers/UnitOnATestNetwork.h"

#include <gtest/gtest.h>

using VLW::Test::openEditorSettings;
using VLW::Test::pumpFor;
using VLW::Test::TestDesktop;

namespace
{
// The standalone program's window in this process, on a desktop with a window manager.
struct StandaloneWindowOnDesktopTest : public ::testing::Test
{
    StandaloneWindowOnDesktopTest() { openEditorSettings()->getFile().deleteFile(); }

    void open() { under.open(); }
    VLW::StandaloneWindow& window() const { return under.window(); }
    WrappedVMZEditor& editor() const { return under.editor(); }
    VLW::PluginProcessor& processor() const { return under.processor(); }
    unsigned long handle() const { return under.handle(); }
    juce::Rectangle<int> windowOnScreen() const { return under.onScreen(); }

    // The knob of a control, as the screen shows it: the knobs come in the order of the
    // processor's knob records.
    juce::Rectangle<int> knobOnScreen (int control) const
    {
        juce::Array<VLW::SliderWithOverrideLED*> knobs;
        for (auto* child : editor().getChildren())
            if (auto* panel = dynamic_cast<VMZEditor*> (child))
                for (auto* knob : panel->getChildren())
                    if (auto* withLed = dynamic_cast<VLW::SliderWithOverrideLED*> (knob))
                        knobs.add (withLed);

        const auto& records = processor().knobInfos;
        for (int i = 0; i < records.size() && i < knobs.size(); ++i)
            if (records[i]->parameterId.getParamID() == juce::String (control))
                return knobs[i]->getScreenBounds();
        return {};
    }

    VLW::Test::StandaloneWindowOnDesktop under;
    TestDesktop& desktop = under.desktop;
};
} // namespace

// Maximised, the window manager gives the window its size and keeps it: the window shows the
// panel whole within it, as large as it fits, and asks for nothing else, so the program idles and
// the panel goes on following the unit. Restored, the window has the size it had before.
TEST_F (StandaloneWindowOnDesktopTest, MaximisedThePanelShowsWholeFollowsTheUnitAndRestores)
{
    const VLW::Test::UnitOnATestNetwork unit (100, 0);
    open();
    ASSERT_TRUE (unit->httpServer().waitForRequests (1, 30000, "/info"));
    const auto before = windowOnScreen();
    const auto editorBefore = editor().getLocalBounds();

    desktop.setMaximised (handle(), true);
    const auto workArea = desktop.workArea();
    ASSERT_TRUE (desktop.waitUntil ([&] { return windowOnScreen() == workArea; }))
        << windowOnScreen().toString();
    ASSERT_TRUE (desktop.waitUntilWindowManagerCaughtUp());
    desktop.waitUntil ([] { return false; }, 300); // what the window manager still sends

    // Whole, in its proportions, as wide or as high as the window allows.
    const auto shown = editor().getScreenBounds();
    EXPECT_TRUE (window().getScreenBounds().contains (shown)) << shown.toString();
    EXPECT_NEAR ((double) shown.getWidth() / shown.getHeight(), 1140.0 / 246.0, 0.02);
    EXPECT_TRUE (shown.getWidth() >= workArea.getWidth() - 16
                 || shown.getHeight() >= workArea.getHeight() - 64)
        << shown.toString();

    // Nothing more happens by itself.
    const int resizesSettled = under.resizes();
    desktop.waitUntil ([] { return false; }, 1000);
    EXPECT_EQ (under.resizes(), resizesSettled) << "the window keeps being resized";

    // A knob the unit turns is drawn anew.
    const auto knob = knobOnScreen (2);
    ASSERT_FALSE (knob.isEmpty());
    const auto knobBefore = desktop.grab (knob);
    unit->hold (2, processor().apvts.getRawParameterValue ("2")->load() < 128.0f ? 230.0 : 20.0);
    EXPECT_TRUE (desktop.waitUntil (
        [&] { return VLW::Test::countDifferingPixels (desktop.grab (knob), knobBefore) > 50; }));

    desktop.setMaximised (handle(), false);
    EXPECT_TRUE (desktop.waitUntil ([&] {
        return windowOnScreen() == before && editor().getLocalBounds() == editorBefore;
    })) << windowOnScreen().toString()
        << " against " << before.toString() << ", the editor "
        << editor().getLocalBounds().toString();
}

// A scale stored on a larger screen opens as large as this screen has room for, window and all,
// and stays stored for a screen that has room.
TEST_F (StandaloneWindowOnDesktopTest, OpensWithinTheWorkAreaWhateverScaleIsStored)
{
    {
        auto settings = openEditorSettings();
        settings->setValue ("scaleFactor", "3.0");
        ASSERT_TRUE (settings->save());
    }

    open();
    const auto workArea = desktop.workArea();
    ASSERT_LT (workArea.getWidth(), 3420) << "a screen with room for every scale shows nothing";
    EXPECT_TRUE (workArea.contains (windowOnScreen())) << windowOnScreen().toString();
    EXPECT_GE (windowOnScreen().getWidth(), workArea.getWidth() - 2) << "as large as fits";

    under.close();
    EXPECT_EQ (openEditorSettings()->getValue ("scaleFactor"), "3.0");
}

// The window keeps the panel's proportions as its edges are dragged: a drag of its top edge
// widens it too, but never past the work area.
TEST_F (StandaloneWindowOnDesktopTest, DraggingAnEdgeNeverTakesTheWindowPastTheWorkArea)
{
    open();
    const auto workArea = desktop.workArea();
    window().setTopLeftPosition (workArea.getRight() - window().getWidth() - 200, 600);
    ASSERT_TRUE (desktop.waitUntil ([&] { return windowOnScreen().getY() == 600; }));
    const auto before = windowOnScreen();

    const auto topEdge = windowOnScreen().getTopLeft().translated (window().getWidth() / 2, 2);
    desktop.moveMouse (topEdge);
    desktop.pressButton();
    for (int step = 1; step <= 8; ++step)
    {
        desktop.moveMouse (topEdge.translated (0, -50 * step));
        pumpFor (20);
    }
    desktop.releaseButton();
    ASSERT_TRUE (desktop.waitUntilWindowManagerCaughtUp());
    desktop.waitUntil ([] { return false; }, 300);

    EXPECT_GT (windowOnScreen().getHeight(), before.getHeight()) << "the drag took";
    EXPECT_EQ (windowOnScreen().getBottom(), before.getBottom()) << "the bottom edge stays";
    EXPECT_TRUE (workArea.contains (windowOnScreen())) << windowOnScreen().toString();
}

// A drag of the title bar moves the window, however far towards an edge and past it, and never
// changes its size nor the scale every editor opens at next. The title bar stays on the screen,
// to take the window back by.
TEST_F (StandaloneWindowOnDesktopTest, MovingByTheTitleBarKeepsTheSizeAndTheStoredScale)
{
    const struct
    {
        const char* towards;
        juce::Point<int> direction;
    } moves[] = {
        { "right", { 1, 0 } }, { "bottom", { 0, 1 } }, { "left", { -1, 0 } }, { "top", { 0, -1 } }
    };

    for (const auto& move : moves)
    {
        SCOPED_TRACE (move.towards);
        openEditorSettings()->getFile().deleteFile();
        open();
        const auto workArea = desktop.workArea();
        const auto before = windowOnScreen();
        const auto editorBefore = editor().getBounds();

        // As far as the edge, and 200 pixels of the window past it.
        const auto room =
            juce::Point<int> (move.direction.x > 0 ? workArea.getRight() - before.getRight()
                                                   : before.getX() - workArea.getX(),
                              move.direction.y > 0 ? workArea.getBottom() - before.getBottom()
                                                   : before.getY() - workArea.getY());
        under.dragTitleBar (
            { move.direction.x * (room.x + 200), move.direction.y * (room.y + 200) });

        const auto after = windowOnScreen();
        EXPECT_NE (after.getPosition(), before.getPosition()) << "the drag took";
        EXPECT_EQ (after.getWidth(), before.getWidth()) << after.toString();
        EXPECT_EQ (after.getHeight(), before.getHeight()) << after.toString();
        EXPECT_EQ (editor().getBounds(), editorBefore);
        const auto titleBar = after.withHeight (window().getTitleBarHeight());
        EXPECT_TRUE (workArea.intersects (titleBar)) << after.toString();
        if (move.direction.y >= 0)
        {
            EXPECT_FALSE (workArea.contains (after))
                << "partly past the edge: " << after.toString();
        }

        under.close();
        EXPECT_EQ (openEditorSettings()->getDoubleValue ("scaleFactor", -1.0), 1.0);
    }
}
