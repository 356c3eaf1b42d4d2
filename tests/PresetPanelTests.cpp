/*
 * Tests the preset bar of the editor through a test harness: its layout, the list of presets, Save
 * with its file dialog, Delete, and the "<" and ">" step buttons, with the message boxes each
 * failure shows. A fixture empties the preset folder before opening the editor with its controls
 * enabled, and closes every open message box after each test. Most tests pass a path to
 * saveFromChosenPath as the dialog would hand it back, or click a button and wait until the click
 * arrives; a few drive the real dialog. A last fixture shows the editor in a desktop window and
 * clicks and types through the desktop.
 */
#include "Identifiers.h"
#include "helpers/DamagedPresetFiles.h"
#include "helpers/EditorHarness.h"
#include "helpers/TestDesktop.h"
#include "helpers/Watchdog.h"

#include <gtest/gtest.h>

#include <map>

using namespace VLW;
using VLW::Test::damagedPresetFiles;
using VLW::Test::desktopWindows;
using VLW::Test::EditorHarness;
using VLW::Test::findButton;

namespace
{
// The first descendant of this type, depth first.
template <typename Type> Type* findDescendant (juce::Component& parent)
{
    // A child is tested before its own subtree is searched, so the first match in depth-first
    // order wins; nullptr when there is none.
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            return found;
        if (auto* found = findDescendant<Type> (*child))
            return found;
    }
    return nullptr;
}

struct PresetPanelTest : public ::testing::Test
{
    void SetUp() override
    {
        // The folder is emptied before the editor opens, so the list is built from an empty
        // folder.
        folder = presets().getPresetFolder();
        folder.deleteRecursively();
        folder.createDirectory();

        harness.quietReconnect();
        harness.openEditor();
        harness.enableControls();
    }

    // Closing any box left open keeps one test's message from counting in the next test's checks.
    void TearDown() override { closeMessages(); }

    // The manager owned by the editor's processor, so saves made here show in the bar after a
    // refresh.
    Service::PresetManager& presets() { return *harness.processor->presetManager; }
    Gui::PresetPanel& bar() { return *harness.presetBar(); }
    juce::String currentName() { return harness.state().getProperty ("presetName").toString(); }

    // Returns the first combo box among the bar's direct children; throwing ends the test with an
    // error where no null reference could be returned.
    juce::ComboBox& list()
    {
        for (auto* child : bar().getChildren())
            if (auto* box = dynamic_cast<juce::ComboBox*> (child))
                return *box;
        throw std::logic_error ("the bar holds no list");
    }

    juce::StringArray listEntries()
    {
        juce::StringArray entries;
        // Entries in the list's own order, which follows the listing at its last refresh.
        for (int i = 0; i < list().getNumItems(); ++i)
            entries.add (list().getItemText (i));
        return entries;
    }

    // Clicks a button of the bar the way the user does and waits for the click to arrive. A click
    // that waits on a damaged file, or reads it without end, ends the test process.
    void click (const juce::String& text)
    {
        auto* button = findButton (bar(), text);
        // A fatal failure here returns from this helper only; the test goes on but is already
        // marked failed.
        ASSERT_NE (button, nullptr) << text;
        const VLW::Test::Watchdog watchdog ("a click on \"" + text.toStdString() + "\"");
        bool clicked = false;
        // A handler that sets the flag shows when the click has been delivered, which the pumping
        // below waits for.
        button->onClick = [&clicked] { clicked = true; };
        button->triggerClick();
        ASSERT_TRUE (VLW::Test::pumpUntil ([&] { return clicked; })) << text;
        // Cleared before returning, because the handler refers to a local that is gone afterwards.
        button->onClick = nullptr;
    }

