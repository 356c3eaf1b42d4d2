/*
 * Checks how PluginProcessor saves its state as the framework's binary XML chunk, how it restores
 * one, and the side file it writes while units are listed. Each test gets a fresh processor with
 * its settings folder removed and drives it through getStateInformation and setStateInformation. A
 * restore is expected to apply only the unit list and the parameters, to change nothing for an
 * unusable chunk, and to clamp or zero bad parameter values. Calls from a host thread are expected
 * to work when the message thread is pumped and to fall back to the last known state when it is
 * held. The network fixtures check that the stored unit is confirmed after a restore, before the
 * restored values are sent to it.
 */
#include "Identifiers.h"
#include "processor/PluginProcessor.h"
#include "helpers/CommaLocale.h"
#include "helpers/MessagePump.h"
#include "helpers/SimulatedHttpServer.h"
#include "helpers/TestNetwork.h"
#include "helpers/TestEnvironment.h"

#include "helpers/UnitListEntry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <thread>

namespace
{
using VLW::PluginProcessor;

using VLW::Test::unitEntry;

juce::MemoryBlock chunkOf (const juce::String& xmlText)
{
    juce::MemoryBlock chunk;
    // Only ever given well-formed XML. The framework packs the parsed element into its binary
    // block of header, length, text and terminating zero.
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), chunk);
    return chunk;
}

// A block in the framework's layout around any text, readable or not.
juce::MemoryBlock rawChunk (const std::string& text)
{
    // Builds the block by hand so that text the XML parser would reject, or that is not UTF-8, can
    // still reach setStateInformation. The length excludes the final zero, so a 100-byte text
    // gives a 109-byte block.
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

std::string deeplyNested (int depth)
{
    // depth 2 gives <VMZ><PARAM ...><PARAM ...></PARAM></PARAM></VMZ>; the test uses 200000
    // levels.
    std::string text = "<VMZ>";
    for (int i = 0; i < depth; ++i)
        text += "<PARAM id=\"2\" value=\"1\">";
    for (int i = 0; i < depth; ++i)
        text += "</PARAM>";
    return text + "</VMZ>";
}

class StatePersistenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<PluginProcessor>();
        // The folder comes from the new processor's APPDATA_PATH property, so each test starts
        // with no settings folder and no side file.
        settingsFile().getParentDirectory().deleteRecursively();
    }

    juce::ValueTree& state() { return processor->apvts.state; }
    juce::ValueTree unitList() { return state().getChildWithName (VLW::DEVICE_IP_LIST); }

    void setKnob (const juce::String& id, float value)
    {
        auto* parameter = processor->apvts.getParameter (id);
        // Takes a plain knob value and converts it to the parameter's 0..1 range before setting
        // it, so values such as 12.5 mean the same in setKnob and in knob().
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float knob (const juce::String& id)
    {
        return processor->apvts.getRawParameterValue (id)->load();
    }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock chunk;
        processor->getStateInformation (chunk);
        return chunk;
    }

    void restore (const juce::MemoryBlock& chunk)
    {
        processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
    }

    juce::File settingsFile()
    {
        // The side file sits in the folder named by APPDATA_PATH; tests that change that path
        // change where this looks.
        return juce::File (state()[VLW::APPDATA_PATH].toString())
            .getChildFile ("device_settings.xml");
    }

    std::unique_ptr<PluginProcessor> processor;
};

TEST_F (StatePersistenceTest, ChunkIsTheFrameworksXmlBlockOfTheWholeState)
{
    setKnob ("5", 12.5f);
    const auto chunk = save();
    const auto* bytes = static_cast<const juce::uint8*> (chunk.getData());
    const auto size = chunk.getSize();

    // The header is 8 bytes (magic and length) and the trailing zero adds 1, so any chunk with
    // text must exceed 9 bytes.
    ASSERT_GT (size, 9u);
    EXPECT_EQ (juce::String::toHexString (bytes, 4, 1), "56 43 32 21");
    // The length field holds the text length without the trailing zero, so it equals the chunk
    // size minus 9.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) (size - 9));
    EXPECT_EQ (bytes[size - 1], 0);

    const auto text =
        juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) size - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VMZ "));
    // The XML declaration and the root share one line, joined by a space, so the text has no line
    // breaks.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "5")->getDoubleAttribute ("value"), 12.5);
    EXPECT_NE (xml->getChildByName ("DEVICE_IP_LIST"), nullptr);
}

