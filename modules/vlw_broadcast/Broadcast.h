#pragma once

#include <juce_core/juce_core.h>

namespace VLW
{
class Broadcast
{
public:
    int broadcastToAllInterfaces();

    juce::CriticalSection listLock;
    juce::String lastFoundIp;
    juce::Array<juce::String> foundIps;
    juce::Array<juce::String> foundSerials;
};
} // namespace VLW
