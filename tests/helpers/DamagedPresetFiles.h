#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace VLW::Test
{
// A preset file that holds no readable preset, as users have found them in the preset folder.
struct DamagedPresetFile
{
    // What the name stands for besides a regular file. Both report a size of zero: a named pipe
    // that no one writes to, whose reader waits, and a link to /dev/zero, which never ends.
    enum class Kind
    {
        regularFile,
        namedPipe,
        linkToEndlessDevice
    };

    juce::String name;         // the preset name, without the extension
    juce::MemoryBlock content; // of a regular file
    Kind kind = Kind::regularFile;

    // Writes the file as "<name>.fxb" into the folder and returns it.
    juce::File writeInto (const juce::File& folder) const;
};

// One file for each kind of damage: zero bytes, a real preset cut short, random bytes, a real
// preset under another root element, 200,000 nested elements, 20 MB of text, a real preset
// padded past a megabyte, a named pipe and a link to an endless device.
std::vector<DamagedPresetFile> damagedPresetFiles (const juce::File& savedPreset);
} // namespace VLW::Test
