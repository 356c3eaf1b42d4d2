/*
 * Tests writeLog, which appends one line of the form "code:::message:::file:::line:::" plus a
 * newline to a file named by today's local date under Vorlundwerk/<subfolder> in the data home.
 * The helpers rebuild the expected file name and the default folder under the test home, and read
 * back the one file a folder should hold. The tests cover folder creation, the XDG_DATA_HOME
 * override, field formatting, thousands grouping in the locale, file names shared across
 * subfolders, quiet failure when the folder is blocked, and threads writing at the same time.
 */
#include "device_link/EventLog.h"
#include "helpers/CommaLocale.h"
#include "helpers/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

namespace
{
// Builds the name as a two-digit day, a two-digit month and a four-digit year joined by hyphens,
// then ".txt".
juce::String todaysFileName()
{
    const std::time_t now = std::time (nullptr);
    std::tm local {};
    // localtime_r writes local time into the caller's struct rather than a shared static one.
    localtime_r (&now, &local);
    char buffer[80] {};
    std::strftime (buffer, sizeof (buffer), "%d-%m-%Y", &local);
    return juce::String (buffer) + ".txt";
}

juce::File defaultLogFolder (const juce::String& subFolder)
{
    // This is the root used when XDG_DATA_HOME is unset.
    return juce::File (juce::String (VLW::Test::TestEnvironment::home()))
        .getChildFile (".local/share/Vorlundwerk")
        .getChildFile (subFolder);
}

// The only log file of the folder, read raw: nothing is split or trimmed.
juce::String onlyLogFileText (const juce::File& folder)
{
    const auto files = folder.findChildFiles (juce::File::findFiles, false);
    // EXPECT rather than ASSERT, so the caller still gets a value: an empty string when the folder
    // holds no file.
    EXPECT_EQ (files.size(), 1);
    return files.isEmpty() ? juce::String() : files[0].loadFileAsString();
}
} // namespace

TEST (EventLog, FirstCallCreatesTheFoldersAndADateNamedFile)
{
    const auto folder = defaultLogFolder ("VMZ");
    // Precondition: the test home has no Vorlundwerk folder yet, so writeLog must create both
    // levels itself.
    ASSERT_FALSE (folder.getParentDirectory().exists());

    // Everything up to the last backslash is dropped, leaving "vlw_tcp_ip/TcpIp.cpp"; forward
    // slashes stay.
    writeLog (204, "Socket creation failed", "C:\\work\\modules\\vlw_tcp_ip/TcpIp.cpp", 169, "VMZ");

    const auto file = folder.getChildFile (todaysFileName());
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.loadFileAsString(),
               "204:::Socket creation failed:::vlw_tcp_ip/TcpIp.cpp:::169:::\n");
    // The question marks are escaped so they cannot form trigraphs.
    EXPECT_TRUE (file.getFileName().matchesWildcard ("\?\?-\?\?-\?\?\?\?.txt", false));
}

TEST (EventLog, FollowsTheDataHomeVariable)
{
    const auto dataHome = juce::File (juce::String (VLW::Test::TestEnvironment::home()))
                              .getChildFile ("elsewhere/data");
    setenv ("XDG_DATA_HOME", dataHome.getFullPathName().toRawUTF8(), 1);

    writeLog (1, "Start Broadcast To All Interfaces", "vlw_broadcast/Broadcast.cpp", 66, "VMZ");
    // Unset straight after the call so later tests use the default folder again.
    unsetenv ("XDG_DATA_HOME");

    EXPECT_TRUE (
        dataHome.getChildFile ("Vorlundwerk/VMZ").getChildFile (todaysFileName()).existsAsFile());
    // The default folder must not exist, showing the variable replaces that root rather than
    // adding a second one.
    EXPECT_FALSE (defaultLogFolder ("VMZ").exists());
}

