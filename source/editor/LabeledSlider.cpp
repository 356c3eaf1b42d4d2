/*
 * Binds a titled horizontal slider to one root property in both directions. A slider change writes
 * the property, and any change to that property moves the slider, always on the message thread.
 */
#include "editor/LabeledSlider.h"

namespace
{
constexpr int sliderMargin = 10;
constexpr int textBoxWidth = 80;
constexpr int textBoxHeight = 20;
} // namespace

LabeledSlider::LabeledSlider (const juce::Identifier& property,
                              juce::AudioProcessorValueTreeState& state)
    : valueTreeState (state), propertyId (property)
{
    setText (property.toString());
    setTextLabelPosition (juce::Justification::centredTop);

    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, textBoxWidth, textBoxHeight);
    addAndMakeVisible (slider);
    slider.setNumDecimalPlacesToDisplay (0);

    // Every change writes back, including one made by updateFromState. The loop ends because an
    // equal value sets off no further slider or tree notification.
    slider.onValueChange = [this] {
        valueTreeState.state.setProperty (propertyId, slider.getValue(), nullptr);
    };

    valueTreeState.state.addListener (this);
}

LabeledSlider::~LabeledSlider()
{
    valueTreeState.state.removeListener (this);
}

void LabeledSlider::updateFromState()
{
    const double value = valueTreeState.state.getProperty (propertyId, 0.0);
    // With asynchronous notification, the write-back from onValueChange comes later, on the
    // message thread.
    slider.setValue (value, juce::sendNotificationAsync);
}

void LabeledSlider::resized()
{
    slider.setBounds (getLocalBounds().reduced (sliderMargin));
}

void LabeledSlider::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // A child tree's property with this name also passes here, but updateFromState still reads the
    // root.
    if (property != propertyId)
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        updateFromState();
        return;
    }

    // The slider belongs to the message thread; a write from elsewhere is taken there.
    juce::MessageManager::callAsync ([self = juce::Component::SafePointer<LabeledSlider> (this)] {
        if (self != nullptr)
            self->updateFromState();
    });
}
