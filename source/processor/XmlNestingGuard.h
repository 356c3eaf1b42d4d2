#pragma once

#include <cstddef>

namespace VLW
{
// The framework's XML reader and tree conversion recurse once per nesting level, so a file or
// host chunk nested deeply enough overruns the stack. This scan follows the reader's grammar
// (tags, quoted attribute values, comments, processing instructions, CDATA) and tells whether the
// text stays within a depth limit; it never counts fewer levels than the reader would build.
// Documents with a DTD ("<!DOCTYPE", entity definitions) are refused: the system writes none,
// and the reader would expand their entities into further elements. So is a text holding
// "<?" anywhere after its leading declaration: the reader can loop for ever on such an instruction.
class XmlNestingGuard
{
public:
    static constexpr int maxDepth = 64;

    static bool isWithinLimit (const char* text, size_t numBytes, int depthLimit = maxDepth);
};
} // namespace VLW
