#pragma once

#include "Identifiers.h"

namespace VLW::Test
{
// One entry of the list of units found, as discovery builds it.
inline juce::ValueTree unitEntry (const juce::String& ip, const juce::String& serial)
{
    juce::ValueTree entry (VLW::DEVICE_IP);
    entry.setProperty (VLW::DEVICE_IP, ip, nullptr);
    entry.setProperty (VLW::SERIAL, serial, nullptr);
    return entry;
}
} // namespace VLW::Test
