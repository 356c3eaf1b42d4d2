#pragma once

#include <juce_core/juce_core.h>

namespace VLW::Test
{
// Every line the event log holds in the sub-folder, oldest first.
juce::StringArray readEventLog (const juce::String& subFolder);
} // namespace VLW::Test
