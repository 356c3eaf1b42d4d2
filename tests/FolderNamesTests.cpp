/*
 * Checks that folder names taken from plugin state are accepted only when they name a single
 * folder level. It also checks that a processor fed hostile names and paths still writes only
 * under the roaming, local application-data and shared-documents folders. The first test calls the
 * name predicate directly and checks the fallbacks of deviceFolder and roleFolder. The second
 * drives a full processor through five hostile property sets and destroys it. It then scans the
 * test home for any file lying outside those three roots.
 */
#include "device_link/EventLog.h"
#include "device_link/FolderNames.h"
#include "Identifiers.h"
#include "processor/PluginProcessor.h"
#include "SystemFolders.h"
#include "helpers/MessagePump.h"
#include "helpers/TestEnvironment.h"
#include "helpers/UnitListEntry.h"
#include "vlw_tcp_ip/TcpIp.h"

#include <gtest/gtest.h>

using VLW::FolderNames;

TEST (FolderNames, OnlyATextNamingOneFolderLevelIsUsed)
{
    // Each case pairs a text with the answer isPlainName must give for it.
    struct Case
    {
        juce::String name;
        bool plain;
    };
    // Empty, digit-only, spaced, non-ASCII and dot-prefixed names pass; a lone dot or dot-dot,
    // either slash, a leading tilde and control characters such as newline, tab and DEL are
    // refused.
    const Case cases[] = {
        { "VMZ", true },
        { "", true },
        { "3", true },
        { "My Unit", true },
        { juce::CharPointer_UTF8 ("\xc3\x9cnit"), true },
        { "..x", true },
        { ".", false },
        { "..", false },
        { "a/b", false },
        { "a\\b", false },
        { "/tmp", false },
        { "~", false },
        { "~user", false },
        { "x\ny", false },
        { "tab\t", false },
        { "del\x7f", false },
        { "../../x", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (FolderNames::isPlainName (c.name), c.plain) << c.name;

    // A refused device name falls back to "VMZ", and a refused index gives "" or "1" depending on
    // roleFolder's first argument.
    EXPECT_EQ (FolderNames::deviceFolder ("../../somewhere"), "VMZ");
    EXPECT_EQ (FolderNames::roleFolder (false, ".."), "");
    EXPECT_EQ (FolderNames::roleFolder (true, ".."), "1");
}

namespace
{
juce::File home()
{
    // Root that the second test scans recursively for every file written.
    return juce::File (juce::String (VLW::Test::TestEnvironment::home()));
}

// isAChildOf matches at any depth, so files in subfolders of a root also count.
bool liesInOneOf (const juce::File& file, const juce::Array<juce::File>& folders)
{
    for (const auto& folder : folders)
        if (file.isAChildOf (folder))
            return true;
    return false;
}
} // namespace

// A preset or saved state whose folder texts point elsewhere: the event log, the IP file and the
// device settings still go into the application-data folders, and nowhere else.
TEST (FolderNames, HostileStateTextsWriteNothingOutsideTheApplicationDataFolders)
{
    const auto outside = home().getChildFile ("outside");
    const auto roaming = juce::File (juce::String (VLW::SystemFolders::roamingAppData()));
    const auto local = juce::File (juce::String (VLW::SystemFolders::localAppData()));
    const auto documents = juce::File (juce::String (VLW::SystemFolders::sharedDocuments()));

    const juce::String hostileNames[] = { "../../outside", outside.getFullPathName(), "..",
                                          "~/outside", "x\n/../../../outside" };
    const juce::String hostilePaths[] = { roaming.getFullPathName() + "/../../outside",
                                          outside.getFullPathName(), "relative/outside" };

    // Stopping the timer and waiting up to 10 s for the start-up reconnect leaves only the loop's
    // own calls to write files.
    auto processor = std::make_unique<VLW::PluginProcessor>();
    processor->stopTimer();
    VLW::Test::pumpUntil ([&] { return ! processor->reconnectRunning; }, 10000);
    auto& state = processor->apvts.state;
    // Adds a unit whose address matches the setIP call below.
    state.getChildWithName (VLW::DEVICE_IP_LIST)
        .appendChild (VLW::Test::unitEntry ("192.0.2.10", "S-10"), nullptr);

    for (int i = 0; i < 5; ++i)
    {
        const auto& name = hostileNames[i];
        state.setProperty (VLW::DEVICE_NAME, name, nullptr);
        state.setProperty (VLW::SLAVE_INDEX, name, nullptr);
        state.setProperty (VLW::SERVER, false, nullptr);
        // i % 3 cycles the three paths over the five names as 0, 1, 2, 0, 1.
        state.setProperty (VLW::APPDATA_PATH, hostilePaths[i % 3], nullptr);

        processor->tcpIp->setIP ("192.0.2.10");
        writeLog (121, "a line", "test", 1, name.toStdString());
        juce::MemoryBlock chunk;
        processor->getStateInformation (chunk);
    }
    // Destroying the processor first means anything written during shutdown is scanned too.
    processor.reset();

    // Every hostile text must collapse to the default "VMZ" folder, leaving exactly one file in
    // its local folder.
    EXPECT_FALSE (outside.exists());
    for (const auto& file : home().findChildFiles (juce::File::findFiles, true, "*"))
        EXPECT_TRUE (liesInOneOf (file, { roaming, local, documents })) << file.getFullPathName();

    EXPECT_TRUE (roaming.getChildFile ("Vorlundwerk/VMZ/IP.txt").existsAsFile());
    EXPECT_TRUE (roaming.getChildFile ("Vorlund/VMZ/device_settings.xml").existsAsFile());
    EXPECT_EQ (
        local.getChildFile ("Vorlundwerk/VMZ").findChildFiles (juce::File::findFiles, false).size(),
        1);
}
