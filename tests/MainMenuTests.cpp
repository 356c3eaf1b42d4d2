/*
 * Tests the editor's main menu and what each of its results does to the shared state tree.
 * MainMenuTest opens the editor with the web-page opener replaced by a recorder. It mostly calls
 * handleMenuResult or handleManualIpResult directly, then reads DEVICE_IP, SERIAL, the preset bar
 * pointer and the alert and About windows on the desktop. The Change Device submenu is built from
 * the DEVICE_IP_LIST children each time the menu opens, with menu ids mapped from list indices.
 * MainMenuOnDesktopTest instead drives a real window with the mouse and keyboard and compares
 * screen pixels against a fresh paint.
 */
#include "editor/AboutUs.h"
#include "editor/AboutUsContent.h"
#include "Identifiers.h"
#include "editor/WebPages.h"
#include "helpers/EditorHarness.h"

#include "helpers/TestDesktop.h"
#include "helpers/UnitListEntry.h"

#include <gtest/gtest.h>

using namespace VLW;
using VLW::Test::desktopWindows;
using VLW::Test::EditorHarness;
using VLW::Test::findButton;

namespace
{
struct MenuEntry
{
    int id;
    juce::String text;
    bool enabled;
    bool hasSubMenu;
};

using VLW::Test::unitEntry;

struct MainMenuTest : public ::testing::Test
{
    void SetUp() override
    {
        // Records each URL the editor asks to open in openedUrls; TearDown resets the opener to
        // empty.
        WebPages::setOpener (
            [this] (const juce::URL& url) { openedUrls.add (url.toString (true)); });
        harness.quietReconnect();
        harness.openEditor();
        harness.enableControls();
    }

    void TearDown() override
    {
        // Menus and alerts are closed first, then messages are pumped both before and after the
        // editor is destroyed, so their closing and the editor's teardown run within this test.
        juce::PopupMenu::dismissAllActiveMenus();
        for (auto* alert : desktopWindows<juce::AlertWindow>())
            alert->exitModalState (0);
        VLW::Test::pumpFor (50);
        harness.editor.reset();
        VLW::Test::pumpFor (50);
        WebPages::setOpener ({});
    }

    VMZEditor& panel() { return harness.panel(); }
    juce::ValueTree unitList()
    {
        return harness.state().getOrCreateChildWithName (DEVICE_IP_LIST, nullptr);
    }
    juce::String deviceIp() { return harness.state()[DEVICE_IP].toString(); }

    // Flattens a menu's top level; each item is also expected to be neither ticked nor a
    // separator, so every call checks that too.
    static std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuEntry> entries;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            EXPECT_FALSE (item.isTicked) << item.text;
            EXPECT_FALSE (item.isSeparator);
            entries.push_back ({ item.itemID, item.text, item.isEnabled, item.subMenu != nullptr });
        }
        return entries;
    }

    // Finds the submenu by its text on the panel's main menu; the throw fails the test if it is
    // missing.
    const juce::PopupMenu& changeDeviceMenu()
    {
        for (juce::PopupMenu::MenuItemIterator it (*panel().getMainMenu()); it.next();)
            if (it.getItem().text == "Change Device")
                return *it.getItem().subMenu;
        throw std::logic_error ("no Change Device submenu");
    }

    // The message and warning boxes open on the desktop; returns the one titled so.
    juce::AlertWindow* alertTitled (const juce::String& title)
    {
        for (auto* alert : desktopWindows<juce::AlertWindow>())
            if (alert->getName() == title)
                return alert;
        return nullptr;
    }

    // Closes the box with that title if present and reports whether it is gone within pumpUntil's
    // wait; an absent box counts as gone.
    bool closeAlert (const juce::String& title)
    {
        if (auto* alert = alertTitled (title))
            alert->exitModalState (0);
        return VLW::Test::pumpUntil ([&] { return alertTitled (title) == nullptr; });
    }

    EditorHarness harness;
    juce::StringArray openedUrls;
};
} // namespace

