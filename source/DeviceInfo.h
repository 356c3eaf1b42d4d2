#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Handed to the HTTP client and the device finder; the client reaches the state through it.
struct DeviceInfo
{
    juce::int64 type = 0;
    juce::ValueTree* state = nullptr;
    juce::String name;
};
