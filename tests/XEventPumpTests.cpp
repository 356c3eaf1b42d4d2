#include "NativeWindowState.h"

#include "helpers/EditorHarness.h"
#include "helpers/MessagePump.h"
#include "helpers/TestDesktop.h"

#include <gtest/gtest.h>

using VLW::Test::pumpUntil;
using VLW::Test::TestDesktop;

namespace
{
struct WindowThatCountsCloseRequests : public juce::DocumentWindow
{
    WindowThatCountsCloseRequests()
        : juce::DocumentWindow ("Close requests", juce::Colours::black,
                                juce::DocumentWindow::closeButton)
    {
        setBounds (100, 100, 300, 200);
        setVisible (true);
    }

    void closeButtonPressed() override { ++closeRequests; }

    int closeRequests = 0;
};
} // namespace

// The framework reads its X connection only when new bytes arrive. A round trip of its own that
// takes an event off the socket leaves it unhandled, here a close request, until some other
// event comes; with a window manager that is idle and a mouse that does not move, none does.
// While an editor is open, in the standalone program or a host, such an event is handled all the
// same.
TEST (XEventPumpOnDesktop, EventARoundTripReadIsHandledWithoutWaitingForAnother)
{
    auto& desktop = TestDesktop::get();
    VLW::Test::EditorHarness harness;
    harness.openEditor();
    WindowThatCountsCloseRequests window;
    ASSERT_TRUE (desktop.waitUntilShown (window));
    ASSERT_TRUE (desktop.waitUntilWindowManagerCaughtUp());

    for (int round = 1; round <= 3; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        // Delivered to this process's socket before the round trip below asks its question.
        desktop.closeWindow (TestDesktop::windowOf (window));
        VLW::NativeWindowState::isViewable (window);

        // Plain message loop: nothing here stirs the X connection.
        EXPECT_TRUE (pumpUntil ([&] { return window.closeRequests == round; }, 5000));
    }
}
