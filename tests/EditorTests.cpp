/*
 * Drives the editor through an EditorHarness and checks what it shows. The checks cover the
 * panel's child order and bounds, how the searching notice and the enabled state of each control
 * follow the device address and search flag in the processor's state tree, and how updates from
 * another thread run later on the message thread. Most tests change properties on harness.state()
 * and read back visibility, enablement, alpha or pixels straight away, so they rely on the panel
 * reacting to that tree on the message thread without any pumping.
 */
#include "Identifiers.h"
#include "helpers/EditorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using namespace VLW;
using VLW::Test::EditorHarness;

namespace
{
struct EditorTest : public ::testing::Test
{
    // Every test starts with an editor already open. A later openEditor replaces it with a fresh
    // editor that reads the state as it stands then.
    void SetUp() override { harness.openEditor(); }

    // Setting these two properties sends two separate notifications. The checks that follow only
    // look at the result once both are set.
    void setDeviceState (const juce::String& ip, bool searching)
    {
        harness.state().setProperty (DEVICE_IP, ip, nullptr);
        harness.state().setProperty (DEVICE_FINDER_SEARCHING, searching, nullptr);
    }

    // The knobs, the bypass lamp, the preset bar, the screen and the panel, all enabled or not.
    void expectControls (bool enabled)
    {
        // Disabled knobs and the screen are expected at half opacity. The bypass lamp keeps full
        // opacity either way, and the menu button stays enabled in every case.
        const float alpha = enabled ? 1.0f : 0.5f;
        for (auto* knob : harness.knobs())
        {
            EXPECT_EQ (knob->isEnabled(), enabled);
            EXPECT_NEAR (knob->getAlpha(), alpha, 0.01f);
        }
        EXPECT_EQ (harness.bypassButton()->isEnabled(), enabled);
        EXPECT_FLOAT_EQ (harness.bypassButton()->getAlpha(), 1.0f);
        EXPECT_EQ (harness.presetBar()->isEnabled(), enabled);
        EXPECT_EQ (harness.screenPicture()->isEnabled(), enabled);
        EXPECT_NEAR (harness.screenPicture()->getAlpha(), alpha, 0.01f);
        EXPECT_EQ (harness.background()->isEnabled(), enabled);
        EXPECT_TRUE (harness.childNamed ("MenuButton")->isEnabled());
    }

    // Renders the editor into a PNG in the build folder (or VELMORA_SNAPSHOT_DIR) for a look.
    static juce::Image writeSnapshot (juce::Component& component, const juce::String& name)
    {
        const auto image = component.createComponentSnapshot (component.getLocalBounds());
        // When the variable is unset, getenv returns null and the picture goes to the working
        // directory.
        const auto* folder = std::getenv ("VELMORA_SNAPSHOT_DIR");
        const auto file =
            (folder != nullptr ? juce::File (folder) : juce::File::getCurrentWorkingDirectory())
                .getChildFile (name);
        // JUCE's FileOutputStream writes at the end of an existing file, so the old picture is
        // removed first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        EXPECT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out))
            << file.getFullPathName();
        return image;
    }

    // The notice is found by its component name, the same name the layout test checks at child 10.
    bool searchingNoticeShown() { return harness.childNamed ("searching")->isVisible(); }

    EditorHarness harness;
};
} // namespace

