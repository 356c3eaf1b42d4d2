/*
 * Tests the preset manager of the plug-in processor: saving the state tree as .fxb files in the
 * preset folder, loading them back while the running unit address, unit list, link properties and
 * override flags stay as they are, listing, deleting, and stepping through the listing with
 * wrap-around. Each test gets a new processor and an emptied preset folder from the fixture. Its
 * helpers set and read parameters by id in their own units, snapshot the state tree, and bound the
 * time and memory of a step that meets damaged files. Tests that put files beside the folder
 * remove them, because later tests in the same process look there. A second fixture repeats a save
 * and a load with a comma locale made global first.
 */
#include "Identifiers.h"
#include "processor/PluginProcessor.h"
#include "helpers/CommaLocale.h"
#include "helpers/DamagedPresetFiles.h"
#include "helpers/ResidentMemory.h"
#include "helpers/TestEnvironment.h"
#include "helpers/Watchdog.h"

#include "helpers/UnitListEntry.h"

#include <gtest/gtest.h>

namespace
{
using VLW::PluginProcessor;

using VLW::Test::damagedPresetFiles;
using VLW::Test::unitEntry;

class PresetManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The processor is made first because the folder path is read from its preset manager on
        // the next line.
        processor = std::make_unique<PluginProcessor>();
        folder = presets().getPresetFolder();

        // Every test starts with an empty preset folder, also when several share one process.
        folder.deleteRecursively();
        // Recreated right after the delete so the folder exists but is empty; the first test
        // checks that it is a directory, and the listing tests count every entry in it.
        folder.createDirectory();
    }

    // Valid only after SetUp has made the processor; every call acts on this test's own instance.
    Service::PresetManager& presets() { return *processor->presetManager; }
    // A reference to the live tree, so properties set through it are the running state the manager
    // saves from and loads into.
    juce::ValueTree& state() { return processor->apvts.state; }
    // Looked up anew on each call, so after a test swaps in another list node it returns the one
    // the state holds then.
    juce::ValueTree unitList() { return state().getChildWithName (VLW::DEVICE_IP_LIST); }
    // An absent property reads as an empty string, which is how "no current preset" shows in these
    // tests.
    juce::String presetName() { return state().getProperty ("presetName").toString(); }
    juce::File presetFile (const juce::String& fileName) { return folder.getChildFile (fileName); }

    // Takes the value in the parameter's own range and converts it to the 0..1 form that
    // setValueNotifyingHost expects, so setKnob ("2", 100.0f) stores 100 in real units, as the
    // PARAM value in a saved file shows.
    void setKnob (const juce::String& id, float value)
    {
        auto* parameter = processor->apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float knob (const juce::String& id)
    {
        // Reads the atomic raw value in real units, the counterpart of setKnob, so a test compares
        // directly with the number it set or saved.
        return processor->apvts.getRawParameterValue (id)->load();
    }

    // Compared as text before and after a call to prove that no property or child of the tree
    // changed.
    juce::String stateText() { return state().toXmlString(); }

    // The state tree (with "presetName") and every parameter's value, which the tree only
    // catches up with later.
    juce::String everything()
    {
        auto text = stateText();
        // getValue gives the normalised value, which moves as soon as a parameter is set, so a
        // load that touched only a parameter still changes this text.
        for (auto* parameter : processor->getParameters())
            text << "\n" << parameter->getName (64) << " = " << parameter->getValue();
        return text;
    }

    // Presets A, B and C, each with its own Mix value.
    void saveThreePresets()
    {
        // Mix ("6") is set before each save, so A holds 10, B 20 and C 30, and a later Mix reading
        // tells which preset was loaded.
        for (const auto* name : { "A", "B", "C" })
        {
            setKnob ("6", mixOf (name));
            presets().savePreset (name);
        }
    }

    // Takes only the first character: "A" gives 10 × (0 + 1) = 10 and "C" gives 10 × 3 = 30,
    // matching what saveThreePresets stored.
    static float mixOf (const juce::String& name) { return 10.0f * (float) (name[0] - 'A' + 1); }

    // Runs a load or a step that meets damaged files, which must neither keep it waiting nor grow
    // the process: a pipe without a writer or an endless device would, if read.
    template <typename Step> auto withinBounds (const juce::String& what, Step step)
    {
        const VLW::Test::Watchdog watchdog (what.toStdString());
        const auto residentBefore = VLW::Test::residentKilobytes();
        const auto start = juce::Time::getMillisecondCounterHiRes();

        const auto result = step();

        // Elapsed time comes from the high-resolution millisecond counter; the step must finish in
        // under 500 ms.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 500.0);
        // Growth in resident memory must stay below 16 * 1024 KB, so a read that follows an
        // endless source fails here even if it returns.
        EXPECT_LT (VLW::Test::residentKilobytes() - residentBefore, 16 * 1024);
        // Returns the step's own result so callers can still check what the load or step reported.
        return result;
    }

    std::unique_ptr<PluginProcessor> processor;
    juce::File folder;
};