TEST_F (StatePersistenceTest, RestoreAppliesUnitListAndParametersOnly)
{
    // Written before the save, then changed before the restore, to show which parts the restore
    // leaves alone.
    state().setProperty (VLW::DEVICE_IP, "192.0.2.10", nullptr);
    state().setProperty (VLW::SERIAL, "S-10", nullptr);
    unitList().appendChild (unitEntry ("192.0.2.10", "S-10"), nullptr);
    setKnob ("2", 100.0f);
    setKnob ("0", 1.0f);
    const auto chunk = save();

    state().setProperty (VLW::DEVICE_IP, "192.0.2.20", nullptr);
    state().setProperty (VLW::SERIAL, "S-20", nullptr);
    state().setProperty (VLW::PLUGIN_INIT, false, nullptr);
    unitList().removeAllChildren (nullptr);
    unitList().appendChild (unitEntry ("192.0.2.21", "S-21"), nullptr);
    unitList().appendChild (unitEntry ("192.0.2.22", "S-22"), nullptr);
    setKnob ("2", 3.0f);
    setKnob ("0", 0.0f);

    restore (chunk);

    EXPECT_FLOAT_EQ (knob ("2"), 100.0f);
    EXPECT_FLOAT_EQ (knob ("0"), 1.0f);
    ASSERT_EQ (unitList().getNumChildren(), 1);
    EXPECT_EQ (unitList().getChild (0)[VLW::SERIAL].toString(), "S-10");
    EXPECT_EQ (state()[VLW::DEVICE_IP].toString(), "192.0.2.20");
    EXPECT_EQ (state()[VLW::SERIAL].toString(), "S-20");
    EXPECT_FALSE ((bool) state()[VLW::PLUGIN_INIT]);

    // Counts lists of units among the root's children. Exactly one shows the restore replaced the
    // running list and did not add a second one.
    int lists = 0;
    for (const auto& child : state())
        lists += child.hasType (VLW::DEVICE_IP_LIST) ? 1 : 0;
    EXPECT_EQ (lists, 1);
}

TEST_F (StatePersistenceTest, RestoreWithoutUnitListKeepsTheRunningList)
{
    unitList().appendChild (unitEntry ("192.0.2.10", "S-10"), nullptr);
    restore (chunkOf ("<VMZ><PARAM id=\"3\" value=\"9\"/></VMZ>"));
    EXPECT_EQ (unitList().getNumChildren(), 1);
    EXPECT_FLOAT_EQ (knob ("3"), 9.0f);
}

