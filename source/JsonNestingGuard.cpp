/*
 * Scans the text once, counting openers outside strings and failing as soon as the count passes
 * the limit. With a limit of 2, "[[[" fails at its third bracket. Closers only lower a count above
 * zero, so in "]][[" the stray closers leave it at 0 rather than making the later levels look
 * shallower.
 */
#include "JsonNestingGuard.h"

namespace VLW
{
bool JsonNestingGuard::isWithinLimit (const juce::String& text, int depthLimit)
{
    int depth = 0;
    juce::juce_wchar quote = 0; // the reader takes '...' as well as "..." strings

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (quote != 0)
        {
            if (c == '\\')
            {
                // Steps over the escaped character so that an escaped quote does not end the
                // string.
                ++p;
                if (p.isEmpty())
                    break;
            }
            else if (c == quote)
            {
                quote = 0;
            }
            continue;
        }

        if (c == '"' || c == '\'')
            quote = c;
        else if ((c == '[' || c == '{') && ++depth > depthLimit)
            return false;
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return true;
}
} // namespace VLW