TEST_F (MainMenuTest, MenuHoldsItsItemsInOrderAndTheUnitsFound)
{
    panel().showMainMenu();
    // Fixed items use ids 1 to 6 with no 4, Change Device is id 0 holding a submenu, and Rescan is
    // 100; units take ids from 7 upward.
    const std::vector<MenuEntry> withoutUnits = {
        { 1, "ShowIP", true, false },
        { 2, "Website", true, false },
        { 3, "Check for available Updates", true, false },
        { 0, "Change Device", false, true }, // no unit found: shown disabled
        { 5, "About Us", true, false },
        { 6, "Set IP Manually", true, false },
        { 100, "Rescan Devices", true, false },
    };
    const auto entries = entriesOf (*panel().getMainMenu());
    ASSERT_EQ (entries.size(), withoutUnits.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ (entries[i].id, withoutUnits[i].id) << i;
        EXPECT_EQ (entries[i].text, withoutUnits[i].text) << i;
        EXPECT_EQ (entries[i].enabled, withoutUnits[i].enabled) << i;
        EXPECT_EQ (entries[i].hasSubMenu, withoutUnits[i].hasSubMenu) << i;
    }
    EXPECT_EQ (changeDeviceMenu().getNumItems(), 0);

    // The menu is built afresh at each click, from the list as it is then.
    unitList().appendChild (unitEntry ("192.0.2.10", "S1"), nullptr);
    // A list entry without an address still takes a slot, so it shows with empty text as id 8 and
    // keeps later ids aligned with list positions.
    unitList().appendChild (juce::ValueTree (DEVICE_IP), nullptr);
    unitList().appendChild (unitEntry ("192.0.2.12", "S3"), nullptr);
    // Dismissed and reopened so the menu is rebuilt from the three entries.
    juce::PopupMenu::dismissAllActiveMenus();
    panel().showMainMenu();

    EXPECT_TRUE (entriesOf (*panel().getMainMenu())[3].enabled);
    const auto units = entriesOf (changeDeviceMenu());
    ASSERT_EQ (units.size(), 3u);
    EXPECT_EQ (units[0].id, 7);
    EXPECT_EQ (units[0].text, "192.0.2.10");
    EXPECT_EQ (units[1].id, 8);
    EXPECT_EQ (units[1].text, "");
    EXPECT_EQ (units[2].id, 9);
    EXPECT_EQ (units[2].text, "192.0.2.12");
}

TEST_F (MainMenuTest, DismissedMenuChangesNothing)
{
    const auto before = harness.state().toXmlString();
    auto* bar = harness.presetBar();
    panel().showMainMenu();
    juce::PopupMenu::dismissAllActiveMenus();
    VLW::Test::pumpFor (100);

    // The same preset bar pointer shows it was not rebuilt; the address, opened pages and alerts
    // are as SetUp left them.
    EXPECT_EQ (harness.presetBar(), bar);
    EXPECT_EQ (deviceIp(), "192.0.2.10");
    EXPECT_TRUE (openedUrls.isEmpty());
    EXPECT_TRUE (desktopWindows<juce::AlertWindow>().isEmpty());
}

TEST_F (MainMenuTest, ShowIpAndTheWebPages)
{
    // Result 1 shows the address in an alert titled IP Address.
    panel().handleMenuResult (1);
    ASSERT_TRUE (VLW::Test::pumpUntil ([&] { return alertTitled ("IP Address") != nullptr; }));
    EXPECT_TRUE (closeAlert ("IP Address"));

    // Result 2 opens the unit's own page at its address over http, and result 3 the maker's
    // product page, in call order.
    panel().handleMenuResult (2);
    panel().handleMenuResult (3);
    EXPECT_EQ (openedUrls, juce::StringArray (
                               { "http://192.0.2.10", "https://www.vorlund.com/en-US/Velmora" }));

    // Without a unit, "Website" opens nothing.
    openedUrls.clear();
    harness.state().setProperty (DEVICE_IP, juce::String(), nullptr);
    panel().handleMenuResult (2);
    EXPECT_TRUE (openedUrls.isEmpty());
}

