#include "processor/StoredNumbers.h"
#include "Identifiers.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace VLW
{
namespace
{
std::string formatted (double number, std::chars_format format, int precision)
{
    // As printf writes in the "C" locale, which is what the framework's stream writes there.
    char text[64];
    const auto written =
        std::to_chars (std::begin (text), std::end (text), number, format, precision);
    return written.ec == std::errc() ? std::string (text, written.ptr) : std::string();
}

// The framework's shortening: no trailing zeros after the point but one, no '+' and no leading
// zeros in the exponent, and no exponent at all when it is zero.
std::string shortened (const std::string& text)
{
    const auto exponentStart = text.find ('e');
    auto mantissa = text.substr (0, exponentStart);
    if (mantissa.find ('.') != std::string::npos)
        while (mantissa.back() == '0' && mantissa[mantissa.size() - 2] != '.')
            mantissa.pop_back();

    if (exponentStart == std::string::npos)
        return mantissa;

    // The exponent always carries its sign here.
    const bool negative = text[exponentStart + 1] == '-';
    const auto digits = text.find_first_not_of ('0', exponentStart + 2);
    if (digits == std::string::npos)
        return mantissa;

    return mantissa + (negative ? "e-" : "e") + text.substr (digits);
}

// About sixteen significant digits: a place fewer for each power of ten.
int decimalPlacesFor (double magnitude)
{
    int places = 20;
    for (const double step :
         { 1.0e-4, 1.0e-3, 1.0e-2, 1.0e-1, 1.0, 1.0e1, 1.0e2, 1.0e3, 1.0e4, 1.0e5 })
        if (magnitude >= step)
            --places;
    return places;
}

bool isGroupSeparator (juce::juce_wchar c)
{
    return c == '.' || c == ' ' || c == 0x00a0 || c == 0x202f;
}

constexpr const char* decimalDigits = "0123456789";

// The digits of an integer part written plainly, or grouped in threes by one separator.
std::optional<juce::String> ungroupedDigits (const juce::String& integerPart)
{
    const auto firstGroup = integerPart.initialSectionContainingOnly (decimalDigits);
    if (firstGroup.isEmpty())
        return std::nullopt;
    if (firstGroup == integerPart)
        return integerPart;

    const auto separator = integerPart[firstGroup.length()];
    const auto otherGroups = integerPart.substring (firstGroup.length() + 1);
    if (firstGroup.length() > 3 || ! isGroupSeparator (separator) || otherGroups.isEmpty())
        return std::nullopt;

    juce::StringArray groups;
    groups.addTokens (otherGroups, juce::String::charToString (separator), {});
    for (const auto& group : groups)
        if (group.length() != 3 || ! group.containsOnly (decimalDigits))
            return std::nullopt;

    return firstGroup + groups.joinIntoString ({});
}

bool isExponent (const juce::String& text)
{
    if (text.isEmpty())
        return true;

    auto digits = text.substring (1);
    if (digits.startsWithChar ('-') || digits.startsWithChar ('+'))
        digits = digits.substring (1);
    return (text[0] == 'e' || text[0] == 'E') && digits.isNotEmpty()
           && digits.containsOnly (decimalDigits);
}

// The framework always writes a decimal separator for a double, and in a comma locale that is a
// comma, with the integer part grouped where the locale groups. So a text whose only decimal
// separator is a single comma, after at least one digit, is a decimal comma: the integer part
// plain or grouped in threes by '.', a space, U+00A0 or U+202F, the fraction's digits (none for
// "0," or "1,e7", as the framework shortens them there), then an optional exponent. Everything
// else, "1,2,3" or "1,500.5" among it, is left to the framework's reading.
std::optional<juce::String> pointTextOfDecimalComma (const juce::String& text)
{
    const int comma = text.indexOfChar (',');
    if (comma < 0 || text.indexOfChar (comma + 1, ',') >= 0)
        return std::nullopt;

    auto integerPart = text.substring (0, comma);
    juce::String sign;
    if (integerPart.startsWithChar ('-') || integerPart.startsWithChar ('+'))
    {
        sign = integerPart.substring (0, 1);
        integerPart = integerPart.substring (1);
    }

    const auto rest = text.substring (comma + 1);
    const auto fraction = rest.initialSectionContainingOnly (decimalDigits);
    const auto exponent = rest.substring (fraction.length());
    const auto digits = ungroupedDigits (integerPart);
    if (! digits.has_value() || ! isExponent (exponent))
        return std::nullopt;

    return sign + *digits + "." + fraction + exponent;
}

void readProperty (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree.hasProperty (property))
        tree.setProperty (property, StoredNumbers::read (tree[property]), nullptr);
}

void writeNumbersAsText (juce::ValueTree& tree)
{
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        if (tree[name].isDouble())
            tree.setProperty (name, StoredNumbers::toText ((double) tree[name]), nullptr);
    }

    for (auto child : tree)
        writeNumbersAsText (child);
}
} // namespace

juce::String StoredNumbers::toText (double number)
{
    const auto magnitude = std::abs (number);
    if (magnitude >= 1.0e6 || magnitude <= 1.0e-5)
        return shortened (formatted (number, std::chars_format::scientific, 15));
    if (std::trunc (number) == number)
        return formatted (number, std::chars_format::fixed, 1);
    return shortened (formatted (number, std::chars_format::fixed, decimalPlacesFor (magnitude)));
}

std::unique_ptr<juce::XmlElement> StoredNumbers::createXml (const juce::ValueTree& tree)
{
    auto copy = tree.createCopy();
    writeNumbersAsText (copy);
    return copy.createXml();
}

double StoredNumbers::read (const juce::String& text)
{
    const auto pointText = pointTextOfDecimalComma (text);
    return pointText.has_value() ? pointText->getDoubleValue() : text.getDoubleValue();
}

double StoredNumbers::read (const juce::var& value)
{
    return value.isString() ? read (value.toString()) : (double) value;
}

void StoredNumbers::readNumbersOfState (juce::ValueTree& state)
{
    for (const auto& setting :
         { BRIGHTNESS_SCREEN_LED, LIMIT_FPS, PLUGIN_SIZE, KNOB_RESOLUTION_SETTING })
        readProperty (state, setting);

    // Parameters find their node by its id, whatever the node's type.
    static const juce::Identifier id ("id"), value ("value");
    for (auto node : state)
        if (node.hasProperty (id))
            readProperty (node, value);
}
} // namespace VLW
