#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// A titled slider bound to one property of the state root. Its range of 0 to 10 pulls a value
// that moves it back into that range: the slider's change writes its own value back.
class LabeledSlider : public juce::GroupComponent, public juce::ValueTree::Listener
{
public:
    LabeledSlider (const juce::Identifier& property, juce::AudioProcessorValueTreeState& state);
    ~LabeledSlider() override;

    // Moves the slider to the root's value of the property (a missing property reads as 0).
    void updateFromState();

    void resized() override;
    void valueTreePropertyChanged (juce::ValueTree& tree,
                                   const juce::Identifier& property) override;

    juce::Slider slider;

private:
    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::Identifier propertyId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabeledSlider)
};