TEST_F (MainMenuTest, ChoosingTheUnitInUseDoesNothing)
{
    unitList().appendChild (unitEntry ("192.0.2.11", "S1"), nullptr);
    unitList().appendChild (unitEntry ("192.0.2.10", "S2"), nullptr);
    harness.state().setProperty (SERIAL, "current", nullptr);
    auto* bar = harness.presetBar();

    // Id 8 is index 1, the second entry, whose address is the one already in use, so serial, bar
    // and address stay as they were.
    panel().handleMenuResult (8);
    VLW::Test::pumpFor (200);

    EXPECT_EQ (harness.state()[SERIAL].toString(), "current");
    EXPECT_EQ (harness.presetBar(), bar);
    EXPECT_EQ (deviceIp(), "192.0.2.10");
}

TEST_F (MainMenuTest, ChosenUnitTakesTheFirstSerialOfItsAddressAndSwitches)
{
    unitList().appendChild (unitEntry ("192.0.2.11", "S1"), nullptr);
    unitList().appendChild (unitEntry ("192.0.2.12", "S2"), nullptr);
    unitList().appendChild (unitEntry ("192.0.2.11", "S3"), nullptr);
    auto* bar = harness.presetBar();

    // Id 9 is index 2, whose address is shared with index 0; the serial taken is that of the first
    // entry with the address, S1, not S3.
    panel().handleMenuResult (9);

    EXPECT_EQ (harness.state()[SERIAL].toString(), "S1");
    EXPECT_NE (harness.presetBar(), bar);
    // The rebuilt bar is the panel's last child, so it sits above the others, along the top from x
    // = 80, 1060 wide and 38 tall.
    EXPECT_EQ (harness.presetBar(), panel().getChildren().getLast());
    EXPECT_EQ (harness.presetBar()->getBounds(), juce::Rectangle<int> (80, 0, 1060, 38));

    // The device change tests 192.0.2.11, which does not answer here, and drops the address.
    EXPECT_TRUE (VLW::Test::pumpUntil ([&] { return deviceIp().isEmpty(); }, 10000));
}

TEST_F (MainMenuTest, IndexPastTheEndOfTheListDoesNothing)
{
    unitList().appendChild (unitEntry ("192.0.2.11", "S1"), nullptr);
    auto* bar = harness.presetBar();

    // With one entry, id 8 asks for index 1, past the end, and nothing changes.
    panel().handleMenuResult (8);
    VLW::Test::pumpFor (200);

    EXPECT_EQ (harness.presetBar(), bar);
    EXPECT_EQ (deviceIp(), "192.0.2.10");
    EXPECT_FALSE (harness.state().hasProperty (SERIAL) && harness.state()[SERIAL] == "S1");
}

TEST_F (MainMenuTest, UnitsPastTheRoomBelowRescanGetIdsAboveIt)
{
    // Ids run index + 7 while below 100, then skip the Rescan id: index 92 gives 99, 93 gives 101
    // rather than 100, and 94 gives 102; the reverse mapping must return each index.
    const std::pair<int, int> ids[] = { { 0, 7 }, { 92, 99 }, { 93, 101 }, { 94, 102 } };
    for (const auto& [index, id] : ids)
    {
        EXPECT_EQ (VMZEditor::menuIdForUnit (index), id);
        EXPECT_EQ (VMZEditor::unitIndexForMenuId (id), index);
    }
    // Ids of fixed items, and the submenu parent's 0, map to no unit.
    for (int id : { 0, 1, 5, 6, 100 })
        EXPECT_EQ (VMZEditor::unitIndexForMenuId (id), -1) << id;

    // 95 units fill ids 7 to 99 and spill over to 101 and 102.
    for (int i = 0; i < 95; ++i)
        unitList().appendChild (
            unitEntry ("192.0.2." + juce::String (100 + i), "S" + juce::String (i)), nullptr);

    // "Rescan Devices" only rescans: it switches to no unit.
    panel().handleMenuResult (100);
    EXPECT_EQ (deviceIp(), "");
    EXPECT_FALSE (harness.state()[SERIAL].toString().startsWith ("S"));

    // Id 101 picks index 93, the first unit past Rescan.
    panel().handleMenuResult (101);
    EXPECT_EQ (harness.state()[SERIAL].toString(), "S93");
}