// The folder lies under the test environment's home at a fixed path inside Documents, and SetUp
// leaves it a directory.
TEST_F (PresetManagerTest, FolderIsTheSharedDocumentsFolderAndIsCreated)
{
    const auto expected = juce::File (juce::String (VLW::Test::TestEnvironment::home()))
                              .getChildFile ("Documents/Vorlundwerk/Velmora");
    EXPECT_EQ (folder, expected);
    EXPECT_TRUE (folder.isDirectory());
}

TEST_F (PresetManagerTest, SavedFileIsTheStateWithoutUnitAddressAndUnitList)
{
    // A unit address, a one-entry unit list and a serial are set so the file can show which of
    // them a save drops.
    state().setProperty (VLW::DEVICE_IP, "192.0.2.10", nullptr);
    unitList().appendChild (unitEntry ("192.0.2.10", "S-1"), nullptr);
    state().setProperty (VLW::SERIAL, "S-1", nullptr);
    setKnob ("2", 100.0f);

    presets().savePreset ("A");

    const auto text = presetFile ("A.fxb").loadFileAsString();
    // The file starts with an XML declaration followed by CRLF, and its root has the state tree's
    // type VMZ, with the save name as presetName.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("VMZ"));
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "A");
    // The address attribute and the list child are left out of the file, while SERIAL, also a link
    // property, is written.
    EXPECT_FALSE (xml->hasAttribute ("DEVICE_IP"));
    EXPECT_EQ (xml->getChildByName ("DEVICE_IP_LIST"), nullptr);
    EXPECT_EQ (xml->getStringAttribute ("SERIAL"), "S-1");

    // Parameters are written as PARAM children keyed by id, each holding its value in real units:
    // 100, not its normalised position.
    const auto* param = xml->getChildByAttribute ("id", "2");
    ASSERT_NE (param, nullptr);
    EXPECT_TRUE (param->hasTagName ("PARAM"));
    EXPECT_DOUBLE_EQ (param->getDoubleAttribute ("value"), 100.0);

    // The running state keeps both.
    EXPECT_EQ (state()[VLW::DEVICE_IP].toString(), "192.0.2.10");
    EXPECT_EQ (unitList().getNumChildren(), 1);
    EXPECT_EQ (presets().getCurrentPreset(), "A");
}

TEST_F (PresetManagerTest, LoadTakesTheFileButKeepsRunningUnitAndUnitList)
{
    // A preset with parameter 2 at 100, CONNECTION true and brightness 0.25 is saved; each of
    // these is then changed before the load.
    setKnob ("2", 100.0f);
    state().setProperty (VLW::CONNECTION, true, nullptr);
    state().setProperty ("BRIGHTNESS_SCREEN_LED", 0.25, nullptr);
    presets().savePreset ("A");

    setKnob ("2", 5.0f);
    state().setProperty (VLW::CONNECTION, false, nullptr);
    state().setProperty ("BRIGHTNESS_SCREEN_LED", 0.75, nullptr);
    state().setProperty (VLW::DEVICE_IP, "192.0.2.20", nullptr);
    unitList().appendChild (unitEntry ("192.0.2.20", "S-2"), nullptr);
    // Setting a new unit address just above cleared the current name, as
    // AChangeOfTheUnitAddressClearsThePresetName shows.
    EXPECT_EQ (presetName(), "");

    EXPECT_TRUE (presets().loadPreset ("A"));

    // Parameter and brightness come from the file, CONNECTION keeps its running false, and address
    // and list stay as they were.
    EXPECT_FLOAT_EQ (knob ("2"), 100.0f);
    EXPECT_DOUBLE_EQ ((double) state()["BRIGHTNESS_SCREEN_LED"], 0.25);
    EXPECT_FALSE ((bool) state()[VLW::CONNECTION]);
    EXPECT_EQ (state()[VLW::DEVICE_IP].toString(), "192.0.2.20");
    ASSERT_EQ (unitList().getNumChildren(), 1);
    EXPECT_EQ (unitList().getChild (0)[VLW::SERIAL].toString(), "S-2");
    EXPECT_EQ (presetName(), "A");
    EXPECT_EQ (presets().getCurrentPreset(), "A");
}

