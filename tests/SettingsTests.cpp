/*
 * Tests the editor's settings. The plug-in settings page is expected to keep its bound state
 * properties within a 0 to 10 slider range, and opening an editor is expected to set the screen
 * LED brightness to 10. The two settings windows start hidden, and closing one only hides it. On a
 * desktop with a window manager, no settings window may ever become viewable. Each test opens an
 * editor through an EditorHarness and pumps the message loop so that slider write-backs, which
 * arrive later on the message thread, land before the state tree is read.
 */
#include "Identifiers.h"
#include "editor/PlugInSettingsComponent.h"
#include "editor/SettingsWindow.h"
#include "helpers/EditorHarness.h"
#include "helpers/StandaloneStyleWindow.h"
#include "helpers/TestDesktop.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

using namespace VLW;
using VLW::Test::desktopWindows;
using VLW::Test::EditorHarness;
using VLW::Test::pumpUntil;
using VLW::Test::TestDesktop;

namespace
{
// Each test gets a fresh harness, plus two helpers: one reads a state property as a double, the
// other lets pending message-thread work run.
struct SettingsTest : public ::testing::Test
{
    // Converts the juce::var stored under id to double, so the checks below are exact
    // floating-point comparisons.
    double valueOf (const juce::Identifier& id) { return harness.state()[id]; }

    // The sliders answer a change a little later, on the message thread.
    void settle() { VLW::Test::pumpFor (150); }

    // Built per test; tests destroy the editor it opens by resetting harness.editor.
    EditorHarness harness;
};

// Whether the X server shows the window, asked on a connection of our own: a hidden component
// can still have its native window mapped.
bool isMappedOnScreen (juce::Component& window)
{
    // A component with no peer has no native window, so it counts as not mapped.
    auto* peer = window.getPeer();
    // Opens a separate display connection so the query does not go through JUCE's own connection;
    // it is closed before the result is returned.
    auto* display = XOpenDisplay (nullptr);
    if (peer == nullptr || display == nullptr)
        return false;

    XWindowAttributes attributes {};
    // The peer's native handle is the X window id, and XGetWindowAttributes returns 0 on failure,
    // which counts as not mapped.
    const auto status = XGetWindowAttributes (
        display, (Window) (juce::pointer_sized_uint) peer->getNativeHandle(), &attributes);
    XCloseDisplay (display);
    // IsUnviewable counts as mapped as well as IsViewable: only IsUnmapped means the server holds
    // the window unmapped.
    return status != 0 && attributes.map_state != IsUnmapped;
}
} // namespace

// The state starts with brightness 0.5, and every opening forces it to 10, whether it still held
// the default or a value written in between (3.0).
TEST_F (SettingsTest, OpeningAnEditorSetsTheBrightnessToTen)
{
    EXPECT_DOUBLE_EQ (valueOf (BRIGHTNESS_SCREEN_LED), 0.5);
    harness.openEditor();
    EXPECT_TRUE (VLW::Test::pumpUntil ([&] { return valueOf (BRIGHTNESS_SCREEN_LED) == 10.0; }));

    // Destroying the editor before writing 3.0 makes the second check about a fresh opening, not
    // an update seen by the first editor.
    harness.editor.reset();
    harness.state().setProperty (BRIGHTNESS_SCREEN_LED, 3.0, nullptr);
    harness.openEditor();
    EXPECT_TRUE (VLW::Test::pumpUntil ([&] { return valueOf (BRIGHTNESS_SCREEN_LED) == 10.0; }));
}

// Every key goes through the same sequence: 4.5 stays, 20 is written back as 10, and -3 is written
// back as 0. The knob resolution key is the one the component itself declares.
TEST_F (SettingsTest, BoundPropertiesArePulledIntoTheSliderRange)
{
    harness.openEditor();
    settle();

    for (const auto& id : { BRIGHTNESS_SCREEN_LED, LIMIT_FPS, PLUGIN_SIZE,
                            PlugInSettingsComponent::knobResolutionKey })
    {
        SCOPED_TRACE (id.toString());
        // A juce::ValueTree copy refers to the same shared data, so writes through state reach
        // harness.state().
        auto state = harness.state();

        state.setProperty (id, 4.5, nullptr);
        settle();
        EXPECT_DOUBLE_EQ (valueOf (id), 4.5);

        state.setProperty (id, 20.0, nullptr);
        // The write-back is asynchronous, so the test polls for it instead of checking straight
        // away.
        EXPECT_TRUE (VLW::Test::pumpUntil ([&] { return valueOf (id) == 10.0; }));

        // The slider already stands at 10: nothing moves, so nothing is written back.
        state.setProperty (id, 20.0, nullptr);
        settle();
        EXPECT_DOUBLE_EQ (valueOf (id), 20.0);

        state.setProperty (id, -3.0, nullptr);
        EXPECT_TRUE (VLW::Test::pumpUntil ([&] { return valueOf (id) == 0.0; }));
    }
}