TEST_F (MainMenuTest, RescanClearsTheUnitAndStartsAnAttemptAtOnce)
{
    // A nonzero port and a live connection, so the reset of each can be seen.
    harness.state().setProperty (DEVICE_PORT, 50123, nullptr);
    harness.state().setProperty (CONNECTION, true, nullptr);
    auto* bar = harness.presetBar();
    // Before the rescan no attempt runs and the last start time is nonzero; afterwards an attempt
    // runs and the time reads 0.
    ASSERT_FALSE (harness.processor->reconnectRunning);
    ASSERT_NE (harness.processor->lastReconnectStartMs.load(), 0);

    panel().handleMenuResult (100);

    EXPECT_TRUE (harness.processor->reconnectRunning) << "no waiting for the five-second rule";
    EXPECT_EQ (harness.processor->lastReconnectStartMs.load(), 0);
    const auto state = harness.state();
    EXPECT_TRUE ((bool) state[DEVICE_FINDER_SEARCHING]);
    EXPECT_EQ (state[DEVICE_IP].toString(), "");
    // The port is reset to the integer 0, not to an empty value.
    EXPECT_TRUE (state[DEVICE_PORT].isInt());
    EXPECT_EQ ((int) state[DEVICE_PORT], 0);
    EXPECT_FALSE ((bool) state[CONNECTION]);
    EXPECT_TRUE (harness.childNamed ("searching")->isVisible());
    EXPECT_NE (harness.presetBar(), bar);
}

TEST_F (MainMenuTest, ManualAddressIsCheckedBeforeItIsTaken)
{
    struct Case
    {
        // result 1 is OK and 0 is Cancel; taken means the text becomes DEVICE_IP and the preset
        // bar is rebuilt; warned means an Invalid IP box opens.
        int result;
        const char* text;
        bool taken;
        bool warned;
    };
    // Accepted text has four dot-separated parts, each a number up to 255 with nothing else; the
    // address already in use is neither taken nor warned about, and Cancel ignores the text, valid
    // or not.
    const Case cases[] = {
        { 1, "192.0.2.10", false, false }, // the address in use
        { 1, "abc", false, true },          { 1, "1.2.3", false, true },
        { 1, "1.2.3.4.5", false, true },    { 1, "....", false, true },
        { 1, "1..2.3", false, true },       { 1, "256.1.1.1", false, true },
        { 1, "192.0.2.010x", false, true }, { 1, "", false, true },
        { 0, "abc", false, false }, // Cancel
        { 0, "192.0.2.30", false, false },  { 1, "192.168.1.20", true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.result) + " \"" + c.text + "\"");
        auto* bar = harness.presetBar();

        panel().handleManualIpResult (c.result, c.text);

        // Only the last case takes an address, so every earlier case must leave the one from
        // SetUp.
        EXPECT_EQ (deviceIp(), c.taken ? c.text : "192.0.2.10");
        EXPECT_EQ (harness.presetBar() != bar, c.taken);
        // Lets pending messages run so a warning box can appear before it is looked for.
        VLW::Test::pumpFor (20);
        EXPECT_EQ (alertTitled ("Invalid IP") != nullptr, c.warned);
        if (c.warned)
            EXPECT_TRUE (closeAlert ("Invalid IP"));
    }

    // The device change tests 192.168.1.20, which has no route here, and drops the address.
    EXPECT_TRUE (VLW::Test::pumpUntil ([&] { return deviceIp().isEmpty(); }, 10000));
}

