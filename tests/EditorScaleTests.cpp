#include "helpers/CommaLocale.h"
#include "helpers/EditorHarness.h"
#include "helpers/TestDesktop.h"

#include <gtest/gtest.h>

#include <limits>

using VLW::Test::EditorHarness;
using VLW::Test::openEditorSettings;
using VLW::Test::pumpFor;
using VLW::Test::pumpUntil;
using VLW::Test::TestDesktop;

namespace
{
void storeScale (const juce::var& scale)
{
    auto settings = openEditorSettings();
    settings->setValue ("scaleFactor", scale);
    ASSERT_TRUE (settings->save());
}

double storedScale()
{
    return openEditorSettings()->getDoubleValue ("scaleFactor", -1.0);
}

struct EditorScaleTest : public ::testing::Test
{
    // Closing the editor saves what it stored.
    void reopen()
    {
        harness.editor.reset();
        harness.openEditor();
    }

    juce::Rectangle<int> size() const { return harness.editor->getLocalBounds(); }

    EditorHarness harness;
};
} // namespace

TEST_F (EditorScaleTest, WithoutSettingsTheEditorHasItsHomeSize)
{
    harness.openEditor();
    EXPECT_EQ (size(), juce::Rectangle<int> (1140, 246));
    EXPECT_TRUE (harness.panel().getTransform().isIdentity());
    EXPECT_EQ (harness.panel().getBounds(), juce::Rectangle<int> (1140, 246));
}

TEST_F (EditorScaleTest, StoredScaleSizesTheEditorAndScalesThePanelAsAWhole)
{
    storeScale (1.5);
    harness.openEditor();
    EXPECT_EQ (size(), juce::Rectangle<int> (1710, 369));
    EXPECT_EQ (harness.panel().getBounds(), juce::Rectangle<int> (1140, 246));
    EXPECT_EQ (harness.panel().getTransform(), juce::AffineTransform::scale (1.5f));
    EXPECT_EQ (
        harness.editor->getLocalArea (&harness.panel(), juce::Rectangle<int> (90, 68, 60, 60)),
        juce::Rectangle<int> (135, 102, 90, 90));
}

TEST_F (EditorScaleTest, UnusableStoredScaleIsPulledIntoRange)
{
    const std::pair<juce::var, juce::Rectangle<int>> cases[] = {
        { 0.0, { 570, 123 } },
        { -2.0, { 570, 123 } },
        { 0.1, { 570, 123 } },
        { 1.0e12, { 3420, 738 } },
        { std::numeric_limits<double>::infinity(), { 3420, 738 } },
        { std::numeric_limits<double>::quiet_NaN(), { 1140, 246 } },
        { "rubbish", { 570, 123 } },
        { 2.0, { 2280, 492 } },
    };

    for (const auto& [stored, expected] : cases)
    {
        SCOPED_TRACE ("stored " + stored.toString());
        harness.editor.reset();
        storeScale (stored);
        harness.openEditor();
        EXPECT_EQ (size(), expected);
    }
}

TEST_F (EditorScaleTest, UserResizeKeepsTheAspectRatioWithinTheLimits)
{
    harness.openEditor();
    auto* constrainer = harness.editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1140.0 / 246.0);
    EXPECT_EQ (constrainer->getMinimumWidth(), 570);
    EXPECT_EQ (constrainer->getMaximumWidth(), 3420);
    EXPECT_TRUE (harness.editor->isResizable());
}

namespace
{
// A host, or another plug-in in the same process, made a comma locale the global one before it
// made this plug-in.
struct EditorScaleInACommaLocaleTest : private VLW::Test::CommaLocale, public EditorScaleTest
{};
} // namespace

