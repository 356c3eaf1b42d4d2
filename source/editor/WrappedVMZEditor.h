#pragma once

#include "processor/PluginProcessor.h"
#include "processor/StoredNumbers.h"
#include "editor/SettingsWindow.h"
#include "editor/VMZEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The window content a host shows: holds the panel at its home size and scales it as a whole
// to the window, keeping the aspect ratio. The last size the user chose is kept as a scale in
// the "VMZ" settings file and used for the next editor.
class WrappedVMZEditor : public juce::AudioProcessorEditor, public juce::ValueTree::Listener
{
public:
    static constexpr double minimumScale = 0.5;
    static constexpr double maximumScale = 3.0;

    WrappedVMZEditor (VLW::PluginProcessor& processorToShow,
                      juce::AudioProcessorValueTreeState& state);
    ~WrappedVMZEditor() override;

    void resized() override;

    // The settings file shared by every editor of every instance.
    static juce::PropertiesFile::Options settingsOptions();

private:
    double readStoredScale();
    float scaleOfWidth() const;
    bool isSizeChosenByUser();
    bool isMouseButtonHeldOutsidePanel() const;
    void storeScale (float scale);

    VMZEditor editor;
    juce::AudioProcessorValueTreeState& valueTreeState;
    VLW::PluginProcessor& pluginProcessor;
    SettingsWindow settingsWindow;
    juce::ApplicationProperties properties;

    static constexpr juce::uint32 dragTailMs = 250;
    juce::uint32 lastUserResizeMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WrappedVMZEditor)
};