// The link's run-time properties describe this instance's link now, not the one at saving time:
// each keeps its running value, or stays absent, whatever the file holds.
TEST_F (PresetManagerTest, LoadKeepsTheLinksRunTimePropertiesWhateverTheFileHolds)
{
    // Fifteen link properties, each checked in both running forms: holding a value and absent.
    const juce::Identifier kept[] = {
        VLW::CONNECTION,
        VLW::DEVICE_FINDER_SEARCHING,
        VLW::PLUGIN_INIT,
        VLW::DEVICE_PORT,
        VLW::HTTP_PORT,
        VLW::SERIAL,
        VLW::SERVER,
        VLW::UDP_CONNECTED,
        VLW::UDP_CONNECTION_REASON,
        VLW::UDP_JSON_DATA_KNOBS,
        VLW::UDP_JSON_DATA_COMP,
        VLW::SLAVE_CONNECTED_IP,
        VLW::SLAVE_INDEX,
        VLW::DEVICE_NAME,
        VLW::APPDATA_PATH,
    };

    // Each is saved with a text naming it, so a value leaking in from the file shows which
    // property it came from.
    for (const auto& property : kept)
        state().setProperty (property, "saved " + property.toString(), nullptr);
    presets().savePreset ("A");

    // Even indices get a running value and odd ones are removed, so the list covers both cases.
    for (size_t i = 0; i < std::size (kept); ++i)
    {
        // Every other one is absent from the running state.
        if (i % 2 == 0)
            state().setProperty (kept[i], "running " + kept[i].toString(), nullptr);
        else
            state().removeProperty (kept[i], nullptr);
    }

    presets().loadPreset ("A");

    for (size_t i = 0; i < std::size (kept); ++i)
    {
        // The trace names the property when a check inside the loop fails.
        SCOPED_TRACE (kept[i].toString());
        if (i % 2 == 0)
            EXPECT_EQ (state()[kept[i]].toString(), "running " + kept[i].toString());
        else
            EXPECT_FALSE (state().hasProperty (kept[i]));
    }
    // The file still sets the name even though none of these properties came from it.
    EXPECT_EQ (presetName(), "A");
}

// Whether the unit overrides a control is the unit's word now: each control's flag stays as the
// running state holds it (set, clear or absent), whatever the file holds. A file saved before any
// report holds no flags at all and loads as before.
TEST_F (PresetManagerTest, LoadKeepsTheUnitsOverrideFlagsWhateverTheFileHolds)
{
    // A void var stands for "no flag node", the third state beside true and false.
    const juce::var absent;
    struct Case
    {
        const char* control;
        juce::var saved, running;
    };

    // The five cases cover the changes between set, clear and absent that the load must leave
    // alone.
    const Case cases[] = {
        { "1", true, false },   // the unit overrode it when saved, no longer
        { "2", true, absent },  // nor has it any flag now
        { "3", absent, true },  // no flag when saved, overridden now
        { "4", false, true },   // not overridden when saved, now it is
        { "5", absent, absent } // never any flag
    };

    // Finds the parameter node by its id, removes any MANUAL_OVERRIDE child it has and appends a
    // new one only for a non-void flag, so a node never carries two flags.
    const auto setFlag = [this] (const juce::String& control, const juce::var& flag) {
        auto node = state().getChildWithProperty ("id", control);
        node.removeChild (node.getChildWithName (VLW::MANUAL_OVERRIDE), nullptr);
        if (! flag.isVoid())
            node.appendChild (juce::ValueTree (VLW::MANUAL_OVERRIDE)
                                  .setProperty (VLW::MANUAL_OVERRIDE, flag, nullptr),
                              nullptr);
    };

    // Knobs at 30 and no flags yet: this preset has the form of a file written before the unit
    // ever reported an override.
    for (const auto& c : cases)
        setKnob (c.control, 30.0f);
    presets().savePreset ("Before any report");
    // Guards the premise: if a flag tag were already in this file, the test could not tell such
    // files from the later ones.
    ASSERT_FALSE (presetFile ("Before any report.fxb")
                      .loadFileAsString()
                      .contains ("<" + VLW::MANUAL_OVERRIDE.toString()));

    // The saved flags and Mix 40 go into the preset "Flags".
    for (const auto& c : cases)
    {
        setFlag (c.control, c.saved);
        setKnob (c.control, 40.0f);
    }
    presets().savePreset ("Flags");

    // Both presets are loaded in turn, each time after setting the running flags and putting every
    // knob at 10 so the load's effect shows.
    for (const auto* preset : { "Flags", "Before any report" })
    {
        SCOPED_TRACE (preset);
        for (const auto& c : cases)
        {
            setFlag (c.control, c.running);
            setKnob (c.control, 10.0f);
        }

        presets().loadPreset (preset);

        EXPECT_EQ (presetName(), preset);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.control);
            // Knobs come from the file: 40 for "Flags", 30 for the older preset.
            EXPECT_FLOAT_EQ (knob (c.control), juce::String (preset) == "Flags" ? 40.0f : 30.0f);
            const auto node = state().getChildWithProperty ("id", c.control);
            const auto flags = node.getChildWithName (VLW::MANUAL_OVERRIDE);
            // Flag presence and value follow the running state; for an absent flag the invalid
            // child reads as a void var, which equals the void running value.
            EXPECT_EQ (flags.isValid(), ! c.running.isVoid());
            EXPECT_EQ (flags[VLW::MANUAL_OVERRIDE], c.running);
            // At most one child per node, so the load neither added the file's flag node nor
            // doubled the running one.
            EXPECT_LE (node.getNumChildren(), 1);
        }
    }
}

