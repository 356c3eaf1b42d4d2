/*
 * Checks texts from the state before they become folder names, falling back to a default when a
 * check fails. isPlainName refuses ".", "..", separators, a leading "~", absolute paths and
 * control characters. deviceSettingsFolder also needs an absolute slash path, every level plain,
 * inside the roaming application-data folder.
 */
#include "device_link/FolderNames.h"
#include "SystemFolders.h"

namespace VLW
{
namespace
{
bool hasControlCharacter (const juce::String& text)
{
    // C0 controls, DEL and C1 controls.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (const auto c = *p; c < 0x20 || (c >= 0x7f && c < 0xa0))
            return true;
    return false;
}

// The framework takes a leading "~" as the home folder.
bool looksLikeAPath (const juce::String& name)
{
    return name.containsAnyOf ("/\\") || name.startsWithChar ('~')
           || juce::File::isAbsolutePath (name);
}

bool hasPlainLevels (const juce::String& path)
{
    auto levels = juce::StringArray::fromTokens (path, "/", {});
    // Doubled or trailing slashes give empty levels, so "/a//b/" checks only "a" and "b".
    levels.removeEmptyStrings();
    for (const auto& level : levels)
        if (! FolderNames::isPlainName (level))
            return false;
    return true;
}
} // namespace

bool FolderNames::isPlainName (const juce::String& name)
{
    // An empty name passes, since none of the tests fires on it.
    return name != "." && name != ".." && ! looksLikeAPath (name) && ! hasControlCharacter (name);
}

juce::String FolderNames::deviceFolder (const juce::String& deviceName)
{
    // For example "../x" gives "VMZ".
    return isPlainName (deviceName) ? deviceName : juce::String (defaultDeviceName);
}

juce::String FolderNames::roleFolder (bool serving, const juce::String& slaveIndex)
{
    if (serving)
        return "1";
    // An unusable index gives an empty text.
    return isPlainName (slaveIndex) ? slaveIndex : juce::String();
}

juce::File FolderNames::deviceSettingsFolder (const juce::String& path,
                                              const juce::String& deviceName)
{
    const auto base = SystemFolders::roamingAppData();
    // An unknown base yields a default juce::File.
    if (base.empty())
        return {};

    const juce::File appData { juce::String (base) };
    const auto fallback = appData.getChildFile ("Vorlund").getChildFile (deviceFolder (deviceName));

    // Checked as written: the framework resolves ".." before any test could see it.
    if (! path.startsWithChar ('/') || ! hasPlainLevels (path))
        return fallback;

    const juce::File folder (path);
    // A plain path outside it, such as "/tmp/x", also gets the fallback.
    return folder.isAChildOf (appData) ? folder : fallback;
}
} // namespace VLW
