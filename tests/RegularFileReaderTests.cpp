#include "RegularFileReader.h"
#include "helpers/Watchdog.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <sys/stat.h>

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
} // namespace
