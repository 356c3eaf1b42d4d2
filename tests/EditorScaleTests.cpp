#include "processor/StoredNumbers.h"

#include "helpers/CommaLocale.h"
#include "helpers/EditorHarness.h"
#include "helpers/NativeHostWindow.h"
#include "helpers/RectanglePrinter.h"
#include "helpers/TestDesktop.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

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
        { 0.0, { 570, 123 } },       { -2.0, { 570, 123 } },
        { 0.1, { 570, 123 } },       { std::numeric_limits<double>::quiet_NaN(), { 1140, 246 } },
        { "rubbish", { 570, 123 } }, { 1.5, { 1710, 369 } },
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

// A scale stored on a larger screen, or beyond the largest: the editor opens as large as the
// screen has room for, and the stored scale stays for a screen that has.
TEST_F (EditorScaleTest, StoredScaleTheScreenHasNoRoomForOpensAtTheLargestThatFits)
{
    const auto screen =
        juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.withZeroOrigin();
    ASSERT_LT (screen.getWidth(), 3420) << "a screen with room for every scale shows nothing here";

    const juce::var cases[] = { 3.0, 1.0e12, std::numeric_limits<double>::infinity() };
    for (const auto& stored : cases)
    {
        SCOPED_TRACE ("stored " + stored.toString());
        harness.editor.reset();
        storeScale (stored);
        harness.openEditor();

        EXPECT_TRUE (screen.contains (size()));
        EXPECT_TRUE (size().getWidth() >= screen.getWidth() - 1
                     || size().getHeight() >= screen.getHeight() - 1)
            << "as large as fits";
        EXPECT_NEAR ((double) size().getWidth() / size().getHeight(), 1140.0 / 246.0, 0.01);

        harness.editor.reset();
        EXPECT_EQ (openEditorSettings()->getValue ("scaleFactor"), stored.toString());
    }
}