    void setKnob (const juce::String& id, float value)
    {
        auto* parameter = harness.processor->apvts.getParameter (id);
        // As in the manager tests, the value is given in the parameter's range and converted to
        // 0..1.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float knob (const juce::String& id)
    {
        return harness.processor->apvts.getRawParameterValue (id)->load();
    }

    // Presets A, B and C, each with its own Mix value; returns them in listing order.
    juce::StringArray saveThreePresets()
    {
        // Mix values 10, 20 and 30 for A, B and C, matching mixOf.
        const std::pair<const char*, float> presetsToSave[] = { { "A", 10.0f },
                                                                { "B", 20.0f },
                                                                { "C", 30.0f } };
        for (const auto& [name, mix] : presetsToSave)
        {
            setKnob ("6", mix);
            presets().savePreset (name);
        }
        // Saving through the manager leaves the list as it was, so it is refreshed before the
        // tests read it.
        bar().refreshPresetList();
        // The listing order is returned because tests must not assume one.
        return presets().getAllPresets();
    }

    // First letter only: "D" gives 10 × 4 = 40, the Mix saved for D in one test.
    float mixOf (const juce::String& name) { return 10.0f * (float) (name[0] - 'A' + 1); }

    // The presets in the folder but one, sorted, as a text that a failure prints.
    juce::String presetsInFolderBut (const juce::String& left = {})
    {
        // Removing an empty string removes nothing, so the default call gives every preset, e.g.
        // "A B C".
        auto names = presets().getAllPresets();
        names.removeString (left);
        // A case-sensitive sort makes the text independent of the folder's order.
        names.sort (false);
        return names.joinIntoString (" ");
    }

    static juce::Array<juce::AlertWindow*> messages()
    {
        // Every alert window on the desktop, so a box opened by any part of the editor counts.
        return desktopWindows<juce::AlertWindow>();
    }

    void closeMessages()
    {
        // Each box leaves its modal state with result 0, then the loop is pumped until the desktop
        // holds none.
        for (auto* alert : messages())
            alert->exitModalState (0);
        ASSERT_TRUE (VLW::Test::pumpUntil ([] { return messages().isEmpty(); }));
    }

    // Exactly one message box is open, with this title and text; it is closed afterwards.
    void expectOneMessage (const juce::String& title, const juce::String& text)
    {
        // Waits for the first box, then requires exactly one, so a second message for the same
        // event fails.
        ASSERT_TRUE (VLW::Test::pumpUntil ([] { return ! messages().isEmpty(); })) << title;
        const auto open = messages();
        EXPECT_EQ (open.size(), 1);
        EXPECT_EQ (open.getFirst()->getName(), title);
        // The framework keeps the text to itself; its description for screen readers is
        // "<title>. <text>".
        EXPECT_EQ (open.getFirst()->getDescription(), title + ". " + text);
        closeMessages();
    }

    // Opens the bar's save dialog, which starts in the preset folder, types the file name into it
    // and presses its Save button.
    void saveInTheDialogAs (const juce::String& fileName)
    {
        // The bar's Save button opens the dialog; the wait that follows ends once a dialog box is
        // on the desktop.
        findButton (bar(), "Save")->triggerClick();
        juce::FileChooserDialogBox* box = nullptr;
        ASSERT_TRUE (VLW::Test::pumpUntil ([&] {
            auto boxes = VLW::Test::desktopWindows<juce::FileChooserDialogBox>();
            box = boxes.isEmpty() ? nullptr : boxes.getFirst();
            return box != nullptr;
        }));

        auto* browser = findDescendant<juce::FileBrowserComponent> (*box);
        ASSERT_NE (browser, nullptr);
        // The browser must start at the preset folder.
        EXPECT_EQ (browser->getRoot(), folder);
        browser->setFileName (fileName);

        juce::Button* save = nullptr;
        // Searches the whole dialog and keeps the last text button labelled Save; the bar's own
        // Save button is not inside the dialog.
        std::function<void (juce::Component&)> findSave = [&] (juce::Component& parent) {
            for (auto* child : parent.getChildren())
            {
                if (auto* button = dynamic_cast<juce::TextButton*> (child);
                    button != nullptr && button->getButtonText() == "Save")
                    save = button;
                findSave (*child);
            }
        };
        findSave (*box);
        ASSERT_NE (save, nullptr);
        // The Save button is clicked only once it is enabled, since setting the name may not
        // enable it at once.
        ASSERT_TRUE (VLW::Test::pumpUntil ([&] { return save->isEnabled(); }));
        save->triggerClick();
    }

    EditorHarness harness;
    juce::File folder;
};
} // namespace

