#pragma once

#include <juce_core/juce_core.h>

namespace VLW
{
// The framework's JSON reader recurses once per array or object level, so a report nested deeply
// enough overruns the stack of the thread that reads it. Reports come from the network; this
// scan tells whether a text stays within a depth limit before it is read. Brackets inside
// strings (either quote) do not count; it never counts fewer levels than the reader would build.
class JsonNestingGuard
{
public:
    static constexpr int maxDepth = 32;

    static bool isWithinLimit (const juce::String& text, int depthLimit = maxDepth);
};
} // namespace VLW