TEST_F (PresetManagerTest, LoadCarriesTheUnitListThatTheStateHoldsNow)
{
    presets().savePreset ("A");

    // Exchange the list the way a host restore does, then load twice: each load carries the
    // list that the state holds at that moment, not the one found at start.
    state().removeChild (unitList(), nullptr);
    // The replacement list holds one entry, while the list the state started with was empty.
    juce::ValueTree restored (VLW::DEVICE_IP_LIST);
    restored.appendChild (unitEntry ("192.0.2.31", "S-31"), nullptr);
    state().appendChild (restored, nullptr);

    presets().loadPreset ("A");
    ASSERT_EQ (unitList().getNumChildren(), 1);
    EXPECT_EQ (unitList().getChild (0)[VLW::DEVICE_IP].toString(), "192.0.2.31");

    // A second entry is added after the first load; the next load keeps both, so the list is read
    // at each load rather than kept from before.
    unitList().appendChild (unitEntry ("192.0.2.32", "S-32"), nullptr);
    presets().loadPreset ("A");
    EXPECT_EQ (unitList().getNumChildren(), 2);
}

TEST_F (PresetManagerTest, UnitAddressAndListInAHandEditedFileAreOverruled)
{
    // The running address and list differ from the file's, so the checks show whose survived.
    state().setProperty (VLW::DEVICE_IP, "192.0.2.40", nullptr);
    unitList().appendChild (unitEntry ("192.0.2.40", "S-40"), nullptr);
    // The file carries its own address attribute and a list with one entry, beside a single PARAM.
    presetFile ("Edited.fxb")
        .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                          "<VMZ DEVICE_IP=\"192.0.2.99\"><DEVICE_IP_LIST>"
                          "<DEVICE_IP DEVICE_IP=\"192.0.2.99\" SERIAL=\"X\"/></DEVICE_IP_LIST>"
                          "<PARAM id=\"4\" value=\"42\"/></VMZ>\r\n");

    presets().loadPreset ("Edited");

    // The file's parameter does load, so the file was read rather than refused.
    EXPECT_FLOAT_EQ (knob ("4"), 42.0f);
    EXPECT_EQ (state()[VLW::DEVICE_IP].toString(), "192.0.2.40");

    // Counting list nodes among the state's children shows the file's list was not added beside
    // the running one.
    int lists = 0;
    for (const auto& child : state())
        lists += child.hasType (VLW::DEVICE_IP_LIST) ? 1 : 0;
    EXPECT_EQ (lists, 1);
    ASSERT_EQ (unitList().getNumChildren(), 1);
    EXPECT_EQ (unitList().getChild (0)[VLW::SERIAL].toString(), "S-40");
}

TEST_F (PresetManagerTest, ListsFilesByNameAndNothingElse)
{
    // A name with a space, one with an inner dot, and one that is only the extension, which must
    // list as ".fxb" rather than as an empty entry.
    for (const auto* name : { "Hall 2.fxb", "a.b.fxb", ".fxb" })
        presetFile (name).replaceWithText ("<VMZ/>");
    // A directory carrying the extension and a file with another extension must both be left out.
    presetFile ("X.fxb").createDirectory();
    presetFile ("notes.txt").replaceWithText ("x");

    auto names = presets().getAllPresets();
    // Sorted case-sensitively so the check does not depend on the order the folder lists in: '.'
    // sorts before 'H', and 'H' before 'a'.
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ ".fxb", "Hall 2", "a.b" }));
}