TEST_F (PresetPanelTest, LaysOutTheFiveControlsAcrossTheBar)
{
    // The bar sits at x 80, 1060 by 38. Its children keep an 8-pixel margin and 8-pixel gaps: Save
    // spans 8 to 210, "<" 218 to 315, the list 323 to 735, ">" 743 to 840 and Delete 848 to 1052,
    // leaving 8 up to the width 1060.
    EXPECT_EQ (bar().getBounds(), juce::Rectangle<int> (80, 0, 1060, 38));
    EXPECT_EQ (findButton (bar(), "Save")->getBounds(), juce::Rectangle<int> (8, 8, 202, 22));
    EXPECT_EQ (findButton (bar(), "<")->getBounds(), juce::Rectangle<int> (218, 8, 97, 22));
    EXPECT_EQ (list().getBounds(), juce::Rectangle<int> (323, 8, 412, 22));
    EXPECT_EQ (findButton (bar(), ">")->getBounds(), juce::Rectangle<int> (743, 8, 97, 22));
    EXPECT_EQ (findButton (bar(), "Delete")->getBounds(), juce::Rectangle<int> (848, 8, 204, 22));

    // Too small for the margins: nothing gets a negative size.
    bar().setSize (6, 6);
    for (auto* child : bar().getChildren())
        EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0);
}

TEST_F (PresetPanelTest, EmptyFolderShowsNoPresetSelectedAndStepsLoadNothing)
{
    // No entries, nothing selected, and the placeholder text shown.
    EXPECT_EQ (list().getNumItems(), 0);
    EXPECT_EQ (list().getSelectedId(), 0);
    EXPECT_EQ (list().getTextWhenNothingSelected(), "No Preset Selected");

    // Mix is set so its unchanged value shows that neither step loaded anything; neither raises a
    // message.
    setKnob ("6", 77.0f);
    click ("<");
    click (">");
    EXPECT_EQ (list().getSelectedId(), 0);
    EXPECT_EQ (currentName(), "");
    EXPECT_FLOAT_EQ (knob ("6"), 77.0f);
    EXPECT_TRUE (messages().isEmpty());
}

TEST_F (PresetPanelTest, SaveDialogNameIsStoredAsPresetInThePresetFolder)
{
    const auto elsewhere = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // A bare name, a name with the extension, a full path inside the folder, a path elsewhere with
    // another extension, and a path in a directory that does not exist.
    const juce::String chosenPaths[] = { "Hall", "Hall.fxb",
                                         folder.getChildFile ("Hall.fxb").getFullPathName(),
                                         elsewhere.getChildFile ("Hall.txt").getFullPathName(),
                                         "/some/where/Hall.txt" };

    for (const auto& path : chosenPaths)
    {
        SCOPED_TRACE (path);
        // Each round starts with no Hall file, no current name and a refreshed list.
        folder.getChildFile ("Hall.fxb").deleteFile();
        presets().loadPreset ({});
        harness.state().setProperty ("presetName", juce::String(), nullptr);
        bar().refreshPresetList();

        // Only the file name of the chosen path counts: its directory and extension are dropped
        // and the preset goes into the folder as Hall.fxb.
        bar().saveFromChosenPath (path);

        EXPECT_TRUE (folder.getChildFile ("Hall.fxb").existsAsFile());
        // Exactly one file, so nothing was written under the chosen extension either.
        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1);
        EXPECT_FALSE (elsewhere.getChildFile ("Hall.txt").exists());
        // The new preset is listed, shown and current, without any message.
        EXPECT_EQ (listEntries(), juce::StringArray ("Hall"));
        EXPECT_EQ (list().getText(), "Hall");
        EXPECT_EQ (currentName(), "Hall");
        EXPECT_TRUE (messages().isEmpty());
    }
}

