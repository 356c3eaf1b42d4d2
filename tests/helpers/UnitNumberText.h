#pragma once

#include <charconv>
#include <iterator>
#include <string>

namespace VLW::Test
{
// A number as the unit writes it: general notation, at most six significant digits, whole values
// without a decimal point, and a decimal point whatever the locale of the process.
inline std::string unitNumberText (double value)
{
    char text[32];
    const auto written =
        std::to_chars (std::begin (text), std::end (text), value, std::chars_format::general, 6);
    return std::string (text, written.ptr);
}
} // namespace VLW::Test
