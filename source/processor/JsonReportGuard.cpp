#include "processor/JsonReportGuard.h"

#include <limits>

namespace VLW
{
namespace
{
bool isExponentMark (juce::juce_wchar c)
{
    return c == 'e' || c == 'E';
}

// The most digits a run may have: the reader gathers integer parts in a 64-bit integer and
// exponents in an int, both without an overflow check; fractions go to a double.
int digitLimitAfter (juce::juce_wchar previous, juce::juce_wchar beforePrevious)
{
    if (previous == '.')
        return std::numeric_limits<int>::max();
    if (isExponentMark (previous)
        || ((previous == '+' || previous == '-') && isExponentMark (beforePrevious)))
        return JsonReportGuard::maxExponentDigits;
    return JsonReportGuard::maxIntegerDigits;
}
} // namespace

bool JsonReportGuard::isSafeToRead (const juce::String& text, int depthLimit)
{
    int depth = 0;
    int runLength = 0;
    int runLimit = 0;
    juce::juce_wchar previous = 0, beforePrevious = 0;
    juce::juce_wchar quote = 0; // the reader takes '...' as well as "..." strings

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (quote != 0)
        {
            if (c == '\\')
            {
                ++p;
                if (p.isEmpty())
                    break;
            }
            else if (c == quote)
            {
                quote = 0;
            }
        }
        else if (c >= '0' && c <= '9')
        {
            if (runLength++ == 0)
                runLimit = digitLimitAfter (previous, beforePrevious);
            if (runLength > runLimit)
                return false;
        }
        else
        {
            runLength = 0;
            if (c == '"' || c == '\'')
                quote = c;
            else if ((c == '[' || c == '{') && ++depth > depthLimit)
                return false;
            else if ((c == ']' || c == '}') && depth > 0)
                --depth;
        }

        beforePrevious = previous;
        previous = c;
    }
    return true;
}
} // namespace VLW