TEST_F (PresetPanelTest, PresetNameIsTheFileNameUpToItsLastDot)
{
    // Inner dots stay, a name of only ".fxb" stays whole, dots in directories are ignored, a
    // backslash path gives its file name, and an empty path gives an empty name.
    const std::pair<const char*, const char*> cases[] = {
        { "/x/Hall 2.fxb", "Hall 2" }, { "/x/a.b.fxb", "a.b" },       { "/x/.fxb", ".fxb" },
        { "/x.y/Hall", "Hall" },       { "C:\\x\\Hall.fxb", "Hall" }, { "", "" },
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ (Gui::PresetPanel::presetNameFromPath (path), name) << path;
}

TEST_F (PresetPanelTest, NameThatWouldLeaveTheFolderSavesNothing)
{
    // "/a/...fxb" names the preset "..", which would be the folder's parent.
    bar().saveFromChosenPath ("/a/...fxb");
    EXPECT_TRUE (folder.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());
    // Nothing appeared beside the folder either, where ".." would have put it.
    EXPECT_TRUE (folder.getParentDirectory()
                     .findChildFiles (juce::File::findFiles, false, "*.fxb")
                     .isEmpty());
    expectOneMessage ("Preset Not Saved", "The preset \"..\" could not be saved.");
}

TEST_F (PresetPanelTest, CancelledDialogWritesNothingAndRefreshesTheList)
{
    // A preset saved by another instance shows after the dialog closes.
    presets().savePreset ("Other");
    harness.state().setProperty ("presetName", juce::String(), nullptr);
    EXPECT_EQ (list().getNumItems(), 0);

    // An empty path is what a cancelled dialog gives.
    bar().saveFromChosenPath ({});

    // Still only the other file, but the list now shows it, with nothing selected since no name is
    // current.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 1);
    EXPECT_EQ (listEntries(), juce::StringArray ("Other"));
    EXPECT_EQ (list().getSelectedId(), 0);
}

// A name of only spaces would list as a blank entry; a chosen path that names no file at all is
// refused the same way. Only a cancelled dialog, which gives no path, stays silent.
TEST_F (PresetPanelTest, ChosenPathWithoutANameSavesNothingAndAsksForOne)
{
    // Spaces before the extension, spaces without one, a space and a tab, and a path ending in a
    // separator.
    for (const auto* path : { "/some/where/   .fxb", "/some/where/   ", " \t.fxb", "/some/where/" })
    {
        SCOPED_TRACE (juce::String ("\"") + path + "\"");
        bar().saveFromChosenPath (path);

        // No file, no entry, no name, and exactly the one message asking for a name.
        EXPECT_TRUE (folder.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());
        EXPECT_TRUE (listEntries().isEmpty());
        EXPECT_EQ (currentName(), "");
        expectOneMessage ("Preset Not Saved", "Please enter a name that is not only spaces.");
    }
}

TEST_F (PresetPanelTest, SavingUnderAnExistingNameReplacesTheFile)
{
    setKnob ("6", 40.0f);
    bar().saveFromChosenPath ("Hall");
    setKnob ("6", 200.0f);
    // The second save, given with the extension, replaces the first under the same name.
    bar().saveFromChosenPath ("Hall.fxb");

    EXPECT_EQ (listEntries(), juce::StringArray ("Hall"));
    // With Mix zeroed, loading Hall gives 200, the later value.
    setKnob ("6", 0.0f);
    presets().loadPreset ("Hall");
    EXPECT_FLOAT_EQ (knob ("6"), 200.0f);
}

TEST_F (PresetPanelTest, DeleteRemovesTheCurrentPresetAndClearsTheSelection)
{
    // Two presets, with Hall made current by a load and shown after a refresh.
    bar().saveFromChosenPath ("Hall");
    bar().saveFromChosenPath ("Room");
    presets().loadPreset ("Hall");
    bar().refreshPresetList();
    ASSERT_EQ (list().getText(), "Hall");

    // Delete removes only the shown current preset, clears the name and leaves nothing selected.
    click ("Delete");
    EXPECT_FALSE (folder.getChildFile ("Hall.fxb").exists());
    EXPECT_TRUE (folder.getChildFile ("Room.fxb").existsAsFile());
    EXPECT_EQ (currentName(), "");
    EXPECT_EQ (listEntries(), juce::StringArray ("Room"));
    EXPECT_EQ (list().getSelectedId(), 0);

    // With nothing current, Delete deletes nothing.
    click ("Delete");
    EXPECT_TRUE (folder.getChildFile ("Room.fxb").existsAsFile());
}

TEST_F (PresetPanelTest, StepButtonsWrapAroundAndLoadThePreset)
{
    const auto order = saveThreePresets();
    ASSERT_EQ (order.size(), 3);
    // First and last in listing order.
    const auto first = order[0];
    const auto last = order[2];

    struct Step
    {
        juce::String current;
        const char* button;
        juce::String expected;
    };
    // Wraps at both ends, an empty name going to the first or the last, a step from the first, and
    // an unlisted name going to the first on ">".
    const Step steps[] = {
        { last, ">", first }, { first, "<", last },     { {}, ">", first },
        { {}, "<", last },    { first, ">", order[1] }, { "Gone", ">", first },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE ("\"" + step.current + "\" " + step.button);
        harness.state().setProperty ("presetName", step.current, nullptr);
        // Mix is zeroed before each click so its value afterwards shows which preset loaded.
        setKnob ("6", 0.0f);

        click (step.button);

        // List text, current name and Mix must all name the same preset.
        EXPECT_EQ (list().getText(), step.expected);
        EXPECT_EQ (currentName(), step.expected);
        EXPECT_FLOAT_EQ (knob ("6"), mixOf (step.expected));
    }
}

TEST_F (PresetPanelTest, ChoosingAnEntryLoadsItAndKeepsItSelected)
{
    const auto order = saveThreePresets();
    setKnob ("6", 0.0f);

    const int index = order.indexOf ("B");
    // Synchronous notification, so the load has happened when the call returns.
    list().setSelectedItemIndex (index, juce::sendNotificationSync);

    EXPECT_EQ (currentName(), "B");
    EXPECT_FLOAT_EQ (knob ("6"), 20.0f);
    EXPECT_EQ (list().getSelectedItemIndex(), index);
    EXPECT_EQ (list().getNumItems(), 3);
    // The unit address the harness set stays in use after the load.
    EXPECT_EQ (harness.state()[DEVICE_IP].toString(), "192.0.2.10") << "the unit stays in use";
    EXPECT_TRUE (messages().isEmpty());
}

// A damaged file is never shown as the current preset: the list goes back to the preset in
// effect (none when its name is empty or not listed) and one message names the file.
TEST_F (PresetPanelTest, ChoosingADamagedPresetKeepsThePresetInEffectAndNamesTheFile)
{
    saveThreePresets();
    const auto damaged = damagedPresetFiles (folder.getChildFile ("A.fxb"));
    // Pairs of the name in effect and the entry expected on show: a listed name shows itself, an
    // empty or unlisted one shows nothing.
    const std::pair<juce::String, juce::String> inEffectAndShown[] = { { "B", "B" },
                                                                       { "", "" },
                                                                       { "Gone", "" } };

    for (const auto& [inEffect, shown] : inEffectAndShown)
    {
        for (const auto& file : damaged)
        {
            SCOPED_TRACE (file.name + " chosen with \"" + inEffect + "\" in effect");
            const auto written = file.writeInto (folder);
            harness.state().setProperty ("presetName", inEffect, nullptr);
            setKnob ("6", 5.0f);
            // Refreshed so the damaged file is listed and the list shows the preset in effect.
            bar().refreshPresetList();

            {
                // Scoped to the selection alone, so the checks after it run without it.
                const VLW::Test::Watchdog watchdog ("choosing a damaged preset");
                list().setSelectedItemIndex (listEntries().indexOf (file.name),
                                             juce::sendNotificationSync);
            }

            EXPECT_EQ (list().getText(), shown);
            // The selected index agrees with the text: when nothing is shown both sides are -1,
            // since no entry is empty.
            EXPECT_EQ (list().getSelectedItemIndex(), listEntries().indexOf (shown));
            EXPECT_EQ (currentName(), inEffect);
            EXPECT_FLOAT_EQ (knob ("6"), 5.0f);
            // One message naming the file with its extension.
            expectOneMessage ("Preset Not Loaded",
                              "The preset file \"" + file.name + ".fxb\" could not be read.");
            written.deleteFile();
        }
    }
}

// "<" and ">" reach the next readable preset past a damaged one, round the ends of the list,
// without a word.
TEST_F (PresetPanelTest, StepButtonsPassOverADamagedPreset)
{
    saveThreePresets();
    for (const auto& file : damagedPresetFiles (folder.getChildFile ("A.fxb")))
    {
        SCOPED_TRACE (file.name);
        const auto written = file.writeInto (folder);
        // Refreshed so the damaged file is listed among the three readable ones.
        bar().refreshPresetList();
        auto readable = listEntries();
        readable.removeString (file.name);
        ASSERT_EQ (readable.size(), 3);

        for (int i = 0; i < readable.size(); ++i)
        {
            for (const int step : { -1, 1 })
            {
                // The neighbour with wrap-around: for i = 2 and step +1, (2 + 1 + 3) % 3 = 0, the
                // first readable entry.
                const auto expected = readable[(i + step + readable.size()) % readable.size()];
                SCOPED_TRACE (readable[i] + (step > 0 ? " >" : " <"));
                harness.state().setProperty ("presetName", readable[i], nullptr);
                setKnob ("6", 0.0f);

                click (step > 0 ? ">" : "<");

                EXPECT_EQ (list().getText(), expected);
                EXPECT_EQ (currentName(), expected);
                EXPECT_FLOAT_EQ (knob ("6"), mixOf (expected));
                // Passing over a damaged file shows no message.
                EXPECT_TRUE (messages().isEmpty());
            }
        }
        written.deleteFile();
    }
}

TEST_F (PresetPanelTest, StepWithNoReadablePresetKeepsThePresetInEffectAndSaysSo)
{
    // Mix 40 is saved in A before every damaged file is written.
    setKnob ("6", 40.0f);
    presets().savePreset ("A");
    for (const auto& file : damagedPresetFiles (folder.getChildFile ("A.fxb")))
        file.writeInto (folder);
    // The preset in effect has been damaged since it was loaded.
    folder.getChildFile ("A.fxb").replaceWithText ("<VMZ presetName=\"A\"><PARAM id=\"6\"");
    bar().refreshPresetList();

    // Both directions in turn; each keeps A shown and current with Mix at 40, and shows one
    // message.
    for (const auto* button : { ">", "<" })
    {
        SCOPED_TRACE (button);
        click (button);

        EXPECT_EQ (list().getText(), "A");
        EXPECT_EQ (currentName(), "A");
        EXPECT_FLOAT_EQ (knob ("6"), 40.0f);
        expectOneMessage ("Preset Not Loaded", "No preset in the preset folder could be read.");
    }
}

// Another instance changes the folder while the list stays as it was at its last refresh: after
// a step the list shows the preset in effect, and Delete then removes that preset and no other.
// Every start and direction is stepped, so some step lands past the change whatever order the
// folder lists its files in.
TEST_F (PresetPanelTest, StepAfterTheFolderChangedShowsThePresetInEffectWhichDeleteRemoves)
{
    // A, B and C as saved, in listing order.
    const auto saved = saveThreePresets();
    // D with Mix 40 is saved once so its bytes can be copied; it is absent from the folder when a
    // round starts.
    setKnob ("6", mixOf ("D"));
    presets().savePreset ("D");
    // The bytes of each preset, so every round rebuilds the folder from identical files.
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto* name : { "A", "B", "C", "D" })
        folder.getChildFile (juce::String (name) + ".fxb").loadFileAsData (files[name]);

    const auto writePreset = [&] (const juce::String& name) {
        folder.getChildFile (name + ".fxb")
            .replaceWithData (files[name].getData(), files[name].getSize());
    };
    // Deletes the first entry of the list as last refreshed, skipping the damaged file G when it
    // lists first, so a readable preset disappears.
    const auto deleteFirstListed = [this] {
        folder.getChildFile (listEntries()[listEntries()[0] == "G" ? 1 : 0] + ".fxb").deleteFile();
    };
    struct Case
    {
        const char* change;
        bool damagedListed;
        std::function<void()> makeChange;
    };
    const Case cases[] = {
        { "first listed preset deleted", false, deleteFirstListed },
        { "preset added", false, [&] { writePreset ("D"); } },
        { "damaged file listed, first listed preset deleted", true, deleteFirstListed },
    };

    for (const auto& c : cases)
    {
        for (const auto& start : saved)
        {
            for (const auto* button : { "<", ">" })
            {
                SCOPED_TRACE (juce::String (c.change) + ", \"" + start + "\" " + button);
                // The folder is rebuilt with A, B and C only, plus G when the case lists a damaged
                // file.
                folder.deleteRecursively();
                folder.createDirectory();
                for (const auto& name : saved)
                    writePreset (name);
                if (c.damagedListed)
                    folder.getChildFile ("G.fxb").replaceWithText ("<VMZ><PARAM id=\"6\"");
                harness.state().setProperty ("presetName", start, nullptr);
                // The list reflects the folder before the change, which comes after the refresh.
                bar().refreshPresetList();
                c.makeChange();
                setKnob ("6", 0.0f);

                click (button);

                // Whatever preset the step reached, the list shows it, its file exists and Mix
                // matches its name.
                const auto inEffect = currentName();
                EXPECT_EQ (list().getText(), inEffect);
                ASSERT_TRUE (folder.getChildFile (inEffect + ".fxb").existsAsFile()) << inEffect;
                EXPECT_FLOAT_EQ (knob ("6"), mixOf (inEffect));
                EXPECT_TRUE (messages().isEmpty());

                // Delete must remove the shown preset and only it: the others left before the
                // click equal all the presets after it.
                const auto othersLeft = presetsInFolderBut (list().getText());
                click ("Delete");
                EXPECT_EQ (presetsInFolderBut(), othersLeft);
            }
        }
    }
}