TEST_F (MainMenuTest, SetIpDialogTakesReturnAsOkAndEscapeAsCancel)
{
    // Result 6 must open the Set IP Address box by the time handleMenuResult returns, as it is
    // looked for straight after.
    auto openDialog = [&] {
        panel().handleMenuResult (6);
        auto* dialog = alertTitled ("Set IP Address");
        EXPECT_NE (dialog, nullptr);
        return dialog;
    };

    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    // The field starts out holding the address in use.
    EXPECT_EQ (dialog->getTextEditorContents ("text"), "192.0.2.10");
    dialog->getTextEditor ("text")->setText ("abc");
    // The key goes straight to the window's keyPressed through a Component pointer, with no
    // keyboard involved; Escape must cancel even with invalid text, so no warning may follow.
    static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (VLW::Test::pumpUntil ([&] { return alertTitled ("Set IP Address") == nullptr; }));
    // A further pump, so a late warning box would have had time to show.
    VLW::Test::pumpFor (50);
    EXPECT_EQ (alertTitled ("Invalid IP"), nullptr);
    EXPECT_EQ (deviceIp(), "192.0.2.10");

    dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    dialog->getTextEditor ("text")->setText ("192.0.2.33");
    // Return accepts valid text; the address change is waited for, then the box must be gone.
    static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (VLW::Test::pumpUntil ([&] { return deviceIp() != "192.0.2.10"; }));
    EXPECT_EQ (alertTitled ("Set IP Address"), nullptr);
}

TEST_F (MainMenuTest, ClosedEditorTakesNoMenuOrDialogResult)
{
    panel().showMainMenu();
    // Opens the Set IP box and an About window before the editor is destroyed.
    panel().handleMenuResult (6);
    panel().handleMenuResult (5);
    ASSERT_NE (alertTitled ("Set IP Address"), nullptr);

    harness.editor.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    // The menu is dismissed only after the editor is gone, so any result it yields arrives with no
    // editor.
    VLW::Test::pumpFor (200);

    // Its dialog and About window went with it, and the state is as it was.
    EXPECT_EQ (alertTitled ("Set IP Address"), nullptr);
    EXPECT_TRUE (desktopWindows<AboutUs>().isEmpty());
    EXPECT_EQ (deviceIp(), "192.0.2.10");
}