TEST_F (EditorTest, PlacesEveryPartAndStacksTheMenuButtonInFront)
{
    auto& panel = harness.panel();
    ASSERT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 1140, 246));

    const auto children = panel.getChildren();
    // There are twelve children: preset bar, background, six knobs, bypass, screen, notice and
    // menu button. Child order is paint order, so the last child is drawn in front.
    ASSERT_EQ (children.size(), 12);
    EXPECT_EQ (children[0], harness.presetBar());
    EXPECT_EQ (children[0]->getBounds(), juce::Rectangle<int> (80, 0, 1060, 38));
    EXPECT_EQ (children[1], harness.background());
    EXPECT_EQ (children[1]->getBounds(), juce::Rectangle<int> (0, 38, 1140, 208));

    // Pre-Delay, Density, Mix on top, Input, Size, Decay below, in record order.
    const juce::Rectangle<int> knobBounds[] = { { 225, 48, 100, 100 },  { 380, 48, 100, 100 },
                                                { 535, 48, 100, 100 },  { 145, 138, 100, 100 },
                                                { 302, 138, 100, 100 }, { 459, 138, 100, 100 } };
    for (int i = 0; i < 6; ++i)
    {
        // Children 2 to 7 must be the knobs; a failed cast means the order has shifted.
        auto* knob = dynamic_cast<SliderWithOverrideLED*> (children[2 + i]);
        ASSERT_NE (knob, nullptr) << "child " << 2 + i;
        EXPECT_EQ (knob->getBounds(), knobBounds[i]);
        EXPECT_EQ (knob->slider.getMaximum(), 255.0);
    }

    EXPECT_EQ (children[8], harness.bypassButton());
    EXPECT_EQ (children[8]->getBounds(), juce::Rectangle<int> (90, 68, 60, 60));
    EXPECT_EQ (children[9], harness.screenPicture());
    EXPECT_EQ (children[9]->getBounds(), juce::Rectangle<int> (690, 81, 220, 120));
    EXPECT_EQ (children[10]->getName(), "searching");
    EXPECT_EQ (children[10]->getBounds(), juce::Rectangle<int> (0, 38, 1140, 80));
    EXPECT_EQ (children[11]->getName(), "MenuButton");
    EXPECT_EQ (children[11]->getBounds(), juce::Rectangle<int> (15, 4, 42, 30));
}

TEST_F (EditorTest, SearchNoticeAndControlsFollowDeviceIpAndSearch)
{
    struct Case
    {
        const char* ip;
        bool searching;
        bool noticeShown;
        bool controlsEnabled;
    };
    // The notice follows only the search flag. The controls are enabled only with a non-blank
    // address and no search running. Whitespace-only addresses count as blank, while a real
    // address with padding counts as set.
    const Case cases[] = {
        { "", false, false, false },
        { "", true, true, false },
        { "   \t ", false, false, false },
        { "   ", true, true, false },
        { "192.0.2.10", true, true, false },
        { "192.0.2.10", false, false, true },
        { " 192.0.2.11 ", false, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("ip \"") + c.ip + "\" searching "
                      + (c.searching ? "true" : "false"));
        setDeviceState (c.ip, c.searching);
        EXPECT_EQ (searchingNoticeShown(), c.noticeShown);
        expectControls (c.controlsEnabled);
    }
}

TEST_F (EditorTest, NewEditorStartsFromTheCurrentDeviceState)
{
    // The processor starts out searching with no address.
    EXPECT_TRUE (searchingNoticeShown());
    expectControls (false);

    // The new editor must take the address and flag already in the tree, rather than waiting for
    // them to change.
    setDeviceState ("192.0.2.10", false);
    harness.openEditor();
    EXPECT_FALSE (searchingNoticeShown());
    expectControls (true);
}

TEST_F (EditorTest, ChangeOfAnAddressInTheUnitListTriggersTheUpdate)
{
    harness.state().setProperty (DEVICE_IP, "192.0.2.10", nullptr);
    auto list = harness.state().getOrCreateChildWithName (DEVICE_IP_LIST, nullptr);
    juce::ValueTree entry (DEVICE_IP);
    list.appendChild (entry, nullptr);

    // The root's search flag is changed without notifying, then an entry's address changes.
    harness.state().setPropertyExcludingListener (&harness.panel(), DEVICE_FINDER_SEARCHING, false,
                                                  nullptr);
    expectControls (false);

    // A property change on an entry under the list still reaches the panel, which then rereads the
    // root's search flag that it was not told about.
    entry.setProperty (DEVICE_IP, "192.0.2.20", nullptr);
    expectControls (true);
}

TEST_F (EditorTest, BlankAddressReplacesThePresetBar)
{
    setDeviceState ("192.0.2.10", false);
    auto* before = harness.presetBar();

    harness.state().setProperty (DEVICE_FINDER_SEARCHING, true, nullptr);
    harness.state().setProperty (DEVICE_IP, "192.0.2.11", nullptr);
    EXPECT_EQ (harness.presetBar(), before) << "a set address or a search keeps the bar";

    // A single space counts as blank, as in the enable cases, and brings a fresh preset bar.
    harness.state().setProperty (DEVICE_IP, " ", nullptr);
    auto* after = harness.presetBar();
    ASSERT_NE (after, nullptr);
    EXPECT_NE (after, before);
    EXPECT_EQ (after, harness.panel().getChildren().getLast()) << "the new bar is added in front";
    EXPECT_EQ (after->getBounds(), juce::Rectangle<int> (80, 0, 1060, 38));
    // The child count stays at twelve, so the old bar goes as the new one comes.
    EXPECT_EQ (harness.panel().getNumChildComponents(), 12);
}

