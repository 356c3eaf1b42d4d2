/*
 * Builds the unit's settings page from one brightness slider bound to the state. Its static column
 * layout is also used by the plug-in settings page, which shares this page's colour.
 */
#include "editor/DeviceSettingsComponent.h"
#include "Identifiers.h"

const juce::Colour DeviceSettingsComponent::pageColour { 0xff2f4f4f };

namespace
{
constexpr float itemWidth = 220.0f;
constexpr float itemHeight = 80.0f;
constexpr float itemMargin = 10.0f;
// This value is written to the state through the slider when the page is built. It is not read
// from the state.
constexpr double brightnessOnOpen = 10.0;
} // namespace

DeviceSettingsComponent::DeviceSettingsComponent (juce::AudioProcessorValueTreeState& state)
    : valueTreeState (state)
{
    brightnessSlider = std::make_unique<LabeledSlider> (VLW::BRIGHTNESS_SCREEN_LED, valueTreeState);

    // The slider starts at 0, so this always moves it, and its change writes 10 to the state.
    brightnessSlider->slider.setValue (brightnessOnOpen, juce::sendNotificationAsync);
    brightnessSlider->setText ("Brightness Screen & LED");
    addAndMakeVisible (*brightnessSlider);
}

DeviceSettingsComponent::~DeviceSettingsComponent() = default;

void DeviceSettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (pageColour);
}

void DeviceSettingsComponent::resized()
{
    juce::Array<juce::Component*> items;
    // Every child joins the column in child order, so any child added later is laid out too.
    for (auto* child : getChildren())
        items.add (child);
    layOutColumn (*this, items);
}

void DeviceSettingsComponent::layOutColumn (juce::Component& page,
                                            const juce::Array<juce::Component*>& items)
{
    // The column does not wrap, and its items are centred across and packed from the top. Each
    // item is 220 by 80 with 10 above it and 10 to its left, so the first spans y 10 to 90 and the
    // second y 100 to 180.
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    box.flexWrap = juce::FlexBox::Wrap::noWrap;
    box.alignContent = juce::FlexBox::AlignContent::stretch;
    box.alignItems = juce::FlexBox::AlignItems::center;
    box.justifyContent = juce::FlexBox::JustifyContent::flexStart;

    for (auto* item : items)
        box.items.add (juce::FlexItem (*item)
                           .withWidth (itemWidth)
                           .withHeight (itemHeight)
                           .withMargin ({ itemMargin, 0.0f, 0.0f, itemMargin }));

    box.performLayout (page.getLocalBounds());
}