TEST_F (MainMenuTest, AboutWindowsOpenAndCloseIndependently)
{
    // Each About window reads SERIAL when it opens: the first sees the serial set here, the second
    // the empty string set after it.
    harness.state().setProperty (SERIAL, "VMZ-0042", nullptr);
    panel().handleMenuResult (5);
    harness.state().setProperty (SERIAL, juce::String(), nullptr);
    panel().handleMenuResult (5);

    // The expected serial texts assume desktopWindows lists the windows in the order they opened.
    auto windows = desktopWindows<AboutUs>();
    ASSERT_EQ (windows.size(), 2);
    const char* serialTexts[] = { "Device Serial: VMZ-0042", "Device Serial: " };
    for (int i = 0; i < 2; ++i)
    {
        auto* window = windows[i];
        EXPECT_EQ (window->getName(), "About Us");
        EXPECT_TRUE (window->isVisible());
        auto* content = dynamic_cast<AboutUsContent*> (window->getContentComponent());
        ASSERT_NE (content, nullptr);
        EXPECT_EQ (content->getVersionText(), "Version: 2.0.0");
        EXPECT_EQ (content->getSerialText(), serialTexts[i]);
        EXPECT_EQ (content->getBounds().getWidth(), 300);
    }

    // For a look at the page: VELMORA_SNAPSHOT_DIR/about-snapshot.png.
    auto* first = windows[0]->getContentComponent();
    if (const auto* folder = std::getenv ("VELMORA_SNAPSHOT_DIR"))
    {
        juce::FileOutputStream out (juce::File (folder).getChildFile ("about-snapshot.png"));
        // Rewinding and truncating clears any older, longer file at that path before the PNG is
        // written.
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (
            first->createComponentSnapshot (first->getLocalBounds()), out);
    }

    // The link opens the maker's site, the one the update check also uses.
    auto* link = findButton (*first, "www.vorlund.com");
    ASSERT_NE (link, nullptr);
    EXPECT_EQ (link->getTooltip(), "www.vorlund.com");
    link->triggerClick();
    ASSERT_TRUE (VLW::Test::pumpUntil ([&] { return ! openedUrls.isEmpty(); }));
    EXPECT_EQ (openedUrls[0], "https://www.vorlund.com");

    auto* close = findButton (*first, "Close");
    ASSERT_NE (close, nullptr);
    // Close shuts only the first window; the second stays on the desktop.
    close->triggerClick();
    ASSERT_TRUE (VLW::Test::pumpUntil ([&] { return desktopWindows<AboutUs>().size() == 1; }));
    EXPECT_EQ (desktopWindows<AboutUs>()[0], windows[1]);

    // The title-bar close removes the window with no pumping needed.
    windows[1]->closeButtonPressed();
    EXPECT_TRUE (desktopWindows<AboutUs>().isEmpty());
}

namespace
{
// The main menu used as a user uses it: the editor in a window on a desktop with a window
// manager, the mouse and the keyboard moved through the X server.
struct MainMenuOnDesktopTest : public ::testing::Test
{
    // Waits until the editor is shown, since the pointer and the screen grabs act on the real
    // screen.
    void SetUp() override
    {
        harness.quietReconnect();
        harness.enableControls();
        harness.openEditorInWindow();
        ASSERT_TRUE (desktop.waitUntilShown (*harness.editor));
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        for (auto* alert : desktopWindows<juce::AlertWindow>())
            alert->exitModalState (0);
        // Waits for every alert to leave the desktop before the editor is closed.
        desktop.waitUntil ([] { return desktopWindows<juce::AlertWindow>().isEmpty(); });
        harness.closeEditor();
    }

    // Opens the main menu with a click on its button and clicks the item of this text, once the
    // menu shows on screen. Returns the menu's area on the screen; the pointer stays on the item.
    juce::Rectangle<int> chooseFromMainMenu (const juce::String& text)
    {
        auto* menuButton = harness.childNamed ("MenuButton");
        desktop.click (menuButton->getScreenBounds().getCentre());

        // The menu appears some time after the click, so the item is polled for until it is on
        // screen.
        juce::Component* item = nullptr;
        EXPECT_TRUE (desktop.waitUntil ([&] {
            item = findMenuItem (text);
            return item != nullptr && desktop.isShownOnScreen (*item);
        })) << text;
        // Callers treat the empty rectangle as failure.
        if (item == nullptr)
            return {};

        // The menu takes a click on an item it has highlighted under the pointer, and none in its
        // first quarter of a second.
        const auto menuArea = item->getTopLevelComponent()->getScreenBounds();
        desktop.moveMouse (item->getScreenBounds().getCentre());
        EXPECT_TRUE (desktop.waitUntil (
            [item] { return item->getAccessibilityHandler()->hasFocus (false); }));
        // 300 ms clears the quarter second in which the menu ignores clicks.
        VLW::Test::pumpFor (300);
        desktop.click (item->getScreenBounds().getCentre());
        return menuArea;
    }