// The preset in effect can differ from the one shown, as after a host restored its state: Delete
// then removes neither.
TEST_F (PresetPanelTest, DeleteRemovesNothingWhenTheListDoesNotShowThePresetInEffect)
{
    saveThreePresets();
    // Shown as "A" or as nothing, while the preset in effect is then set to B without a refresh.
    for (const juce::String shown : { "A", "" })
    {
        SCOPED_TRACE ("\"" + shown + "\" shown");
        harness.state().setProperty ("presetName", shown, nullptr);
        bar().refreshPresetList();
        ASSERT_EQ (list().getText(), shown);
        harness.state().setProperty ("presetName", "B", nullptr);

        click ("Delete");

        // All three files remain, B stays current, and the list then shows B.
        EXPECT_EQ (presetsInFolderBut(), "A B C");
        EXPECT_EQ (currentName(), "B");
        EXPECT_EQ (list().getText(), "B");
    }
}

// A name the file system refuses (too long): one message, and no file, temporary or not.
TEST_F (PresetPanelTest, SaveThatFailsSaysSoOnceAndLeavesNoFile)
{
    // 300 characters, longer than common file systems allow for a single name.
    const auto name = juce::String::repeatedString ("x", 300);

    bar().saveFromChosenPath ("/some/where/" + name + ".fxb");

    EXPECT_TRUE (folder.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());
    // Nothing selected, and one message naming the preset.
    EXPECT_EQ (list().getSelectedId(), 0);
    expectOneMessage ("Preset Not Saved", "The preset \"" + name + "\" could not be saved.");
}

