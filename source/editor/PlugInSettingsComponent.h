#pragma once

#include "editor/LabeledSlider.h"

// The plug-in's settings page: knob resolution, frame-rate limit and size, and a toggle that
// nothing reads. Never shown.
class PlugInSettingsComponent : public juce::Component
{
public:
    explicit PlugInSettingsComponent (juce::AudioProcessorValueTreeState& state);
    ~PlugInSettingsComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    static const juce::Identifier knobResolutionKey;

private:
    juce::AudioProcessorValueTreeState& valueTreeState;
    std::unique_ptr<juce::ToggleButton> ignoreEmptyPresetsToggle;
    std::unique_ptr<LabeledSlider> pluginSizeSlider;
    std::unique_ptr<LabeledSlider> limitFpsSlider;
    std::unique_ptr<LabeledSlider> knobResolutionSlider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlugInSettingsComponent)
};