TEST_F (PresetManagerTest, LoadWithoutAUsableFileChangesNothing)
{
    setKnob ("2", 77.0f);
    presets().savePreset ("Good");
    // A directory and a file named ".fxb" that holds a copy of the good preset; loading by the
    // name ".fxb" must still fail.
    presetFile ("X.fxb").createDirectory();
    presetFile (".fxb").replaceWithText (presetFile ("Good.fxb").loadFileAsString());

    // clang-format off
    const std::pair<const char*, std::string> brokenFiles[] = {
        { "Empty",      "" },
        { "Text",       "not xml at all" },
        { "Truncated",  "<?xml version=\"1.0\"?>\r\n<VMZ presetName=\"T\"><PARAM id=\"2\" value=\"1\"" },
        { "NoRoot",     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" },
        { "Foreign",    "<OTHER presetName=\"F\"><PARAM id=\"2\" value=\"1\"/></OTHER>" },
        { "Binary",     std::string ("\x01\x02\xff\xfe<\x00\x80", 7) },
    };
    // clang-format on
    std::string deep = "<VMZ>";
    // 200000 nested PARAM elements that never close, for a parser that goes one level deeper per
    // element.
    for (int i = 0; i < 200000; ++i)
        deep += "<PARAM id=\"2\" value=\"1\">";
    presetFile ("Deep.fxb").replaceWithText (deep);

    // replaceWithData writes the bytes as they are, including the zero byte in the binary case.
    for (const auto& [name, content] : brokenFiles)
        presetFile (juce::String (name) + ".fxb").replaceWithData (content.data(), content.size());

    // Parameter 2 is moved after the save, so a load that did take the good file would show in the
    // tree text.
    setKnob ("2", 10.0f);
    const auto before = stateText();
    ASSERT_EQ (presetName(), "Good");

    // The empty name, a missing file, the directory and each broken file: every load must report
    // failure and leave the tree and the current name untouched.
    for (const auto* name : { "", "Missing", "X", ".fxb", "Empty", "Text", "Truncated", "NoRoot",
                              "Foreign", "Binary", "Deep" })
    {
        EXPECT_FALSE (presets().loadPreset (name)) << "name: " << name;
        EXPECT_EQ (stateText(), before) << "name: " << name;
        EXPECT_EQ (presetName(), "Good") << "name: " << name;
    }
    // The parameter value survived all eleven attempts.
    EXPECT_FLOAT_EQ (knob ("2"), 10.0f);
}

TEST_F (PresetManagerTest, NamesThatLeaveThePresetFolderAreRefused)
{
    presets().savePreset ("Good");
    // A valid preset is placed beside the folder so that a name escaping it would find a readable
    // file instead of failing for lack of one.
    const auto outside = folder.getParentDirectory().getChildFile ("x.fxb");
    outside.replaceWithText (presetFile ("Good.fxb").loadFileAsString());
    const auto before = stateText();

    // Parent references, an absolute path, a subfolder, the folder itself and its parent, and a
    // path that leaves the folder and comes back into it by name.
    for (const auto* name : { "../x", "/tmp/x", "a/b", "..", ".", "../Velmora/Good" })
    {
        EXPECT_FALSE (presets().savePreset (name)) << "name: " << name;
        EXPECT_FALSE (presets().loadPreset (name)) << "name: " << name;
        // deletePreset returns nothing, so the file checks after the loop tell whether it removed
        // anything.
        presets().deletePreset (name);
        EXPECT_EQ (presetName(), "Good") << "name: " << name;
        EXPECT_EQ (stateText(), before) << "name: " << name;
    }

    EXPECT_TRUE (outside.existsAsFile());
    // An absolute name must not have been written where it points.
    EXPECT_FALSE (juce::File ("/tmp/x.fxb").exists());
    EXPECT_TRUE (presetFile ("Good.fxb").existsAsFile());
    // Only the good preset is listed, so no save made a file inside the folder either.
    EXPECT_EQ (presets().getAllPresets(), juce::StringArray ("Good"));

    // Later tests in this process look for strays beside the folder.
    outside.deleteFile();
}

TEST_F (PresetManagerTest, SaveReplacesAndDeleteClearsTheName)
{
    // A second save under the same name overwrites the first; the listing keeps one entry and the
    // file holds the later value 2.
    setKnob ("3", 1.0f);
    EXPECT_TRUE (presets().savePreset ("A"));
    setKnob ("3", 2.0f);
    EXPECT_TRUE (presets().savePreset ("A"));
    EXPECT_EQ (presets().getAllPresets(), juce::StringArray ("A"));
    EXPECT_DOUBLE_EQ (juce::parseXML (presetFile ("A.fxb"))
                          ->getChildByAttribute ("id", "3")
                          ->getDoubleAttribute ("value"),
                      2.0);

    // Deleting a name with no file leaves the current preset as it is.
    presets().deletePreset ("Missing");
    EXPECT_EQ (presets().getCurrentPreset(), "A");

    // Deleting the current preset removes its file and clears the current name.
    presets().deletePreset ("A");
    EXPECT_FALSE (presetFile ("A.fxb").exists());
    EXPECT_EQ (presets().getCurrentPreset(), "");

    // An empty name saves nothing, and the folder stays empty.
    EXPECT_FALSE (presets().savePreset (""));
    EXPECT_TRUE (presets().getAllPresets().isEmpty());
}

// A name of only spaces would list as a blank entry. Files an earlier version saved under such a
// name are still presets: they list, load and delete by it.
TEST_F (PresetManagerTest, NameOfOnlySpacesIsRefusedButAnOlderFileOfThatNameStaysAPreset)
{
    setKnob ("2", 40.0f);
    // A single space, three spaces and spaces around a tab: each must be refused without creating
    // any file or taking the name.
    for (const auto* name : { " ", "   ", " \t " })
    {
        EXPECT_FALSE (presets().savePreset (name)) << "\"" << name << "\"";
        EXPECT_TRUE (folder.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());
        EXPECT_EQ (presetName(), "");
    }

    ASSERT_TRUE (presets().savePreset ("Saved"));
    // The saved file is renamed to a name of three spaces, the form such an older file has.
    ASSERT_TRUE (presetFile ("Saved.fxb").moveFileTo (presetFile ("   .fxb")));
    setKnob ("2", 1.0f);

    // It lists under its spaces, loads parameter 2 back to 40, becomes current and is deleted by
    // that name.
    EXPECT_EQ (presets().getAllPresets(), juce::StringArray ("   "));
    EXPECT_TRUE (presets().loadPreset ("   "));
    EXPECT_FLOAT_EQ (knob ("2"), 40.0f);
    EXPECT_EQ (presetName(), "   ");

    presets().deletePreset ("   ");
    EXPECT_FALSE (presetFile ("   .fxb").exists());
    EXPECT_EQ (presetName(), "");
}

// A name the file system refuses: the write fails, the caller hears so, and no file is left,
// not even the temporary one the write goes through. The name is taken first, as for any save.
TEST_F (PresetManagerTest, SaveThatTheFileSystemRefusesReportsItAndLeavesNoFile)
{
    // 300 characters, longer than common file systems allow for a single file name.
    const auto name = juce::String::repeatedString ("x", 300);

    EXPECT_FALSE (presets().savePreset (name));

    EXPECT_TRUE (folder.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());
    EXPECT_EQ (presetName(), name);
}

TEST_F (PresetManagerTest, StepsThroughTheListingAndWrapsRound)
{
    // With an empty folder both directions return -1 and set no name.
    EXPECT_EQ (presets().loadPreviousPreset(), -1);
    EXPECT_EQ (presets().loadNextPreset(), -1);
    EXPECT_EQ (presetName(), "");

    // "Gone" is saved and deleted again, so it is a name with no listed file.
    for (const auto* name : { "A", "B", "C", "Gone" })
        presets().savePreset (name);
    presets().deletePreset ("Gone");
    // The listing order is taken from the manager so the test holds whatever order the file system
    // gives.
    const auto order = presets().getAllPresets();
    ASSERT_EQ (order.size(), 3);

    struct Step
    {
        juce::String current;
        bool next;
        int expected;
    };
    // clang-format off
    const Step steps[] = {
        { order[1], false, 0 }, { order[1], true, 2 },
        { order[2], true, 0 },  { order[0], false, 2 },
        { "",       false, 2 }, { "",       true, 0 },
        { "Gone",   false, 2 }, { "Gone",   true, 0 },
    };
    // clang-format on
    for (const auto& step : steps)
    {
        // Each step starts from its current name. Previous from the middle gives 0 and next gives
        // 2; next from the last wraps to 0 and previous from the first wraps to 2; an empty or
        // unlisted name goes to the last for previous and to the first for next.
        state().setProperty ("presetName", step.current, nullptr);
        const int index = step.next ? presets().loadNextPreset() : presets().loadPreviousPreset();
        EXPECT_EQ (index, step.expected) << step.current << (step.next ? " next" : " previous");
        // The returned index and the new name refer to the same listing entry.
        EXPECT_EQ (presetName(), order[step.expected]);
    }
}

TEST_F (PresetManagerTest, AChangeOfTheUnitAddressClearsThePresetName)
{
    // After the load the name is A; the address change that follows clears it.
    presets().savePreset ("A");
    presets().loadPreset ("A");
    state().setProperty (VLW::DEVICE_IP, "192.0.2.50", nullptr);
    EXPECT_EQ (presetName(), "");

    presets().loadPreset ("A");
    EXPECT_EQ (state()[VLW::DEVICE_IP].toString(), "192.0.2.50");
    // Setting the address to the value it already holds sends no change, so the name stays.
    state().setProperty (VLW::DEVICE_IP, "192.0.2.50", nullptr);
    EXPECT_EQ (presetName(), "A");

    // A list entry's address is not the unit in use.
    unitList().appendChild (unitEntry ("192.0.2.51", "S"), nullptr);
    unitList().getChild (0).setProperty (VLW::DEVICE_IP, "192.0.2.52", nullptr);
    EXPECT_EQ (presetName(), "A");
    EXPECT_EQ (state()[VLW::DEVICE_IP].toString(), "192.0.2.50");
    // No name was written onto the changed entry.
    EXPECT_FALSE (unitList().getChild (0).hasProperty ("presetName"));
}
} // namespace