TEST_F (StatePersistenceTest, UnusableChunksChangeNothing)
{
    setKnob ("2", 50.0f);
    unitList().appendChild (unitEntry ("192.0.2.10", "S-10"), nullptr);
    const auto good = save();
    const auto* goodBytes = static_cast<const char*> (good.getData());

    std::vector<std::pair<std::string, juce::MemoryBlock>> chunks;
    // Prefixes of 0 to 8 bytes, too short to hold even the header.
    for (size_t size = 0; size <= 8; ++size)
        chunks.push_back (
            { "first " + std::to_string (size) + " bytes", juce::MemoryBlock (goodBytes, size) });

    auto withLength = [&] (juce::uint32 length) {
        juce::MemoryBlock chunk (good);
        auto* bytes = static_cast<juce::uint8*> (chunk.getData());
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = (juce::uint8) (length >> (8 * i));
        return chunk;
    };
    chunks.push_back ({ "length 0", withLength (0) });
    chunks.push_back ({ "negative length", withLength (0x80000000u) });

    juce::MemoryBlock otherMagic (good);
    static_cast<char*> (otherMagic.getData())[0] = 'X';
    chunks.push_back ({ "other magic", otherMagic });
    // Half the bytes: the header still claims the full length, but the text ends early.
    chunks.push_back ({ "truncated", juce::MemoryBlock (goodBytes, good.getSize() / 2) });
    chunks.push_back (
        { "other root",
          chunkOf ("<OTHER><DEVICE_IP_LIST/><PARAM id=\"2\" value=\"1\"/></OTHER>") });

    juce::MemoryBlock garbage (good);
    std::mt19937 random (7);
    auto* garbageBytes = static_cast<juce::uint8*> (garbage.getData());
    for (size_t i = 8; i < garbage.getSize(); ++i)
        garbageBytes[i] = (juce::uint8) random();
    chunks.push_back ({ "garbage after the header", garbage });

    chunks.push_back ({ "deeply nested", rawChunk (deeplyNested (200000)) });
    chunks.push_back (
        { "not UTF-8", rawChunk ("<VMZ><PARAM id=\"2\" value=\"1\"/>\xff\xfe</VMZ>") });
    chunks.push_back (
        { "document type", rawChunk ("<!DOCTYPE VMZ><VMZ><PARAM id=\"2\" value=\"1\"/></VMZ>") });

    juce::MemoryBlock noise (200);
    for (size_t i = 0; i < noise.getSize(); ++i)
        static_cast<juce::uint8*> (noise.getData())[i] = (juce::uint8) random();
    chunks.push_back ({ "noise", noise });

    // Changed after the good chunk was saved, so applying any chunk made from it would show up as
    // knob 2 at 50 and a unit back in the list.
    setKnob ("2", 60.0f);
    unitList().removeAllChildren (nullptr);
    const auto before = state().toXmlString();

    for (const auto& [what, chunk] : chunks)
    {
        restore (chunk);
        EXPECT_EQ (state().toXmlString(), before) << what;
        EXPECT_FLOAT_EQ (knob ("2"), 60.0f) << what;
    }

    // A null pointer with a nonzero size must also leave the state as it was.
    processor->setStateInformation (nullptr, 100);
    EXPECT_EQ (state().toXmlString(), before);
}

TEST_F (StatePersistenceTest, ParameterValuesAreSnappedLimitedAndUnknownIdsSkipped)
{
    setKnob ("6", 100.0f);
    setKnob ("1", 100.0f);
    setKnob ("0", 1.0f);

    // Expected outcomes, in order: 300 is clamped to 255; 127.456 snaps to 127.46; unknown ids and
    // an empty id are skipped; a missing, unparsable, negative or NaN value gives 0; an element
    // not named PARAM is ignored; knob 0 is not named, so it keeps 1.
    restore (chunkOf ("<VMZ>"
                      "<PARAM id=\"2\" value=\"300\"/>"
                      "<PARAM id=\"4\" value=\"127.456\"/>"
                      "<PARAM id=\"9\" value=\"50\"/>"
                      "<PARAM id=\"\" value=\"50\"/>"
                      "<PARAM id=\"6\"/>"
                      "<PARAM id=\"1\" value=\"abc\"/>"
                      "<PARAM id=\"3\" value=\"-20\"/>"
                      "<PARAM id=\"7\" value=\"nan\"/>"
                      "<OTHER id=\"5\" value=\"33\"/>"
                      "</VMZ>"));

    EXPECT_FLOAT_EQ (knob ("2"), 255.0f);
    EXPECT_NEAR (knob ("4"), 127.46f, 1e-4f);
    // Knobs 6 and 1 were set to 100 before, so 0 here comes from the restore and not from the
    // defaults.
    EXPECT_FLOAT_EQ (knob ("6"), 0.0f);
    EXPECT_FLOAT_EQ (knob ("1"), 0.0f);
    EXPECT_FLOAT_EQ (knob ("3"), 0.0f);
    EXPECT_FLOAT_EQ (knob ("7"), 0.0f);
    EXPECT_FLOAT_EQ (knob ("5"), 0.0f);
    EXPECT_FLOAT_EQ (knob ("0"), 1.0f);
}

TEST_F (StatePersistenceTest, SaveAndRestoreFromAnotherThreadWorkOnTheMessageThread)
{
    setKnob ("2", 100.0f);
    unitList().appendChild (unitEntry ("192.0.2.10", "S-10"), nullptr);

    std::atomic<bool> saved { false }, done { false };
    juce::MemoryBlock chunk;
    std::thread host ([&] {
        // Runs on another thread and returns only once the main thread pumps, so saved turning
        // true shows the save went through the message thread.
        processor->getStateInformation (chunk);
        saved = true;
        // A handshake: the host waits until the main thread has changed the state, so the restore
        // below has something to undo.
        while (saved)
            std::this_thread::yield();
        restore (chunk);
        done = true;
    });

    EXPECT_TRUE (VLW::Test::pumpUntil ([&] { return saved.load(); }, 10000));
    // The save also wrote the side file, because a unit was listed.
    EXPECT_TRUE (settingsFile().existsAsFile());
    setKnob ("2", 1.0f);
    unitList().removeAllChildren (nullptr);
    saved = false;

    EXPECT_TRUE (VLW::Test::pumpUntil ([&] { return done.load(); }, 10000));
    host.join();

    EXPECT_FLOAT_EQ (knob ("2"), 100.0f);
    EXPECT_EQ (unitList().getNumChildren(), 1);
}