TEST_F (PresetPanelTest, NameTypedInTheSaveDialogBecomesThePreset)
{
    // ASSERT_NO_FATAL_FAILURE stops the test when an assertion inside the helper failed, which the
    // helper's own return does not do.
    ASSERT_NO_FATAL_FAILURE (saveInTheDialogAs ("Plate.txt"));

    // The save completes after the dialog closes, so the list is waited for; the typed extension
    // is dropped.
    ASSERT_TRUE (VLW::Test::pumpUntil ([&] { return list().getText() == "Plate"; }));
    EXPECT_TRUE (folder.getChildFile ("Plate.fxb").existsAsFile());
}

// A name of only spaces would list as a blank entry.
TEST_F (PresetPanelTest, NameOfOnlySpacesTypedInTheSaveDialogSavesNothingAndAsksForAName)
{
    ASSERT_NO_FATAL_FAILURE (saveInTheDialogAs ("   "));

    expectOneMessage ("Preset Not Saved", "Please enter a name that is not only spaces.");
    EXPECT_TRUE (folder.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());
    EXPECT_TRUE (listEntries().isEmpty());
}

TEST_F (PresetPanelTest, SaveOpensTheDialogWhichClosesWithTheBar)
{
    // The dialog is recognised by this title.
    const juce::String title ("Please enter the name of the preset to save");
    auto dialogOpen = [&] {
        for (auto* box : VLW::Test::desktopWindows<juce::FileChooserDialogBox>())
            if (box->getName() == title)
                return true;
        return false;
    };

    findButton (bar(), "Save")->triggerClick();
    ASSERT_TRUE (VLW::Test::pumpUntil (dialogOpen));

    // Closing the editor with the dialog open takes the dialog with it and saves nothing.
    harness.editor.reset();
    // The loop runs 200 ms so any deferred closing or saving has time to happen before the checks.
    VLW::Test::pumpFor (200);
    EXPECT_FALSE (dialogOpen());
    EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, false).isEmpty());
}

