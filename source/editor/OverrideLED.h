#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace VLW
{
// The small lamp in a knob's corner that says the unit's front panel has taken this control.
class OverrideLED : public juce::Component
{
public:
    enum ColourIds
    {
        ledColourId = 0x2000000
    };

    void paint (juce::Graphics& g) override;
};
} // namespace VLW