    // A menu's item is found by the title it gives assistive technology: its text.
    static juce::Component* findMenuItem (const juce::String& text)
    {
        // Walks every top-level desktop window depth-first and returns the first component whose
        // accessibility title matches.
        auto& screen = juce::Desktop::getInstance();
        for (int i = 0; i < screen.getNumComponents(); ++i)
            if (auto* found = findDescendantTitled (*screen.getComponent (i), text))
                return found;
        return nullptr;
    }

    static juce::Component* findDescendantTitled (juce::Component& parent, const juce::String& text)
    {
        for (auto* child : parent.getChildren())
        {
            // A child is checked before its descendants, and the parent passed in is never checked
            // itself.
            if (auto* handler = child->getAccessibilityHandler())
                if (handler->getTitle() == text)
                    return child;
            if (auto* found = findDescendantTitled (*child, text))
                return found;
        }
        return nullptr;
    }

    // Whether the screen shows the panel, in this area of the screen, as a fresh paint of it does.
    bool screenShowsPanelAsPainted (juce::Rectangle<int> screenArea)
    {
        auto& editor = *harness.editor;
        // Clipped to the editor, then turned into editor coordinates for a snapshot at scale 1, so
        // its pixels line up with the screen grab of the same area.
        const auto area = screenArea.getIntersection (editor.getScreenBounds());
        const auto painted =
            editor.createComponentSnapshot (editor.getLocalArea (nullptr, area), true, 1.0f);
        // Tolerance: fewer differing pixels than the area is wide, so under 200 for a
        // 200-pixel-wide area.
        const auto shown = desktop.grab (area);
        // A pixel or two may differ where the pointer's shape is drawn.
        return VLW::Test::countDifferingPixels (painted, shown) < area.getWidth();
    }

    VLW::Test::TestDesktop& desktop = VLW::Test::TestDesktop::get();
    EditorHarness harness;
};
} // namespace

TEST_F (MainMenuOnDesktopTest, SetIpDialogTakesTypingAtOnceInPlaceOfTheAddressShown)
{
    chooseFromMainMenu ("Set IP Manually");
    juce::AlertWindow* dialog = nullptr;
    ASSERT_TRUE (desktop.waitUntil ([&] {
        dialog = desktopWindows<juce::AlertWindow>().getFirst();
        return dialog != nullptr && desktop.isShownOnScreen (*dialog);
    }));
    // The field opens holding the address in use; typing a 7 must replace it entirely, not add to
    // it.
    EXPECT_EQ (dialog->getTextEditorContents ("text"), "192.0.2.10");

    desktop.type ("7");
    EXPECT_TRUE (desktop.waitUntil ([&] { return dialog->getTextEditorContents ("text") == "7"; }))
        << "the field holds \"" << dialog->getTextEditorContents ("text") << "\"";

    // Escape cancels, so the address is unchanged.
    desktop.pressKey ("Escape");
    EXPECT_TRUE (desktop.waitUntil ([] { return desktopWindows<juce::AlertWindow>().isEmpty(); }));
    EXPECT_EQ (harness.state()[DEVICE_IP].toString(), "192.0.2.10");
}

// The rescan changes the panel at the moment the menu goes; the area the menu covered must be
// painted again all the same. Several rounds, since what left it unpainted was a race.
TEST_F (MainMenuOnDesktopTest, NothingOfTheMenuStaysOnThePanelAfterARescan)
{
    // Each round enables the controls, rescans through the real menu, waits for the address to
    // clear, then checks the menu's old area against a fresh paint; quietReconnect readies the
    // next round.
    for (int round = 1; round <= 12; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        harness.enableControls();
        const auto menuArea = chooseFromMainMenu ("Rescan Devices");
        ASSERT_FALSE (menuArea.isEmpty());
        ASSERT_TRUE (
            desktop.waitUntil ([this] { return harness.state()[DEVICE_IP].toString().isEmpty(); }));

        EXPECT_TRUE (desktop.waitUntil ([&] { return screenShowsPanelAsPainted (menuArea); }));
        harness.quietReconnect();
    }
}
