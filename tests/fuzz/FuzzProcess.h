#pragma once

#include "processor/PluginProcessor.h"

#include <cstddef>
#include <cstdint>

// What every fuzz target shares. Each fuzz process first moves into a network namespace of its
// own with a temporary home (as the test processes do), then makes this thread JUCE's message
// thread, so the product's message-thread code can be called directly.
namespace VLW::Fuzz
{
// The one processor of this process, built on first use once its start-up search has ended.
// It is reused for every input and never destroyed.
PluginProcessor& processor();

// Ends the process with the reason when the condition fails; libFuzzer keeps the input.
void require (bool condition, const juce::String& what);

// Every parameter normalised, finite and within its range; with checkTree also the values the
// tree holds for them (a replaced tree catches up with its parameters only on the next flush).
void requireValidState (PluginProcessor& processor, bool checkTree);

// The bytes as a report text, one character per byte up to the first zero byte.
juce::String textOf (const std::uint8_t* data, std::size_t size);
} // namespace VLW::Fuzz