// Values stored before the editor opens: LIMIT_FPS 30 and "KnobResolution" 12 are pulled down to
// 10, PLUGIN_SIZE 2.5 is already in range and stays, and KNOB_RESOLUTION keeps 50 because no
// slider is bound to it.
TEST_F (SettingsTest, PlugInPageStartsFromTheValuesItIsBoundTo)
{
    auto state = harness.state();
    state.setProperty (LIMIT_FPS, 30.0, nullptr);
    state.setProperty (PLUGIN_SIZE, 2.5, nullptr);
    state.setProperty ("KnobResolution", 12.0, nullptr);
    state.setProperty (KNOB_RESOLUTION, 50.0, nullptr);

    harness.openEditor();
    EXPECT_TRUE (VLW::Test::pumpUntil ([&] { return valueOf (LIMIT_FPS) == 10.0; }));
    EXPECT_TRUE (VLW::Test::pumpUntil ([&] { return valueOf ("KnobResolution") == 10.0; }));
    // Lets any pending write land before checking that the in-range value and the unbound value
    // were left alone.
    settle();
    EXPECT_DOUBLE_EQ (valueOf (PLUGIN_SIZE), 2.5);
    EXPECT_DOUBLE_EQ (valueOf (KNOB_RESOLUTION), 50.0) << "nothing is bound to this key";
}

// Opening an editor creates two settings windows; both must be hidden, unmapped and named
// Settings. Closing one leaves both in place, and destroying the editor removes both.
TEST_F (SettingsTest, SettingsWindowsStayHiddenAndClosingOnlyHides)
{
    harness.openEditor();
    // Gives the windows time to be created and any map request time to reach the server.
    VLW::Test::pumpFor (100);
    auto windows = desktopWindows<SettingsWindow>();
    ASSERT_EQ (windows.size(), 2) << "one in the panel, one in the window content";
    for (auto* window : windows)
    {
        EXPECT_FALSE (window->isVisible());
        EXPECT_FALSE (isMappedOnScreen (*window)) << "the hidden window shows on screen";
        EXPECT_EQ (window->getName(), "Settings");
    }

    // Made visible first, so that closeButtonPressed has something to hide.
    windows[0]->setVisible (true);
    windows[0]->closeButtonPressed();
    EXPECT_FALSE (windows[0]->isVisible());
    // Still two windows: closing hid the window instead of deleting it.
    EXPECT_EQ (desktopWindows<SettingsWindow>().size(), 2);

    harness.editor.reset();
    EXPECT_TRUE (desktopWindows<SettingsWindow>().isEmpty());
}

TEST_F (SettingsTest, IgnoreEmptyPresetsToggleChangesNoState)
{
    harness.quietReconnect(); // nothing else writes the state meanwhile
    PlugInSettingsComponent page (harness.processor->apvts);
    settle();
    // The snapshot is taken after settle, so the page's own initial writes are not counted as a
    // change caused by the click.
    const auto before = harness.state().toXmlString();

    // If the page had several toggle buttons, the loop would keep the last one among its children.
    juce::Button* toggle = nullptr;
    for (auto* child : page.getChildren())
        if (auto* button = dynamic_cast<juce::ToggleButton*> (child))
            toggle = button;
    ASSERT_NE (toggle, nullptr);
    EXPECT_EQ (toggle->getButtonText(), "Ignore Empty Presets (ProTools Only)");

    toggle->triggerClick();
    // The assertion stops the test if the toggle never turns on, so the XML comparison below only
    // runs once the click has taken.
    ASSERT_TRUE (VLW::Test::pumpUntil ([&] { return toggle->getToggleState(); }));
    EXPECT_EQ (harness.state().toXmlString(), before);
}

