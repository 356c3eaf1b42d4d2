#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Service
{
// Saves the whole shared state as preset files in one folder that every instance shares, and
// loads them back. The unit in use, the list of units found, the link's run-time properties and
// the unit's override flags belong to the running instance: a load keeps the running ones.
// Message thread only.
class PresetManager : private juce::ValueTree::Listener
{
public:
    PresetManager (juce::AudioProcessorValueTreeState& stateToManage, juce::String makerFolderName,
                   juce::String productFolderName);
    ~PresetManager() override;

    // Each tells whether it did what it is named for: a load of a file that cannot be read, a
    // save under a name that is empty once trimmed, or one the file system refuses, returns false.
    bool loadPreset (const juce::String& presetName);
    bool savePreset (const juce::String& presetName);
    void deletePreset (const juce::String& presetName);

    // Each loads the neighbouring entry of getAllPresets() (wrapping round), passing over files
    // that cannot be read, and returns the index of the preset loaded: -1 when there are no
    // presets or none of them can be read.
    int loadPreviousPreset();
    int loadNextPreset();

    juce::StringArray getAllPresets() const;
    juce::String getCurrentPreset() const;

    const juce::File& getPresetFolder() const noexcept { return presetFolder; }
    const juce::String& getExtension() const noexcept { return extension; }

private:
    void valueTreePropertyChanged (juce::ValueTree& tree,
                                   const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    // The file of a preset name, or an invalid File when the name is empty or would lead out of
    // the preset folder.
    juce::File fileForName (const juce::String& presetName) const;
    static constexpr size_t maxPresetFileBytes = 1024 * 1024;
    static juce::ValueTree readPresetTree (const juce::File& file);
    void keepRunningLinkProperties (juce::ValueTree& newState) const;
    void keepRunningOverrideFlags (juce::ValueTree& newState) const;
    void bindValues (juce::ValueTree& tree);
    int loadPresetAtOffset (int offset);
    juce::Identifier presetNameId() const { return presetNameKey; }

    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::Value currentPreset;
    juce::Value deviceIpValue;
    juce::ValueTree deviceIpList;
    juce::File presetFolder;
    juce::String extension { "fxb" };
    juce::String presetNameKey { "presetName" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
} // namespace Service
