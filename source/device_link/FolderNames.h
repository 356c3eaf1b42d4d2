#pragma once

#include <juce_core/juce_core.h>

namespace VLW
{
/*  Folders built from texts of the state, which a preset or a host's saved state can set. Such a
    text names one folder level below a folder of ours and nothing else: a text that could lead
    elsewhere (a separator, ".", "..", a path of its own, a control character) is not used, and
    the default takes its place.
*/
class FolderNames
{
public:
    static constexpr const char* defaultDeviceName = "VMZ";

    // True when the text names one folder level, or none when empty.
    static bool isPlainName (const juce::String& name);

    // The event log's and the IP file's device folder.
    static juce::String deviceFolder (const juce::String& deviceName);

    // The IP file's role folder: "1" for the serving instance, else SLAVE_INDEX (empty: none).
    static juce::String roleFolder (bool serving, const juce::String& slaveIndex);

    // The device settings file's folder: the path given when it lies inside the roaming
    // application-data folder, else that folder's default for the device; no folder when the
    // application-data folder is unknown.
    static juce::File deviceSettingsFolder (const juce::String& path,
                                            const juce::String& deviceName);
};
} // namespace VLW