TEST_F (EditorTest, UpdateFromAnotherThreadRunsLaterWithTheThenCurrentState)
{
    setDeviceState ("192.0.2.10", true);
    auto tree = harness.state();

    // The listener is called off the message thread. The panel is expected to queue the work
    // rather than touch components on this thread.
    std::thread notifier (
        [&] { harness.panel().valueTreePropertyChanged (tree, DEVICE_FINDER_SEARCHING); });
    notifier.join();

    // Nothing changes until the message thread runs the update, which reads the state then.
    tree.setPropertyExcludingListener (&harness.panel(), DEVICE_FINDER_SEARCHING, false, nullptr);
    EXPECT_TRUE (searchingNoticeShown());
    expectControls (false);

    EXPECT_TRUE (VLW::Test::pumpUntil ([&] { return ! searchingNoticeShown(); }));
    expectControls (true);
}

TEST_F (EditorTest, UpdateQueuedForAClosedEditorIsDropped)
{
    auto tree = harness.state();
    auto* panel = &harness.panel();

    // The thread holds the panel's address, so the update it queues outlives the editor destroyed
    // below.
    std::thread notifier ([&] { panel->valueTreePropertyChanged (tree, DEVICE_IP); });
    notifier.join();
    harness.editor.reset();

    // The queued update must find the editor gone (AddressSanitizer reports any touch).
    VLW::Test::pumpFor (100);
    // The processor's initial state has searching on, so a working new editor shows the notice.
    harness.openEditor();
    EXPECT_TRUE (searchingNoticeShown());
}

TEST_F (EditorTest, DraggingOnThePanelSetsMouseDragUntilRelease)
{
    auto& panel = harness.panel();
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // The event is built by hand, a drag at (600, 10) from a press at (600, 5) with the panel as
    // both source and target, so no real mouse is needed.
    const juce::MouseEvent drag (source, { 600.0f, 10.0f }, {},
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &panel, &panel, juce::Time::getCurrentTime(), { 600.0f, 5.0f },
                                 juce::Time::getCurrentTime(), 1, false);

    // MOUSE_DRAG in the shared state is false at first, set by mouseDrag and cleared by mouseUp.
    EXPECT_FALSE ((bool) harness.state().getProperty (MOUSE_DRAG));
    panel.mouseDrag (drag);
    EXPECT_TRUE ((bool) harness.state().getProperty (MOUSE_DRAG));
    panel.mouseUp (drag);
    EXPECT_FALSE ((bool) harness.state().getProperty (MOUSE_DRAG));
}

TEST_F (EditorTest, BypassLampTogglesParameterZeroAndShowsTheUnlitLampWhileBypassed)
{
    setDeviceState ("192.0.2.10", false);
    auto* bypass = harness.bypassButton();
    // The parameter with id "0" is the one the lamp toggles; a value above 0.5 is read as
    // bypassed.
    auto* parameter = harness.processor->apvts.getParameter ("0");

    // The lens centre is bright amber when lit and dark red when not.
    auto lensBrightness = [&] {
        const auto pixel =
            bypass->createComponentSnapshot (bypass->getLocalBounds()).getPixelAt (30, 30);
        return pixel.getBrightness();
    };

    EXPECT_GT (lensBrightness(), 0.8f);
    bypass->triggerClick();
    ASSERT_TRUE (VLW::Test::pumpUntil ([&] { return parameter->getValue() > 0.5f; }));

    // The click shows the button pressed until it has been painted once and its timer ran.
    lensBrightness();
    // The lamp's colour is judged only once the pressed look has gone.
    ASSERT_TRUE (
        VLW::Test::pumpUntil ([&] { return bypass->getState() == juce::Button::buttonNormal; }));
    EXPECT_TRUE (bypass->getToggleState());
    EXPECT_LT (lensBrightness(), 0.5f);

    // A change made from the host side must also reach the button's toggle state once messages are
    // pumped.
    parameter->setValueNotifyingHost (0.0f);
    ASSERT_TRUE (VLW::Test::pumpUntil ([&] { return ! bypass->getToggleState(); }));
    EXPECT_GT (lensBrightness(), 0.8f);
}

