/*
 * Feeds JsonReportGuard::isSafeToRead short JSON texts, each paired with the answer expected. The
 * first test passes a limit of 4 and counts bracket and brace levels, skipping those inside
 * single- or double-quoted strings. The second uses the default limit and refuses numbers whose
 * integer part or exponent has too many digits.
 */
#include "processor/JsonReportGuard.h"

#include <gtest/gtest.h>

using VLW::JsonReportGuard;

TEST (JsonReportGuard, CountsTheLevelsTheReaderWouldBuild)
{
    struct Case
    {
        juce::String text;
        bool accepted;
    };

    // deep ("[", 5) gives "[[[[[", one level past the limit of 4, while deep ("[]", 50) never goes
    // deeper than one.
    const auto deep = [] (const char* open, int levels) {
        return juce::String::repeatedString (open, levels);
    };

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
        EXPECT_EQ (JsonReportGuard::isSafeToRead (c.text, 4), c.accepted) << c.text;
}

TEST (JsonReportGuard, RefusesIntegerPartsAndExponentsTooLongForTheReader)
{
    struct Case
    {
        const char* text;
        bool accepted;
    };

    // Here 18 integer digits pass and 19 fail whatever the sign or fraction; exponents of 8 digits
    // pass and 9 fail, whether written e, E, e- or e+.
    const Case cases[] = {
        { R"({"comp": 123456789012345678})", true },
        { R"({"comp": 1234567890123456789})", false },
        { R"({"comp": -1234567890123456789})", false },
        { R"({"comp": 1234567890123456789.5})", false },
        { R"({"knobs": [[0.30000000000000000000004, 0, 0, 0, 0]]})", true },
        { R"({"knobs": [[1.5e-12345678, 0, 0, 0, 0]]})", true },
        { R"({"knobs": [[1.5e-123456789, 0, 0, 0, 0]]})", false },
        { R"({"knobs": [[1.5E123456789, 0, 0, 0, 0]]})", false },
        { R"({"knobs": [[1.5e+123456789, 0, 0, 0, 0]]})", false },
        { R"({"text": "12345678901234567890123"})", true },
        { R"({"text": '12345678901234567890123'})", true },
    };

    // Streaming the text names the failing case.
    for (const auto& c : cases)
        EXPECT_EQ (JsonReportGuard::isSafeToRead (c.text), c.accepted) << c.text;
}
