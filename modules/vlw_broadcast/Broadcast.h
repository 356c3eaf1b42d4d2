#pragma once

#include <juce_core/juce_core.h>

namespace VLW
{
class Broadcast
{
public:
    virtual ~Broadcast() = default;

    virtual int broadcastToAllInterfaces();

    juce::CriticalSection listLock;
    juce::String lastFoundIp;
    juce::Array<juce::String> foundIps;
    juce::Array<juce::String> foundSerials;
};
} // namespace VLW