TEST_F (StatePersistenceTest, HostCallsEndWhileTheMessageThreadIsHeld)
{
    // A save of a known state first, then the message thread is held (not pumped), as a host
    // holding it while it calls from another thread would.
    setKnob ("2", 100.0f);
    const auto saved = save();
    // Set on the message thread after the save. The held save below reports 20, so the fallback
    // follows the latest value and not the last chunk made.
    setKnob ("2", 20.0f); // after that save: the fallback must still carry it

    juce::MemoryBlock heldSave, afterRestore;
    std::thread host ([&] {
        // No pump runs while the host thread lives, so these calls can only use the fallback state
        // or queue their work.
        heldSave = save();
        restore (saved);
        // The restore is queued, not applied, but a save made after it already reports 100, the
        // value the host just set.
        afterRestore = save(); // the restore waits: the host gets what it set
    });
    host.join();

    auto valueIn = [] (const juce::MemoryBlock& chunk) {
        const auto xml =
            juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        const auto* param = xml == nullptr ? nullptr : xml->getChildByAttribute ("id", "2");
        return param == nullptr ? -1.0 : param->getDoubleAttribute ("value");
    };
    EXPECT_DOUBLE_EQ (valueIn (heldSave), 20.0);
    EXPECT_DOUBLE_EQ (valueIn (afterRestore), 100.0);
    // The knob itself still shows 20 until the message thread runs the queued restore.
    EXPECT_FLOAT_EQ (knob ("2"), 20.0f);

    // Once the message thread runs again the restore is applied, whole.
    EXPECT_TRUE (VLW::Test::pumpUntil ([&] { return knob ("2") == 100.0f; }, 10000));
    EXPECT_DOUBLE_EQ (valueIn (save()), 100.0);
}

TEST_F (StatePersistenceTest, DeviceSettingsFileIsWrittenWhileUnitsAreListed)
{
    const auto folder = settingsFile().getParentDirectory();
    // The side file's folder ends in a fixed pair of names, checked as a path suffix.
    EXPECT_TRUE (folder.getFullPathName().endsWith ("/Vorlund/VMZ"));
    ASSERT_FALSE (folder.exists());

    save();
    // Neither an empty list nor a missing list writes the file.
    EXPECT_FALSE (settingsFile().exists()) << "empty unit list";

    state().removeChild (unitList(), nullptr);
    save();
    EXPECT_FALSE (settingsFile().exists()) << "no unit list";

    juce::ValueTree list (VLW::DEVICE_IP_LIST);
    list.appendChild (unitEntry ("192.0.2.10", "S-10"), nullptr);
    state().appendChild (list, nullptr);
    state().setProperty (VLW::DEVICE_IP, "192.0.2.10", nullptr);
    save();

    ASSERT_TRUE (settingsFile().existsAsFile());
    const auto text = settingsFile().loadFileAsString();
    // The side file's format differs from the chunk's: a VLWState root with the address and serial
    // as attributes, after a declaration with blank lines.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<VLWState "
                                  "DEVICE_IP=\"192.0.2.10\" SERIAL=\"\">"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // The file holds the unit list and nothing else, not the parameters.
    EXPECT_EQ (xml->getNumChildElements(), 1);
    const auto* savedList = xml->getChildByName ("DEVICE_IP_LIST");
    ASSERT_NE (savedList, nullptr);
    ASSERT_EQ (savedList->getNumChildElements(), 1);
    EXPECT_EQ (savedList->getChildElement (0)->getStringAttribute ("SERIAL"), "S-10");

    // A later save replaces the file.
    state().setProperty (VLW::SERIAL, "S-10", nullptr);
    save();
    EXPECT_EQ (juce::parseXML (settingsFile())->getStringAttribute ("SERIAL"), "S-10");
}