namespace
{
// A host, or another plug-in in the same process, made a comma locale the global one before it
// made this plug-in.
class PresetManagerInACommaLocaleTest : private VLW::Test::CommaLocale, public PresetManagerTest
{};
} // namespace

TEST_F (PresetManagerInACommaLocaleTest, PresetKeepsFractionsAndWritesThemWithADecimalPoint)
{
    setKnob ("5", 12.5f);
    // 69.34f is not exact in binary; widened to a double it is 69.33999633789062, the digits
    // expected in the file.
    setKnob ("2", 69.34f);
    state().setProperty (VLW::BRIGHTNESS_SCREEN_LED, 0.25, nullptr);
    ASSERT_TRUE (presets().savePreset ("A"));

    const auto xml = juce::parseXML (presetFile ("A.fxb"));
    ASSERT_NE (xml, nullptr);
    // Each number is written with a point although the global locale uses a comma.
    EXPECT_EQ (xml->getStringAttribute ("BRIGHTNESS_SCREEN_LED"), "0.25");
    EXPECT_EQ (xml->getChildByAttribute ("id", "5")->getStringAttribute ("value"), "12.5");
    EXPECT_EQ (xml->getChildByAttribute ("id", "2")->getStringAttribute ("value"),
               "69.33999633789062");

    setKnob ("5", 1.0f);
    setKnob ("2", 1.0f);
    state().setProperty (VLW::BRIGHTNESS_SCREEN_LED, 0.75, nullptr);
    // Loading under the same locale gives the fractions back in full: 12.5, 69.34 and 0.25.
    ASSERT_TRUE (presets().loadPreset ("A"));

    EXPECT_FLOAT_EQ (knob ("5"), 12.5f);
    EXPECT_FLOAT_EQ (knob ("2"), 69.34f);
    EXPECT_EQ ((double) state()[VLW::BRIGHTNESS_SCREEN_LED], 0.25);
}