namespace
{
// The bar used as a user uses it: the editor in a window on a desktop with a window manager, the
// mouse and the keyboard moved through the X server.
struct PresetPanelOnDesktopTest : public ::testing::Test
{
    void SetUp() override
    {
        // The folder comes from the processor's manager and is emptied before the window opens.
        folder = harness.processor->presetManager->getPresetFolder();
        folder.deleteRecursively();
        folder.createDirectory();

        harness.quietReconnect();
        harness.enableControls();
        harness.openEditorInWindow();
        // The test goes on only once the editor's window is shown on the desktop.
        ASSERT_TRUE (desktop.waitUntilShown (*harness.editor));
    }

    void TearDown() override { harness.closeEditor(); }

    // The centre in screen coordinates, where the desktop's clicks land.
    juce::Point<int> centreOf (juce::Component& component)
    {
        return component.getScreenBounds().getCentre();
    }

    // The desktop is shared and reached through get(), not made per test.
    VLW::Test::TestDesktop& desktop = VLW::Test::TestDesktop::get();
    EditorHarness harness;
    juce::File folder;
};
} // namespace

TEST_F (PresetPanelOnDesktopTest, SaveDialogTakesTheTypedNameAtOnce)
{
    desktop.click (centreOf (*findButton (*harness.presetBar(), "Save")));
    juce::FileChooserDialogBox* box = nullptr;
    ASSERT_TRUE (desktop.waitUntil ([&] {
        // getFirst gives null while no dialog exists; the wait also needs the dialog actually
        // shown on screen before typing.
        box = VLW::Test::desktopWindows<juce::FileChooserDialogBox>().getFirst();
        return box != nullptr && desktop.isShownOnScreen (*box);
    }));
    // The name field is the text editor inside the dialog's file browser.
    auto* nameField =
        findDescendant<juce::TextEditor> (*findDescendant<juce::FileBrowserComponent> (*box));
    ASSERT_NE (nameField, nullptr);

    // Typed straight after the dialog appears, without a click in the field first, so the field
    // must already hold the keyboard focus.
    desktop.type ("Hall");
    EXPECT_TRUE (desktop.waitUntil ([&] { return nameField->getText() == "Hall"; }))
        << "the name field holds \"" << nameField->getText() << "\"";

    // Return in the name field saves the preset as Hall.fxb in the folder.
    desktop.pressKey ("Return");
    EXPECT_TRUE (
        desktop.waitUntil ([&] { return folder.getChildFile ("Hall.fxb").existsAsFile(); }));
}