namespace
{
// The settings windows on a desktop with a window manager, where a window asked to be mapped
// shows even when it is hidden again at once.
struct SettingsWindowOnDesktopTest : public ::testing::Test
{
    // How long the desktop is watched once the editor shows: the window manager maps a window
    // whenever it gets to the request.
    static constexpr int watchMs = 3000;

    // Polls for up to the given time for a viewable window titled Settings belonging to the given
    // process. It returns true as soon as one appears, so a false result costs the whole wait.
    bool settingsWindowShowsWithin (int milliseconds, pid_t process = getpid())
    {
        return desktop.waitUntil (
            [&] { return desktop.countViewableWindows ("Settings", process) > 0; }, milliseconds);
    }

    // A reference to the shared desktop instance; the fixture does not own it.
    TestDesktop& desktop = TestDesktop::get();
    EditorHarness harness;
};

// A way a program shows the editor; returns what must go before the editor.
using ShowEditor = std::function<std::function<void()> (WrappedVMZEditor&, TestDesktop&)>;

// The window is held only by the shared_ptr captured in the returned function; calling that
// function resets the pointer and destroys the window, which is why the lambda is mutable.
std::function<void()> showAsTheStandaloneDoes (WrappedVMZEditor& editor, TestDesktop&)
{
    auto window = std::make_shared<VLW::Test::StandaloneStyleWindow> (editor);
    return [window]() mutable { window.reset(); };
}

// Parents the editor to a native host window at 200,200, sized 1140 by 246, as a host parents a
// plug-in view. The teardown detaches the editor before destroying that host window.
std::function<void()> showAsAPlugInHostDoes (WrappedVMZEditor& editor, TestDesktop& desktop)
{
    const auto hostWindow = desktop.createHostWindow ({ 200, 200, 1140, 246 });
    editor.addToDesktop (0, (void*) hostWindow);
    editor.setVisible (true);
    // Captures the editor and desktop by reference, so the caller must run it before the editor is
    // reset, as the test below does.
    return [&editor, &desktop, hostWindow] {
        editor.removeFromDesktop();
        desktop.destroyHostWindow (hostWindow);
    };
}
} // namespace

// Each way of showing the editor is tried on two openings. Each opening waits until the editor is
// shown before watching for watchMs, so the watch is not over before a Settings window could have
// been mapped.
TEST_F (SettingsWindowOnDesktopTest, NeverShowWhereverTheEditorIsShownOrHowOftenItOpens)
{
    const std::pair<const char*, ShowEditor> ways[] = {
        { "as the standalone program shows it", showAsTheStandaloneDoes },
        { "as a plug-in host shows it", showAsAPlugInHostDoes },
    };

    for (const auto& [way, show] : ways)
        for (int opening = 1; opening <= 2; ++opening)
        {
            SCOPED_TRACE (juce::String (way) + ", opening " + juce::String (opening));
            harness.openEditor();
            const auto hide = show (*harness.editor, desktop);
            ASSERT_TRUE (desktop.waitUntilShown (*harness.editor));

            EXPECT_FALSE (settingsWindowShowsWithin (watchMs));
            EXPECT_EQ (desktopWindows<SettingsWindow>().size(), 2) << "both windows exist";

            // Runs before harness.editor.reset(), because the host teardown still calls
            // removeFromDesktop on the editor.
            hide();
            harness.editor.reset();
        }
}

#ifdef VELMORA_STANDALONE
// Starts the standalone program as its own process and waits for its main window to become
// viewable. It then watches that process for a Settings window, and expects closing the main
// window to end the program with exit code 0.
TEST_F (SettingsWindowOnDesktopTest, NeverShowBesideTheStandaloneProgram)
{
    const auto program = desktop.startProgram ({ VELMORA_STANDALONE });
    // Assigned inside the polling lambda, so once the wait succeeds it holds the found window id.
    unsigned long programWindow = 0;
    ASSERT_TRUE (desktop.waitUntil (
        [&] { return (programWindow = desktop.findViewableWindow ("VelmoraV2", program)) != 0; },
        TestDesktop::programStartTimeoutMs));

    EXPECT_FALSE (settingsWindowShowsWithin (watchMs, program));

    desktop.closeWindow (programWindow);
    EXPECT_EQ (desktop.waitForEnd (program, programWindow, TestDesktop::programEndTimeoutMs),
               "exit 0");
}
#endif
