#include "RegularFileReader.h"
#include "helpers/Watchdog.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using VLW::RegularFileReader;

// Only a regular file within the limit is read, whole; anything else is refused at once, also
// what reports a size of none while it holds more (a process file) or never ends (a device).
TEST (RegularFileReader, ReadsARegularFileWithinTheLimitAndRefusesAllElse)
{
    constexpr std::size_t limit = 16;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("reader", "");
    ASSERT_TRUE (folder.createDirectory());

    const auto withText = [] (const char* text) {
        return [text] (const juce::File& file) { file.replaceWithText (text); };
    };
    const auto linkTo = [] (const char* target) {
        return [target] (const juce::File& file) {
            juce::File (target).createSymbolicLink (file, true);
        };
    };
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> make;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        { "short", withText ("<VMZ/>"), "<VMZ/>" },
        { "empty", [] (const juce::File& file) { file.create(); }, "" },
        { "at the limit", withText ("0123456789abcdef"), "0123456789abcdef" },
        { "past the limit", withText ("0123456789abcdef!"), std::nullopt },
        { "named pipe",
          [] (const juce::File& file) { ::mkfifo (file.getFullPathName().toRawUTF8(), 0600); },
          std::nullopt },
        { "endless device", linkTo ("/dev/zero"), std::nullopt },
        { "process file reporting no size", linkTo ("/proc/self/status"), std::nullopt },
        { "folder", [] (const juce::File& file) { file.createDirectory(); }, std::nullopt },
        { "missing", [] (const juce::File&) {}, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        c.make (file);

        const VLW::Test::Watchdog watchdog (std::string ("reading the ") + c.name);
        EXPECT_EQ (RegularFileReader::readWhole (file.getFullPathName().toStdString(), limit),
                   c.expected);
    }
    folder.deleteRecursively();
}

// Whether a file was opened, as the file system tells whoever watches it.
class OpenWatch
{
public:
    explicit OpenWatch (const juce::File& file)
    {
        inotify_add_watch (events, file.getFullPathName().toRawUTF8(), IN_OPEN);
    }

    ~OpenWatch() { ::close (events); }

    // The events are queued by the open itself, so whatever was opened shows at once.
    bool sawAnOpen() const
    {
        alignas (inotify_event) char buffer[4096];
        bool opened = false;
        for (ssize_t got; (got = ::read (events, buffer, sizeof (buffer))) > 0;)
        {
            for (auto* next = buffer; next < buffer + got;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (next);
                opened = opened || (event->mask & IN_OPEN) != 0;
                next += sizeof (inotify_event) + event->len;
            }
        }
        return opened;
    }

private:
    const int events = inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
};

// Opening a device can have effects of its own, and opening a named pipe wakes whoever waits on
// it: only what is a regular file when looked at is ever opened, also through a preset's name
// that links elsewhere.
TEST (RegularFileReader, OpensNothingButARegularFile)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("reader", "");
    ASSERT_TRUE (folder.createDirectory());
    const auto pipe = folder.getChildFile ("pipe");
    const auto preset = folder.getChildFile ("preset.fxb");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (preset.replaceWithText ("<VMZ/>"));
    ASSERT_TRUE (pipe.createSymbolicLink (folder.getChildFile ("x.fxb"), true));
    ASSERT_TRUE (preset.createSymbolicLink (folder.getChildFile ("link.fxb"), true));

    struct Case
    {
        const char* read;
        juce::File watched;
        bool opened;
    };
    const Case cases[] = {
        { "x.fxb", pipe, false },
        { "pipe", pipe, false },
        // The watch does see an open.
        { "preset.fxb", preset, true },
        { "link.fxb", preset, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.read);
        const OpenWatch watch (c.watched);
        const VLW::Test::Watchdog watchdog (std::string ("reading ") + c.read);

        const auto bytes = RegularFileReader::readWhole (
            folder.getChildFile (c.read).getFullPathName().toStdString(), 16);

        EXPECT_EQ (watch.sawAnOpen(), c.opened);
        EXPECT_EQ (bytes.has_value(), c.opened);
    }
    folder.deleteRecursively();
}
} // namespace