// Whatever width the user gave the panel opens again at that width, and at the height a drag of
// the framework's gives that width, so a window made around it fits it to the pixel.
TEST_F (EditorScaleTest, AWidthStoredOpensAgainAtThatSizeAcrossTheRange)
{
    const auto screen =
        juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.withZeroOrigin();
    harness.openEditor();
    juce::ComponentBoundsConstrainer drag;
    drag.setFixedAspectRatio (harness.editor->getConstrainer()->getFixedAspectRatio());
    const int widest = juce::jmin (3420, screen.getWidth());

    std::vector<int> widths { 999, 1000, 1079, 1200, 1201 };
    for (int width = 570; width <= widest; width += 17)
        widths.push_back (width);

    for (const int width : widths)
    {
        juce::Rectangle<int> dragged (width, 1);
        drag.checkBounds (dragged, dragged, screen, false, false, false, true);
        if (dragged.getHeight() > screen.getHeight())
            break;

        harness.editor.reset();
        storeScale (VLW::StoredNumbers::toText ((float) width * (1.0f / 1140.0f)));
        harness.openEditor();
        ASSERT_EQ (size(), dragged) << "stored for " << width;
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
          { 1000, 216 },
          "0.8771929740905762" },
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
// The editor in a window on a desktop with a window manager.
struct EditorScaleOnDesktopTest : public ::testing::Test
{
    EditorScaleOnDesktopTest() { openEditorSettings()->getFile().deleteFile(); }

    // Opens the editor in a window and waits until the window has settled: from then on every
    // size is the user's.
    void open()
    {
        harness.openEditorInWindow();
        waitUntilSettled();
    }

    void waitUntilSettled()
    {
        ASSERT_TRUE (desktop.waitUntilShown (*harness.editor));
        ASSERT_TRUE (desktop.waitUntil ([this] { return harness.editor->isSettledOnScreen(); }));
    }

    // Closing the editor saves what it stored.
    void close()
    {
        host.reset();
        harness.closeEditor();
    }

    void reopen()
    {
        close();
        open();
    }

    // Drags from a point on the screen by an offset, in steps, and lets go; then waits until the
    // editor's width moved, which under a window manager that resizes in outline happens only
    // once the button is let go. The window manager follows each step, as a user's hand waits
    // for the outline.
    void drag (juce::Point<int> from, juce::Point<int> by)
    {
        const int widthBefore = harness.editor->getWidth();
        desktop.moveMouse (from);
        desktop.pressButton();
        for (int step = 1; step <= 4; ++step)
        {
            ASSERT_TRUE (desktop.waitUntilWindowManagerCaughtUp());
            desktop.moveMouse (from + by * step / 4);
        }
        ASSERT_TRUE (desktop.waitUntilWindowManagerCaughtUp());
        desktop.releaseButton();
        EXPECT_TRUE (desktop.waitUntil ([&] { return harness.editor->getWidth() != widthBefore; }));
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
    std::unique_ptr<VLW::Test::NativeHostWindow> host;
};
} // namespace

// However the window gives the editor its size (a drag, the keyboard, a host's own resize), no
// mouse button plays a part.
TEST_F (EditorScaleOnDesktopTest, SizeTheSettledWindowGivesIsStoredAsTheWidthOverTheHomeWidth)
{
    // Read while no editor is open: an open one saves what it stores a few seconds later.
    open();
    harness.editor->setSize (570, 123);
    close();
    EXPECT_EQ (storedScale(), 0.5);
    open();
    EXPECT_EQ (size(), juce::Rectangle<int> (570, 123));

    // Single precision: 1000 wide stores 0.8771929740905762, a hair below 1000 / 1140; the next
    // editor opens 1000 wide all the same, and so stays.
    harness.editor->setSize (1000, 216);
    close();
    EXPECT_EQ (storedScale(), 0.8771929740905762);
    open();
    EXPECT_EQ (size(), juce::Rectangle<int> (1000, 216));
    close();
    EXPECT_EQ (storedScale(), 0.8771929740905762);
}

TEST_F (EditorScaleOnDesktopTest, HeightAloneDoesNotChangeTheStoredScale)
{
    storeScale (1.5);
    open();
    harness.editor->setSize (1710, 300);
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

// A window manager that resizes in outline gives the window its size only once the button is let
// go; so does one resizing by the keyboard, and a host applying a size after the drag.
TEST_F (EditorScaleOnDesktopTest, FrameDragTheWindowManagerAppliesOnReleaseIsStored)
{
    desktop.setResizingInOutline (true);
    harness.openEditor();
    host = std::make_unique<VLW::Test::NativeHostWindow> (
        desktop, *harness.editor, juce::Rectangle<int> (100, 100, 1140, 246));
    waitUntilSettled();
    ASSERT_TRUE (desktop.waitUntilWindowManagerCaughtUp()) << "the frame in place";

    const auto frame = desktop.windowBounds (desktop.frameOf (host->handle()));
    drag (frame.getBottomRight().translated (-2, -2), { -300, -60 });
    const auto chosen = scaleOfWidth();
    EXPECT_LT (chosen, 0.9);

    close();
    EXPECT_NEAR (storedScale(), chosen, 1.5 / 1140.0);
    desktop.setResizingInOutline (false);
}

// A host relays the sizes its window passes through while the window manager maps it, here its
// own first size: neither shown once the window is on screen, nor kept.
TEST_F (EditorScaleOnDesktopTest, SizeAHostPassesOnWhileItsWindowIsMappedIsNeitherShownNorStored)
{
    storeScale (1.5);
    harness.openEditor();
    host = std::make_unique<VLW::Test::NativeHostWindow> (
        desktop, *harness.editor, juce::Rectangle<int> (100, 100, 400, 300));
    harness.editor->setSize (400, 300);
    waitUntilSettled();

    EXPECT_EQ (size(), juce::Rectangle<int> (1710, 369));
    EXPECT_TRUE (desktop.waitUntil ([this] {
        return desktop.windowBounds (host->handle()).getWidth() == 1710;
    })) << "the host's window follows";

    close();
    EXPECT_EQ (storedScale(), 1.5);
}

// A window manager that is late hands a new window an older size of its own after a newer one was
// asked for; through the size limits the editor then passes through its smallest size while the
// window is mapped. That size was nobody's choice: not the next editor's, nor the one shown. The
// mouse plays no part: the second start has the left button held on the bare desktop, as when a
// double click opened the program.
#ifdef VELMORA_STANDALONE
TEST_F (EditorScaleOnDesktopTest, PassingSizeWhileTheStandaloneProgramStartsIsNeitherShownNorStored)
{
    storeScale (1.5);

    for (int start = 1; start <= 2; ++start)
    {
        SCOPED_TRACE ("start " + juce::String (start));
        const bool buttonHeld = start == 2;
        if (buttonHeld)
        {
            desktop.moveMouse (desktop.workArea().getBottomRight().translated (-5, -5));
            desktop.pressButton();
        }

        desktop.freezeWindowManager();
        const auto program = desktop.startProgram ({ VELMORA_STANDALONE });
        ASSERT_TRUE (desktop.waitUntil ([&] { return desktop.hasWindow ("VelmoraV2", program); },
                                        TestDesktop::programStartTimeoutMs));
        pumpFor (2000); // the program goes on starting up, its requests waiting in the queue
        desktop.thawWindowManager();

        unsigned long programWindow = 0;
        ASSERT_TRUE (desktop.waitUntil (
            [&] {
                return (programWindow = desktop.findViewableWindow ("VelmoraV2", program)) != 0;
            },
            TestDesktop::programStartTimeoutMs));

        // Shown at the stored size, once the window has settled: the frame adds a few pixels.
        EXPECT_TRUE (desktop.waitUntil ([&] {
            const auto width = desktop.windowBounds (programWindow).getWidth();
            return width >= 1710 && width < 1740;
        })) << desktop.windowBounds (programWindow).toString();

        if (buttonHeld)
            desktop.releaseButton();
        desktop.closeWindow (programWindow);
        ASSERT_EQ (desktop.waitForEnd (program, programWindow, TestDesktop::programEndTimeoutMs),
                   "exit 0");
        EXPECT_EQ (storedScale(), 1.5);
    }
}
#endif
