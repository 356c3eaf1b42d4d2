#pragma once

#include "editor/LabeledSlider.h"

// The unit's settings page: the brightness of its screen and LEDs. Never shown; creating it sets
// the brightness to 10.
class DeviceSettingsComponent : public juce::Component
{
public:
    explicit DeviceSettingsComponent (juce::AudioProcessorValueTreeState& state);
    ~DeviceSettingsComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // One layout for both settings pages: a column of fixed-size items.
    static void layOutColumn (juce::Component& page, const juce::Array<juce::Component*>& items);
    static const juce::Colour pageColour;

private:
    juce::AudioProcessorValueTreeState& valueTreeState;
    std::unique_ptr<LabeledSlider> brightnessSlider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceSettingsComponent)
};
