#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Where the editor puts one knob, and the range of its parameter.
struct KnobInfo
{
    juce::ParameterID parameterId;
    juce::String name;
    float minValue = 0.0f;
    float maxValue = 255.0f;
    float defaultValue = 0.0f;
    juce::Rectangle<int> bounds;
};