TEST_F (StatePersistenceTest, ChunkIsWrittenEvenWhenTheSettingsFolderCannotBe)
{
    unitList().appendChild (unitEntry ("192.0.2.10", "S-10"), nullptr);
    const auto blocker =
        juce::File (juce::String (VLW::Test::TestEnvironment::home())).getChildFile ("blocker");
    blocker.replaceWithText ("a file, not a folder");

    // An empty path, a path that is a file, a path below that file, and a relative path: none can
    // hold the folder.
    for (const auto& path :
         { juce::String(), blocker.getFullPathName(),
           blocker.getChildFile ("below").getFullPathName(), juce::String ("relative/path") })
    {
        state().setProperty (VLW::APPDATA_PATH, path, nullptr);
        const auto chunk = save();
        // The chunk is still made for the host even though the side file cannot be written.
        EXPECT_GT (chunk.getSize(), 9u) << path;
    }
    EXPECT_TRUE (blocker.existsAsFile());
    // The relative path must not be resolved against the working directory and created there.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("relative").exists());
}

TEST_F (StatePersistenceTest, ChunkAnEarlierVersionSavedInACommaLocaleRestoresItsFractions)
{
    // A chunk written with commas as the decimal mark; the restore must read 12,5 as 12.5 and not
    // as 12.
    restore (chunkOf ("<VMZ BRIGHTNESS_SCREEN_LED=\"0,5000000000000000\">"
                      "<PARAM id=\"5\" value=\"12,50000000000000\"/>"
                      "<PARAM id=\"2\" value=\"69,33999633789062\"/></VMZ>"));

    EXPECT_FLOAT_EQ (knob ("5"), 12.5f);
    EXPECT_FLOAT_EQ (knob ("2"), 69.34f);
}

// A host, or another plug-in in the same process, made a comma locale the global one before it
// made this plug-in.
class StatePersistenceInACommaLocaleTest : private VLW::Test::CommaLocale,
                                           public StatePersistenceTest
{
protected:
    // The chunk a host gets while it holds the message thread itself.
    juce::MemoryBlock saveWhileTheMessageThreadIsHeld()
    {
        // The save runs on another thread while this thread waits in join and pumps nothing, so it
        // gets the fallback state.
        juce::MemoryBlock chunk;
        std::thread host ([&] { chunk = save(); });
        host.join();
        return chunk;
    }
};

// Both ways a chunk is made: the last known state while the message thread is held (which is
// what the processor knew at its start), and the state read on the message thread.
TEST_F (StatePersistenceInACommaLocaleTest, ChunkKeepsFractionsAndWritesThemWithADecimalPoint)
{
    // The same checks run on both chunks, each labelled by SCOPED_TRACE.
    const std::pair<const char*, std::function<juce::MemoryBlock()>> saves[] = {
        { "while the message thread is held",
          [this] { return saveWhileTheMessageThreadIsHeld(); } },
        { "on the message thread", [this] { return save(); } },
    };

    for (const auto& [how, saveNow] : saves)
    {
        SCOPED_TRACE (how);
        setKnob ("5", 12.5f);
        setKnob ("2", 69.34f);
        const auto chunk = saveNow();

        const auto xml =
            juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        ASSERT_NE (xml, nullptr);
        // The processor starts with the value 0.5, and under the comma locale it must still be
        // written with a point.
        EXPECT_EQ (xml->getStringAttribute ("BRIGHTNESS_SCREEN_LED"), "0.5");
        EXPECT_EQ (xml->getChildByAttribute ("id", "5")->getStringAttribute ("value"), "12.5");
        // 69.34f widened to double prints as 69.33999633789062, so the saved text shows the
        // float's exact value and no rounding.
        EXPECT_EQ (xml->getChildByAttribute ("id", "2")->getStringAttribute ("value"),
                   "69.33999633789062");

        // Both knobs are moved away first, so reading 12.5 and 69.34 after the restore proves the
        // chunk was parsed back.
        setKnob ("5", 1.0f);
        setKnob ("2", 1.0f);
        restore (chunk);
        EXPECT_FLOAT_EQ (knob ("5"), 12.5f);
        EXPECT_FLOAT_EQ (knob ("2"), 69.34f);
    }
}