// The numbers are read as meant; a property that holds no number keeps its text.
TEST_F (PresetManagerTest, PresetAnEarlierVersionSavedInACommaLocaleLoadsItsFractions)
{
    // A file with commas as decimal separators in both the state attributes and the PARAM values,
    // as a save under a comma locale produced.
    presetFile ("Old.fxb").replaceWithText (
        R"(<?xml version="1.0" encoding="UTF-8"?>)"
        R"(<VMZ BRIGHTNESS_SCREEN_LED="0,2500000000000000" LIMIT_FPS="30,0" NOTE="1,5">)"
        R"(<PARAM id="5" value="12,50000000000000"/><PARAM id="2" value="69,33999633789062"/>)"
        R"(</VMZ>)");

    ASSERT_TRUE (presets().loadPreset ("Old"));

    EXPECT_FLOAT_EQ (knob ("5"), 12.5f);
    EXPECT_FLOAT_EQ (knob ("2"), 69.34f);
    EXPECT_EQ ((double) state()[VLW::BRIGHTNESS_SCREEN_LED], 0.25);
    // Both state properties with a comma fraction load as numbers: 0.25 and 30.0.
    EXPECT_EQ ((double) state()[VLW::LIMIT_FPS], 30.0);
    EXPECT_EQ (state()["NOTE"], juce::var ("1,5"));
}

TEST_F (PresetManagerTest, ValueThatIsNoNumberLoadsAsZeroWhateverTheNodeType)
{
    setKnob ("2", 50.0f);
    setKnob ("4", 60.0f);
    // A PARAM and a node of another type, each with an id and the value "nan".
    presetFile ("odd.fxb").replaceWithText (
        R"(<?xml version="1.0"?><VMZ><PARAM id="2" value="nan"/><OTHER id="4" value="nan"/></VMZ>)");

    presets().loadPreset ("odd");

    // Both become 0, so a value is applied by id whatever the node's tag.
    EXPECT_EQ (knob ("2"), 0.0f);
    EXPECT_EQ (knob ("4"), 0.0f);
}

