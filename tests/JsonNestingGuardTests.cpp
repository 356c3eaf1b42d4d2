#include "JsonNestingGuard.h"

#include <gtest/gtest.h>

using VLW::JsonNestingGuard;

TEST (JsonNestingGuard, CountsTheLevelsTheReaderWouldBuild)
{
    struct Case
    {
        juce::String text;
        bool accepted;
    };

    const auto deep = [] (const char* open, int levels)
    { return juce::String::repeatedString (open, levels); };

    const Case cases[] = {
        { R"({"knobs": [[1, 0, 0, 0, 0]], "comp": 7})", true },
        { deep ("[", 4), true },
        { deep ("[", 5), false },
        { deep ("{\"a\":", 5), false },
        { deep ("[]", 50), true },
        // Brackets inside strings of either quote are text, not levels.
        { "[\"[[[[[[\"]", true },
        { "['[[[[[[']", true },
        { R"(["\"[[[[[["])", true },
        // A quote of the other kind inside a string does not end it, nor open a new one.
        { "['\"', [[[[", false },
        { "[\"'\", [[[[", false },
        // Closing more than was opened never buys extra levels.
        { "]]]]]]" + deep ("[", 5), false },
        { "", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (JsonNestingGuard::isWithinLimit (c.text, 4), c.accepted) << c.text;
}