// A restore asks the unit at DEVICE_IP whether it is the right one. Only when it is, and holds
// no report of its own that would end a take-over at once, does the take-over period start
// again, so no restored value goes to the unit.
class RestoreIdentityTest : public ::testing::Test
{
protected:
    RestoreIdentityTest()
    {
        // Points the processor's HTTP requests to the unit at the simulated server. It must be set
        // before the processor is made, and it is removed in the destructor.
        setenv ("VLW_DEVICE_HTTP_PORT", juce::String (server.getPort()).toRawUTF8(), 1);
        processor = std::make_unique<PluginProcessor>();
        // Stops the processor's own timer so that only the steps this fixture triggers run.
        processor->stopTimer();

        // The start-up attempt finds nothing (no interface to search on). Confirming the new
        // address ends with the unit's own report, which closes the take-over period.
        VLW::Test::pumpUntil ([this] { return ! processor->reconnectRunning; }, 10000);
        // Setting the loopback address starts a confirmation against the simulated server. The
        // wait lasts until a wrong-serial alert property exists and the take-over period has
        // closed.
        state().setProperty (VLW::DEVICE_IP, "127.0.0.1", nullptr);
        VLW::Test::pumpUntil (
            [this] {
                return state().hasProperty (VLW::SERIAL_ALERT_WRONG_SERIAL)
                       && ! (bool) state()[VLW::PLUGIN_INIT];
            },
            10000);
    }

    ~RestoreIdentityTest() override
    {
        processor.reset();
        unsetenv ("VLW_DEVICE_HTTP_PORT");
    }

    juce::ValueTree& state() { return processor->apvts.state; }

    bool knobValuesPending() const
    {
        // buildAddress ends with "/knob?" when nothing is queued. Any queued value adds text after
        // it, such as "2/20".
        return ! processor->knobBatchProcessor.buildAddress().endsWith ("/knob?");
    }

    VLW::Test::SimulatedHttpServer server;
    std::unique_ptr<PluginProcessor> processor;
};

// The state is applied at once; the stored unit is checked afterwards, off the host's thread.
// Until the check ends nothing is queued for the unit; then a confirmed unit without a knob
// report held is taken over and gets nothing, any other outcome sends the restored values.
TEST_F (RestoreIdentityTest, StoredUnitIsCheckedAfterTheStateAndGetsTheValuesUnlessTakenOver)
{
    // takeOverBefore is PLUGIN_INIT before the restore, takeOverAfter is PLUGIN_INIT once the
    // check settles, and sentAfter says whether the restored value ends up queued for the unit.
    struct Case
    {
        const char* name;
        bool unitAnswers;
        juce::String storedSerial, heldReport;
        bool takeOverBefore, takeOverAfter, sentAfter;
    };

    const juce::String report = "{\"knobs\": [[5,0,0,0,0]]}";
    const Case cases[] = {
        { "right unit", true, "", "", false, true, false },
        { "right unit with its serial", true, "VLW0012345", "", false, true, false },
        { "right unit with a held knob report, whose values the restored ones replace", true, "",
          report, false, false, true },
        { "another unit", true, "OTHER00000", "", false, false, true },
        { "another unit during the period", true, "OTHER00000", "", true, true, false },
        { "no answer", false, "", "", false, false, true },
        { "no answer during the period", false, "", "", true, true, false },
    };

    ASSERT_EQ (state()[VLW::DEVICE_IP].toString(), "127.0.0.1");
    // With the sender's timer stopped, queued values stay in place and can be inspected instead of
    // being sent and cleared.
    processor->knobBatchProcessor.stopTimer();
    // Raised by 10 before each case, so each restore carries a new value for knob 2 (20, 30, ...)
    // and a queued "2/value" belongs to that case.
    float value = 10.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Listening or not decides whether the check gets an answer from the unit.
        if (c.unitAnswers)
            ASSERT_TRUE (server.startListening());
        else
            server.stopListening();

        state().setProperty (VLW::SERIAL, c.storedSerial, nullptr);
        state().setProperty (VLW::UDP_JSON_DATA_KNOBS, c.heldReport, nullptr);
        state().setProperty (VLW::PLUGIN_INIT, c.takeOverBefore, nullptr);

        // Only what this restore queues counts; the sender's timer is stopped, so it stays.
        processor->knobBatchProcessor.forgetPendingValues();

        value += 10.0f;
        const auto chunk =
            chunkOf ("<VMZ><PARAM id=\"2\" value=\"" + juce::String (value) + "\"/></VMZ>");
        processor->setStateInformation (chunk.getData(), (int) chunk.getSize());

        EXPECT_FLOAT_EQ (processor->apvts.getRawParameterValue ("2")->load(), value);
        EXPECT_EQ ((bool) state()[VLW::PLUGIN_INIT], c.takeOverBefore);
        // Right after the restore nothing is queued yet, because the check of the stored unit has
        // not ended.
        EXPECT_FALSE (knobValuesPending());

        VLW::Test::pumpUntil (
            [&] {
                return (bool) state()[VLW::PLUGIN_INIT] == c.takeOverAfter
                       && knobValuesPending() == c.sentAfter;
            },
            8000);
        // Lets a further 300 ms pass, so a state the wait only passed through would fail the
        // checks below.
        VLW::Test::pumpFor (300);
        EXPECT_EQ ((bool) state()[VLW::PLUGIN_INIT], c.takeOverAfter);
        EXPECT_EQ (knobValuesPending(), c.sentAfter);
        if (c.sentAfter)
            EXPECT_TRUE (processor->knobBatchProcessor.buildAddress().contains (
                "2/" + juce::String (value)));
    }
}

} // namespace

