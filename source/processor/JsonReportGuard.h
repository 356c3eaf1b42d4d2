#pragma once

#include <juce_core/juce_core.h>

namespace VLW
{
// Unit reports come from the network, and the framework's JSON reader trusts its text in two
// ways: it recurses once per array or object level, so deep nesting overruns the stack, and it
// gathers a number's integer digits in a 64-bit integer and its exponent digits in an int,
// without an overflow check. This scan tells whether a text is safe to give the reader: at most
// depthLimit levels, and no integer part or exponent with more digits than those always hold. Text
// inside strings (either quote) does not count; it never counts fewer levels than the reader would
// build.
class JsonReportGuard
{
public:
    static constexpr int maxDepth = 32;
    static constexpr int maxIntegerDigits = 18;
    static constexpr int maxExponentDigits = 8;

    static bool isSafeToRead (const juce::String& text, int depthLimit = maxDepth);
};
} // namespace VLW
