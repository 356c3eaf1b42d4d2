/*
 * Builds the plug-in settings page from three sliders bound to state properties and one toggle
 * that is bound to nothing. It stacks them with the device page's column layout and paints them
 * with that page's colour.
 */
#include "editor/PlugInSettingsComponent.h"
#include "editor/DeviceSettingsComponent.h"
#include "Identifiers.h"

const juce::Identifier PlugInSettingsComponent::knobResolutionKey { VLW::KNOB_RESOLUTION_SETTING };

PlugInSettingsComponent::PlugInSettingsComponent (juce::AudioProcessorValueTreeState& state)
    : valueTreeState (state)
{
    knobResolutionSlider = std::make_unique<LabeledSlider> (knobResolutionKey, valueTreeState);
    limitFpsSlider = std::make_unique<LabeledSlider> (VLW::LIMIT_FPS, valueTreeState);
    pluginSizeSlider = std::make_unique<LabeledSlider> (VLW::PLUGIN_SIZE, valueTreeState);

    ignoreEmptyPresetsToggle =
        std::make_unique<juce::ToggleButton> ("Ignore Empty Presets (ProTools Only)");

    // Each slider starts from the property it is bound to, when the state holds it.
    const auto root = valueTreeState.state;
    // A missing property leaves its slider untouched, rather than moving it to the 0 that
    // updateFromState would read.
    if (root.hasProperty (VLW::LIMIT_FPS))
        limitFpsSlider->updateFromState();
    if (root.hasProperty (VLW::PLUGIN_SIZE))
        pluginSizeSlider->updateFromState();
    if (root.hasProperty (knobResolutionKey))
        knobResolutionSlider->updateFromState();

    addAndMakeVisible (*knobResolutionSlider);
    addAndMakeVisible (*limitFpsSlider);
    addAndMakeVisible (*pluginSizeSlider);
    addAndMakeVisible (*ignoreEmptyPresetsToggle);
}

PlugInSettingsComponent::~PlugInSettingsComponent()
{
    // The children are freed one by one in this order. Each slider removes its state listener as
    // it goes.
    knobResolutionSlider.reset();
    limitFpsSlider.reset();
    pluginSizeSlider.reset();
    ignoreEmptyPresetsToggle.reset();
}

void PlugInSettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (DeviceSettingsComponent::pageColour);
}

void PlugInSettingsComponent::resized()
{
    // The explicit list fixes the column from top to bottom as resolution, frame rate, size, then
    // the toggle, whatever the child order.
    DeviceSettingsComponent::layOutColumn (*this, { knobResolutionSlider.get(),
                                                    limitFpsSlider.get(), pluginSizeSlider.get(),
                                                    ignoreEmptyPresetsToggle.get() });
}