namespace
{
// A stored unit that is switched off: its check takes seconds, the host waits for none of them.
class RestoreWithUnitAwayTest : public ::testing::Test
{
protected:
    // An address in the test network that never answers, so the check of the stored unit takes
    // seconds.
    static constexpr const char* awayIp = "192.0.2.20";

    RestoreWithUnitAwayTest()
    {
        // Registers awayIp on the test network so that what is sent to it gets no reply.
        network.addDroppingAddress (net, awayIp);
        processor = std::make_unique<PluginProcessor>();
        processor->stopTimer();
        // Waits out the start-up reconnection attempt so it does not overlap the restore.
        VLW::Test::pumpUntil ([this] { return ! processor->reconnectRunning; }, 15000);
        // Connected, outside the take-over period and with the stored unit at awayIp, so the
        // restore starts a check that has to wait for its time to run out.
        processor->apvts.state.setProperty (VLW::CONNECTION, true, nullptr);
        processor->apvts.state.setProperty (VLW::PLUGIN_INIT, false, nullptr);
        processor->apvts.state.setProperty (VLW::DEVICE_IP, awayIp, nullptr);
        processor->knobBatchProcessor.stopTimer();
    }

    VLW::Test::TestNetwork network;
    const int net = network.addNetwork ("192.0.2");
    std::unique_ptr<PluginProcessor> processor;
};
} // namespace

TEST_F (RestoreWithUnitAwayTest, HostIsBackAtOnceAndTheValuesFollowTheCheck)
{
    const auto chunk = chunkOf ("<VMZ><PARAM id=\"4\" value=\"44\"/></VMZ>");

    const auto start = juce::Time::getMillisecondCounterHiRes();
    processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
    const auto tookMs = juce::Time::getMillisecondCounterHiRes() - start;
    std::cout << "[ measured ] restore with the stored unit away: " << juce::roundToInt (tookMs)
              << " ms" << std::endl;
    // The host's call must return within 500 ms even though the check takes seconds, and the
    // parameter is already applied.
    EXPECT_LT (tookMs, 500.0);
    EXPECT_FLOAT_EQ (processor->apvts.getRawParameterValue ("4")->load(), 44.0f);

    VLW::Test::pumpFor (1000);
    // After a second of pumping the check is still running, so nothing is queued yet.
    EXPECT_TRUE (processor->knobBatchProcessor.buildAddress().endsWith ("/knob?"));

    // Once the check gives up on the silent unit, the restored value 44 for knob 4 is queued, and
    // the take-over period has not started.
    EXPECT_TRUE (VLW::Test::pumpUntil (
        [&] { return processor->knobBatchProcessor.buildAddress().contains ("4/44"); }, 10000));
    EXPECT_FALSE ((bool) processor->apvts.state[VLW::PLUGIN_INIT]);
}
