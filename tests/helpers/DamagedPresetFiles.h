#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace VLW::Test
{
// A preset file that holds no readable preset, as users have found them in the preset folder.
struct DamagedPresetFile
{
    juce::String name; // the preset name, without the extension
    juce::MemoryBlock content;

    // Writes the file as "<name>.fxb" into the folder and returns it.
    juce::File writeInto (const juce::File& folder) const;
};

// One file for each kind of damage: zero bytes, a real preset cut short, random bytes, a real
// preset under another root element, 200,000 nested elements, 20 MB of text, and a real preset
// padded past a megabyte.
std::vector<DamagedPresetFile> damagedPresetFiles (const juce::File& savedPreset);
} // namespace VLW::Test
