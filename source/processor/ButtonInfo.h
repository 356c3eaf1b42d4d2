#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Where the editor puts the bypass switch.
struct ButtonInfo
{
    juce::ParameterID parameterId;
    juce::String name;
    bool defaultValue = false;
    juce::Rectangle<int> bounds;
};