// Each opening stores the scale it opened at, so a scale that lost its fraction once would be lost
// for good.
TEST_F (EditorScaleInACommaLocaleTest, StoredScaleKeepsItsFractionAcrossOpenings)
{
    struct Case
    {
        const char* what;
        juce::String stored;
        juce::Rectangle<int> size;
        juce::String storedAfter;
    };
    const Case cases[] = {
        { "a scale chosen", "1.5", { 1710, 369 }, "1.5" },
        { "the scale of a width dragged to 1000",
          "0.8771929740905762",
          { 999, 215 },
          "0.8763158321380615" },
        { "a scale an earlier version stored with a decimal comma",
          "1,500000000000000",
          { 1710, 369 },
          "1.5" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        storeScale (c.stored);
        harness.openEditor();
        reopen();
        EXPECT_EQ (size(), c.size);
        harness.editor.reset();
        EXPECT_EQ (openEditorSettings()->getValue ("scaleFactor"), c.storedAfter);
    }
}

namespace
{
// The editor in a window on a desktop with a window manager, resized as a user resizes it: with
// a mouse button held on the resize corner or the window's frame.
struct EditorScaleOnDesktopTest : public ::testing::Test
{
    EditorScaleOnDesktopTest() { openEditorSettings()->getFile().deleteFile(); }

    void open()
    {
        harness.openEditorInWindow();
        ASSERT_TRUE (desktop.waitUntilShown (*harness.editor));
    }

    // Closing the editor saves what it stored.
    void close() { harness.closeEditor(); }

    void reopen()
    {
        close();
        open();
    }

    // As a host's window gives the editor a size while the user drags the window's frame: the
    // button is held on the frame, outside the editor.
    void resizeByTheWindowFrame (int width, int height)
    {
        desktop.moveMouse (harness.window->getScreenBounds().getBottomRight().translated (-2, -2));
        desktop.pressButton();
        harness.editor->setSize (width, height);
        desktop.releaseButton();
    }

    // Drags from a point on the screen by an offset, in steps, until the editor's width moved.
    void drag (juce::Point<int> from, juce::Point<int> by)
    {
        const int widthBefore = harness.editor->getWidth();
        desktop.moveMouse (from);
        desktop.pressButton();
        for (int step = 1; step <= 4; ++step)
            desktop.moveMouse (from + by * step / 4);
        EXPECT_TRUE (desktop.waitUntil ([&] { return harness.editor->getWidth() != widthBefore; }));
        desktop.releaseButton();
        desktop.waitUntil (
            [] { return ! juce::Desktop::getInstance().getMainMouseSource().isDragging(); });
    }

    // What resized stores for the editor's width now.
    double scaleOfWidth() const
    {
        return (double) ((float) harness.editor->getWidth() * (1.0f / 1140.0f));
    }

    juce::Rectangle<int> size() const { return harness.editor->getLocalBounds(); }

    TestDesktop& desktop = TestDesktop::get();
    EditorHarness harness;
};
} // namespace

TEST_F (EditorScaleOnDesktopTest, SizeChosenByTheUserIsStoredAsTheWidthOverTheHomeWidth)
{
    open();
    resizeByTheWindowFrame (570, 123);
    reopen();
    EXPECT_EQ (storedScale(), 0.5);
    EXPECT_EQ (size(), juce::Rectangle<int> (570, 123));

    // Single precision: 1000 wide stores 0.8771929740905762 and reopens at 999 x 215, stably.
    resizeByTheWindowFrame (1000, 216);
    reopen();
    EXPECT_EQ (storedScale(), 0.8771929740905762);
    EXPECT_EQ (size(), juce::Rectangle<int> (999, 215));
    reopen();
    EXPECT_EQ (storedScale(), 0.8763158321380615);
    EXPECT_EQ (size(), juce::Rectangle<int> (999, 215));
}

TEST_F (EditorScaleOnDesktopTest, HeightAloneDoesNotChangeTheStoredScale)
{
    storeScale (1.5);
    open();
    resizeByTheWindowFrame (1710, 300);
    reopen();
    EXPECT_EQ (storedScale(), 1.5);
    EXPECT_EQ (size(), juce::Rectangle<int> (1710, 369));
}

TEST_F (EditorScaleOnDesktopTest, DraggingTheResizeCornerOrTheWindowBorderStoresTheSizeReached)
{
    const std::pair<const char*, std::function<juce::Point<int>()>> grips[] = {
        { "the editor's resize corner",
          [this] {
              return harness.editor->getScreenBounds().getBottomRight().translated (-6, -6);
          } },
        { "the window's border",
          [this] {
              return harness.window->getScreenBounds().getBottomRight().translated (-2, -2);
          } },
    };

    for (const auto& [grip, position] : grips)
    {
        SCOPED_TRACE (grip);
        open();
        drag (position(), { -300, -60 });
        const auto chosen = scaleOfWidth();
        EXPECT_LT (chosen, 0.9);

        // The window manager may settle the window a pixel apart from where the drag left it.
        reopen();
        EXPECT_NEAR (storedScale(), chosen, 1.5 / 1140.0);
        close();
    }
}

// A window manager that is late hands a new window an older size of its own after a newer one was
// asked for; through the size limits the editor then passes through its smallest size while the
// window is mapped. That size was nobody's choice and must not be the next editor's.
#ifdef VELMORA_STANDALONE
TEST_F (EditorScaleOnDesktopTest, PassingSizeWhileTheStandaloneProgramStartsIsNotStored)
{
    storeScale (1.5);

    for (int start = 1; start <= 2; ++start)
    {
        SCOPED_TRACE ("start " + juce::String (start));
        desktop.freezeWindowManager();
        const auto program = desktop.startProgram ({ VELMORA_STANDALONE });
        ASSERT_TRUE (
            desktop.waitUntil ([&] { return desktop.hasWindow ("VelmoraV2", program); }, 30000));
        pumpFor (2000); // the program goes on starting up, its requests waiting in the queue
        desktop.thawWindowManager();

        unsigned long programWindow = 0;
        ASSERT_TRUE (desktop.waitUntil (
            [&] {
                return (programWindow = desktop.findViewableWindow ("VelmoraV2", program)) != 0;
            },
            30000));
        pumpFor (500); // what the window manager still sends about the new window

        desktop.closeWindow (programWindow);
        ASSERT_EQ (desktop.waitForEnd (program, programWindow, 60000), "exit 0");
        EXPECT_EQ (storedScale(), 1.5);
    }
}
#endif