TEST (EventLog, LinesAppendInTheFieldOrderWithNothingEscaped)
{
    struct Case
    {
        int code;
        juce::String message;
        const char* path;
        int line;
        juce::String expected;
    };

    // An empty message gives two separators back to back. "a\\b.cpp" becomes "b.cpp". A path
    // ending in a backslash leaves an empty file field. Signs and UTF-8 pass through unchanged.
    const Case cases[] = {
        { 204, "Socket creation failed", "D:\\src\\modules\\vlw_tcp_ip/TcpIp.cpp", 169,
          "204:::Socket creation failed:::vlw_tcp_ip/TcpIp.cpp:::169:::\n" },
        { 101, "path without backslash", "vlw_tcp_ip/TcpIp.cpp", 12,
          "101:::path without backslash:::vlw_tcp_ip/TcpIp.cpp:::12:::\n" },
        { 7, "", "a\\b.cpp", 1, "7::::::b.cpp:::1:::\n" },
        { -3, "a:::b\nc", "x.cpp", -1, "-3:::a:::b\nc:::x.cpp:::-1:::\n" },
        { 35, " Mit Broadcast Device gefunden ", "ends with\\", 0,
          "35::: Mit Broadcast Device gefunden ::::::0:::\n" },
        { 1, juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f"), "x.cpp", 2,
          juce::String::fromUTF8 ("1:::Gr\xc3\xbc\xc3\x9f:::x.cpp:::2:::\n") },
    };

    juce::String expected;
    for (const auto& c : cases)
    {
        writeLog (c.code, c.message, c.path, c.line, "Lines");
        expected += c.expected;
        // The whole file is compared after each call, so each call must append exactly its own
        // line and leave earlier lines intact.
        EXPECT_EQ (onlyLogFileText (defaultLogFolder ("Lines")), expected) << c.message;
    }
}

// A host may make the user's locale the C++ streams' global one, which groups thousands.
TEST (EventLog, NumbersKeepTheirPlainDigitsInAHostLocaleThatGroupsThousands)
{
    {
        // The scope ends before the file is read; 12345 must not come out with a separator.
        const VLW::Test::CommaLocale hostLocale;
        writeLog (-1204, "Socket creation failed", "vlw_tcp_ip/TcpIp.cpp", 12345, "VMZ");
    }
    EXPECT_EQ (onlyLogFileText (defaultLogFolder ("VMZ")),
               "-1204:::Socket creation failed:::vlw_tcp_ip/TcpIp.cpp:::12345:::\n");
}

TEST (EventLog, SubFoldersShareTheFileNameOfTheFirstCall)
{
    writeLog (1, "first", "x.cpp", 1, "One");
    writeLog (2, "second", "x.cpp", 2, "Two");

    const auto first = defaultLogFolder ("One").findChildFiles (juce::File::findFiles, false);
    const auto second = defaultLogFolder ("Two").findChildFiles (juce::File::findFiles, false);
    ASSERT_EQ (first.size(), 1);
    ASSERT_EQ (second.size(), 1);
    EXPECT_EQ (first[0].getFileName(), second[0].getFileName());
}

TEST (EventLog, UnwritableFolderDropsTheLineQuietly)
{
    // A plain file where the "Vorlundwerk" folder belongs: no folder, no file, no failure.
    const auto blocker = defaultLogFolder ("VMZ").getParentDirectory();
    // This creates only the data folder. The next line puts a plain file where Vorlundwerk
    // belongs, so creating the directory fails.
    ASSERT_TRUE (blocker.getParentDirectory().createDirectory());
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));

    writeLog (1, "dropped", "x.cpp", 1, "VMZ");
    EXPECT_EQ (blocker.loadFileAsString(), "not a folder");

    // The next call tries again from the start.
    ASSERT_TRUE (blocker.deleteFile());
    writeLog (2, "kept", "x.cpp", 2, "VMZ");
    EXPECT_EQ (onlyLogFileText (defaultLogFolder ("VMZ")), "2:::kept:::x.cpp:::2:::\n");
}

TEST (EventLog, ThreadsStartingTogetherWriteWholeLinesIntoOneFile)
{
    constexpr int numThreads = 8;
    constexpr int linesPerThread = 50;
    // Each thread counts itself in, then spins until all eight have arrived, so the writes,
    // including the first one that creates the folder, overlap.
    std::atomic<int> ready { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([t, &ready] {
            ++ready;
            while (ready.load() < numThreads)
                std::this_thread::yield();

            for (int i = 0; i < linesPerThread; ++i)
                writeLog (t, "thread " + juce::String (t) + " line " + juce::String (i), "x.cpp", i,
                          "Threads");
        });

    for (auto& thread : threads)
        thread.join();

    juce::StringArray lines;
    // addLines splits on newlines; the empty entry after the final newline is removed on the next
    // line.
    lines.addLines (onlyLogFileText (defaultLogFolder ("Threads")));
    lines.removeEmptyStrings();
    // 8 × 50 = 400 lines: none lost and none merged.
    ASSERT_EQ (lines.size(), numThreads * linesPerThread);

    for (int t = 0; t < numThreads; ++t)
        for (int i = 0; i < linesPerThread; ++i)
        {
            const auto line = juce::String (t) + ":::thread " + juce::String (t) + " line "
                              + juce::String (i) + ":::x.cpp:::" + juce::String (i) + ":::";
            // contains matches whole strings, so a line torn by another thread fails here.
            EXPECT_TRUE (lines.contains (line)) << line;
        }
}