TEST_F (PresetManagerTest, RootNamedInAnotherCaseIsNoPreset)
{
    setKnob ("2", 50.0f);
    // The root differs from VMZ only in case.
    presetFile ("case.fxb")
        .replaceWithText (R"(<?xml version="1.0"?><vMZ><PARAM id="2" value="9"/></vMZ>)");

    presets().loadPreset ("case");

    // The state keeps its VMZ type and parameter 2 its value, so the file was refused as a whole.
    EXPECT_TRUE (state().hasType ("VMZ"));
    EXPECT_EQ (knob ("2"), 50.0f);
}

// The damaged files users found in the preset folder: none loads, and nothing of the running
// state changes, neither a property nor a parameter nor the current name.
TEST_F (PresetManagerTest, DamagedFileLoadsNothingAndLeavesTheStateAsItWas)
{
    setKnob ("2", 77.0f);
    presets().savePreset ("Good");
    // The damaged files are derived from the good one, each under a name that lists like a preset.
    const auto damaged = damagedPresetFiles (presetFile ("Good.fxb"));
    // Parameter 2 and brightness differ from the good file after the save, so any partial load
    // would change the snapshot.
    setKnob ("2", 10.0f);
    state().setProperty ("BRIGHTNESS_SCREEN_LED", 0.5, nullptr);
    const auto before = everything();

    for (const auto& file : damaged)
    {
        SCOPED_TRACE (file.name);
        // The written size must equal the content's, so each damaged file is on disk in full
        // before the load.
        ASSERT_EQ (file.writeInto (folder).getSize(), (juce::int64) file.content.getSize());
        // The listing must show it, so the load reaches a file that looks like any other preset.
        ASSERT_TRUE (presets().getAllPresets().contains (file.name));

        // Each load must fail within the time and memory bounds.
        EXPECT_FALSE (withinBounds ("loading " + file.name,
                                    [&] { return presets().loadPreset (file.name); }));

        EXPECT_EQ (everything(), before);
        // The current name stays the one from the save.
        EXPECT_EQ (presets().getCurrentPreset(), "Good");
    }
}

// Stepping goes through the readable presets in listing order, round the ends, as though the
// damaged file were not there, and names the index of the preset it loaded.
TEST_F (PresetManagerTest, StepsPassOverADamagedFileInBothDirections)
{
    saveThreePresets();
    // Each damaged file is tested alone beside A, B and C and deleted before the next.
    for (const auto& file : damagedPresetFiles (presetFile ("A.fxb")))
    {
        SCOPED_TRACE (file.name);
        const auto written = file.writeInto (folder);
        const auto order = presets().getAllPresets();
        // The listing with the damaged file taken out; stepping must move through these three as
        // though they were the whole listing.
        auto readable = order;
        readable.removeString (file.name);
        ASSERT_EQ (readable.size(), 3);

        for (int i = 0; i < readable.size(); ++i)
        {
            for (const int step : { -1, 1 })
            {
                // The neighbour with wrap-around: for i = 0 and step -1, (0 - 1 + 3) % 3 = 2, the
                // last readable preset.
                const auto expected = readable[(i + step + readable.size()) % readable.size()];
                SCOPED_TRACE (readable[i] + (step > 0 ? " next" : " previous"));
                state().setProperty ("presetName", readable[i], nullptr);
                // Mix is zeroed so the Mix after the step proves which preset was loaded.
                setKnob ("6", 0.0f);

                const int index = withinBounds ("a step past " + file.name, [&] {
                    return step > 0 ? presets().loadNextPreset() : presets().loadPreviousPreset();
                });

                // The returned index counts the damaged file too, so it is looked up in the full
                // listing.
                EXPECT_EQ (index, order.indexOf (expected));
                EXPECT_EQ (presetName(), expected);
                EXPECT_FLOAT_EQ (knob ("6"), mixOf (expected));
            }
        }
        written.deleteFile();
    }
}

TEST_F (PresetManagerTest, StepsLoadNothingWhenNoListedPresetCanBeRead)
{
    presets().savePreset ("A");
    // Every damaged file is put in the folder, and A itself is overwritten next.
    for (const auto& file : damagedPresetFiles (presetFile ("A.fxb")))
        file.writeInto (folder);
    // The preset in effect has been damaged since it was loaded.
    presetFile ("A.fxb").replaceWithText ("<VMZ presetName=\"A\"><PARAM id=\"6\"");
    const auto before = everything();

    // Neither direction finds a readable preset, so both return -1 within the bounds.
    EXPECT_EQ (
        withinBounds ("a step to the next preset", [this] { return presets().loadNextPreset(); }),
        -1);
    EXPECT_EQ (withinBounds ("a step to the previous preset",
                             [this] { return presets().loadPreviousPreset(); }),
               -1);

    // Nothing changed, and the name still names the damaged preset in effect.
    EXPECT_EQ (everything(), before);
    EXPECT_EQ (presetName(), "A");
}