TEST_F (EditorTest, MenuButtonOpensTheMenuAndStaysUsableWhileSearching)
{
    setDeviceState ("", true);
    auto* menu = dynamic_cast<juce::Button*> (harness.childNamed ("MenuButton"));
    ASSERT_NE (menu, nullptr);
    EXPECT_TRUE (menu->isEnabled());
    EXPECT_TRUE ((bool) menu->onClick);
    // The click handler is called directly; the test only needs it to return while the search is
    // on.
    menu->onClick();
}

TEST_F (EditorTest, KnobLampsFollowTheNewStateAfterAPresetLoad)
{
    // Adds a MANUAL_OVERRIDE child, carrying the flag, under the parameter node with the given id.
    auto overrideOf = [] (juce::ValueTree state, const char* id, bool overridden) {
        state.getChildWithProperty ("id", id).appendChild (
            juce::ValueTree (MANUAL_OVERRIDE).setProperty (MANUAL_OVERRIDE, overridden, nullptr),
            nullptr);
    };

    harness.enableControls();
    auto* preDelay = harness.knobs()[0];
    ASSERT_TRUE (preDelay->slider.isEnabled());
    // The node with id "2" belongs to the first knob, Pre-Delay; an override under it disables the
    // slider.
    overrideOf (harness.state(), "2", true);
    ASSERT_FALSE (preDelay->slider.isEnabled());

    // A preset load puts a whole new state in place: the knob follows its new node.
    auto loaded = harness.state().createCopy();
    // The copy drops the override under "2", so a knob still bound to the old tree would stay
    // disabled.
    loaded.getChildWithProperty ("id", "2").removeAllChildren (nullptr);
    harness.processor->apvts.replaceState (loaded);
    EXPECT_TRUE (preDelay->slider.isEnabled()) << "locked by the flag of the replaced state";

    // Overriding in the new tree disables the knob again, which shows it now listens to the
    // replaced state.
    overrideOf (harness.state(), "2", true);
    EXPECT_FALSE (preDelay->slider.isEnabled());
}

TEST_F (EditorTest, RendersTheWholePanel)
{
    setDeviceState ("192.0.2.10", false);
    // Each value lies within the knobs' 0 to 255 range.
    const float values[] = { 60.0f, 140.0f, 90.0f, 200.0f, 170.0f, 110.0f };
    for (int i = 0; i < 6; ++i)
        harness.knobs()[i]->slider.setValue (values[i]);
    // The knob bound to "6" gets an override, so its override state shows in the picture.
    harness.state().getChildWithProperty ("id", "6").appendChild (
        juce::ValueTree (MANUAL_OVERRIDE).setProperty (MANUAL_OVERRIDE, true, nullptr), nullptr);

    // Only the default settings exist here, so the picture has the home size. The pixel (120, 98)
    // is the lamp centre: its bounds start at (90, 68), plus the (30, 30) offset.
    const auto snapshot = writeSnapshot (*harness.editor, "editor-snapshot.png");
    ASSERT_EQ (snapshot.getWidth(), 1140);
    ASSERT_EQ (snapshot.getHeight(), 246);

    // The panel art is there: a lit lamp, and not a black frame.
    EXPECT_GT (snapshot.getPixelAt (120, 98).getBrightness(), 0.8f);
    EXPECT_GT (snapshot.getPixelAt (500, 200).getBrightness(), 0.05f);

    // While searching, the notice covers the dimmed panel in white.
    harness.state().setProperty (DEVICE_FINDER_SEARCHING, true, nullptr);
    const auto searching = writeSnapshot (*harness.editor, "editor-snapshot-searching.png");
    // (275, 98) lies inside the first knob (225, 48, 100, 100) and inside the notice's band from y
    // 38 to 118, so the two pictures differ there.
    EXPECT_LT (searching.getPixelAt (275, 98).getBrightness(),
               snapshot.getPixelAt (275, 98).getBrightness());
}
