#pragma once

#include "editor/OverrideLED.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace VLW
{
// A knob with its override lamp. It follows the override flag under its parameter's "PARAM"
// node: while the unit reports the control as taken on its front panel, the lamp is lit and the
// knob cannot be moved. Lives and listens on the message thread only.
class SliderWithOverrideLED : public juce::Component, public juce::ValueTree::Listener
{
public:
    explicit SliderWithOverrideLED (juce::ValueTree parameterNode);
    ~SliderWithOverrideLED() override;

    void resized() override;

    // Listens to another parameter node from now on (a preset load replaces the whole state).
    void follow (juce::ValueTree parameterNode);

    void valueTreePropertyChanged (juce::ValueTree& tree,
                                   const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;

    juce::Slider slider;

private:
    void showOverride (bool overridden);
    void showStoredOverride();

    OverrideLED led;
    juce::ValueTree parameterState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderWithOverrideLED)
};
} // namespace VLW
