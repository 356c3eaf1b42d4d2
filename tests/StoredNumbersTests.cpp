/*
 * Checks that StoredNumbers writes and reads numbers the same way whatever the process's global
 * C++ locale is. toText must match the framework's classic-locale text for every double. read must
 * turn comma-decimal texts, written by the framework under a comma locale, back into the numbers
 * the classic texts give. readNumbersOfState turns chosen text properties of a loaded state into
 * numbers in place, and createXml writes a tree with decimal points without changing the tree.
 * GlobalLocale and CommaLocale swap the global locale for a scope, so each check runs under the
 * intended locale.
 */
#include "processor/StoredNumbers.h"
#include "helpers/CommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <random>
#include <vector>

namespace
{
using VLW::StoredNumbers;

// The process's global C++ locale set for as long as it lives.
class GlobalLocale
{
public:
    // std::locale::global returns the locale it replaces, so keeping it here lets the destructor
    // restore it when the scope ends.
    explicit GlobalLocale (const std::locale& locale) : previous (std::locale::global (locale)) {}
    ~GlobalLocale() { std::locale::global (previous); }

private:
    const std::locale previous;
};

double fromBits (std::uint64_t bits)
{
    double number;
    // Copying the bytes with memcpy turns any 64 random bits into a double, so NaNs, infinities
    // and subnormals all turn up among the numbers.
    std::memcpy (&number, &bits, sizeof (number));
    return number;
}

// Edges of each notation and of each count of decimal places, then doubles of every magnitude and
// sign: any bit pattern, and digits scaled across the range the files hold.
std::vector<double> numbersToWrite()
{
    // The loop below adds the neighbours just below and just above each edge, in both signs; for
    // example, it adds the doubles on either side of 1.0e-5, where the written notation or digit
    // count may change.
    constexpr auto infinity = std::numeric_limits<double>::infinity();
    // clang-format off
    std::vector<double> numbers = {
        0.0, -0.0, 364.0, -10.0, 0.5, 12.5, 69.33999633789062, (double) 0.8771929740905762f,
        1.0e6, 1.0e-5, 1.0e-4, 1.0e-3, 1.0e-2, 0.1, 1.0, 10.0, 100.0, 1.0e3, 1.0e4, 1.0e5,
        999999.0, 999999.5, 1.0e7, 1.5e7, 1.0e15, 1.0e40, 1.0e-40, 12345678901.0, 2.0e9, -2.0e9,
        0.76378, 0.0123, 1.1, 1.01, 10.01, 10691.01,
        4.9e-324, std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
        infinity, -infinity, std::numeric_limits<double>::quiet_NaN(),
    };
    // clang-format on

    for (const double edge : { 1.0e-5, 1.0e-4, 1.0e-3, 1.0e-2, 0.1, 1.0, 10.0, 100.0, 1.0e3, 1.0e4,
                               1.0e5, 1.0e6, 2147483647.0 })
        for (const double number : { std::nextafter (edge, 0.0), std::nextafter (edge, infinity) })
            numbers.insert (numbers.end(), { number, -number });

    // A fixed seed gives the same numbers on every run, so a failure can be repeated.
    std::mt19937_64 random (20240611);
    std::uniform_real_distribution<double> digits (1.0, 10.0);
    // Exponents from -12 to 12 put the scaled values between 1e-12 and just under 1e13.
    std::uniform_int_distribution<int> powerOfTen (-12, 12);
    // Each pass adds four numbers: raw bits, a signed scaled value, the same value rounded through
    // float, and the value rounded to an integer.
    for (int i = 0; i < 50000; ++i)
    {
        numbers.push_back (fromBits (random()));
        const double scaled = digits (random) * std::pow (10.0, powerOfTen (random));
        numbers.push_back (i % 2 == 0 ? scaled : -scaled);
        numbers.push_back ((double) (float) scaled);
        numbers.push_back (std::round (scaled));
    }
    return numbers;
}

juce::String frameworksText (double number)
{
    return juce::var (number).toString();
}

TEST (StoredNumbers, WritesWhatTheFrameworkWritesInTheClassicLocaleInEveryLocale)
{
    const auto numbers = numbersToWrite();
    std::vector<juce::String> classicTexts;
    {
        // The texts gathered here under the classic locale are the reference for the comma-locale
        // loop below.
        const GlobalLocale classic (std::locale::classic());
        for (const double number : numbers)
        {
            classicTexts.push_back (frameworksText (number));
            // The hex bits identify the failing double even when its text cannot, for example for
            // one of many NaN payloads.
            ASSERT_EQ (StoredNumbers::toText (number), classicTexts.back())
                << "bits " << juce::String::toHexString (&number, sizeof (number), 0);
        }
    }

    const VLW::Test::CommaLocale commaLocale;
    // This confirms the comma locale changes the framework's own text, so a match below shows
    // toText ignores the locale.
    ASSERT_EQ (frameworksText (12.5), "12,50000000000000") << "the framework's text, as the fault";
    for (size_t i = 0; i < numbers.size(); ++i)
        ASSERT_EQ (StoredNumbers::toText (numbers[i]), classicTexts[i]);
}

// Whatever an earlier version wrote in a comma locale reads as the same number as the text it
// writes in the classic one.
TEST (StoredNumbers, ReadsWhatTheFrameworkWroteInACommaLocaleAsItsClassicText)
{
    const auto numbers = numbersToWrite();
    std::vector<double> classicReadings;
    {
        const GlobalLocale classic (std::locale::classic());
        for (const double number : numbers)
            classicReadings.push_back (StoredNumbers::read (frameworksText (number)));
    }

    const VLW::Test::CommaLocale commaLocale;
    // The grouping separator here means read must treat a dot as grouping when a comma follows
    // three-digit groups.
    ASSERT_EQ (frameworksText (12345.678), "12.345,678") << "a grouping locale";
    for (size_t i = 0; i < numbers.size(); ++i)
    {
        const auto text = frameworksText (numbers[i]);
        const auto reading = StoredNumbers::read (text);
        // NaN never compares equal to itself, so NaN readings are skipped.
        if (! std::isnan (classicReadings[i]))
            ASSERT_EQ (reading, classicReadings[i]) << "\"" << text << "\"";
    }
}

TEST (StoredNumbers, ReadsPointTextsAsTheFrameworkAndUnambiguousDecimalCommasAsMeant)
{
    const juce::String nbsp = juce::String::charToString (0x00a0);
    const juce::String narrowNbsp = juce::String::charToString (0x202f);

    // The ambiguous cases keep only the leading number, for example "12.34,5" gives 12.34 and "
    // 12,5" gives 12.0.
    const std::pair<juce::String, double> cases[] = {
        // What the framework writes in the classic locale, and what it reads of anything else.
        { "12.5", 12.5 },
        { "1.0e7", 1.0e7 },
        { "-1.234567890123457e-6", -1.234567890123457e-6 },
        { "1.234", 1.234 },
        { "", 0.0 },
        { "abc", 0.0 },
        { "inf", std::numeric_limits<double>::infinity() },
        // What it wrote in a comma locale.
        { "12,50000000000000", 12.5 },
        { "69,33999633789062", 69.33999633789062 },
        { "0,5000000000000000", 0.5 },
        { "-364,0", -364.0 },
        { "0,", 0.0 },
        { "1,e7", 1.0e7 },
        { "1,5e7", 1.5e7 },
        { "1,234567890123457e-6", 1.234567890123457e-6 },
        { "1,234", 1.234 },
        { "1234,5", 1234.5 },
        // Grouped in threes, one separator throughout.
        { "12.345,678", 12345.678 },
        { "1.000,", 1000.0 },
        { "1.234.567,5", 1234567.5 },
        { "1 234,5", 1234.5 },
        { "1" + nbsp + "234,5", 1234.5 },
        { "-1" + narrowNbsp + "234" + narrowNbsp + "567,25", -1234567.25 },
        // Ambiguous or not a number this program wrote: read as the framework reads them.
        { "1,2,3", 1.0 },
        { "12.34,5", 12.34 },
        { "1.2345,6", 1.2345 },
        { "1234.567,5", 1234.567 },
        { "1.234 567,5", 1.234 },
        { "1.,5", 1.0 },
        { ",5", 0.0 },
        { "1,500.5", 1.0 },
        { "1,5e", 1.0 },
        { "1,5e+", 1.0 },
        { "1,5x", 1.0 },
        { " 12,5", 12.0 },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (StoredNumbers::read (text), expected) << "\"" << text << "\"";
}

TEST (StoredNumbers, NumbersOfAStoredStateAreReadAndItsTextsKept)
{
    auto state = juce::ValueTree::fromXml (R"(<VMZ BRIGHTNESS_SCREEN_LED="0,2500000000000000"
        LIMIT_FPS="30,0" PLUGIN_SIZE="1.5" KnobResolution="12,0" presetName="1,5" SERIAL="2,5">
        <PARAM id="5" value="12,50000000000000"/><OTHER id="4" value="1,e7"/>
        <PARAM id="2"/><NOTE value="3,5"/></VMZ>)");

    // This conversion works in place. The root's numeric properties and the value of PARAM and
    // OTHER become doubles. presetName, SERIAL and NOTE's value stay text even though they look
    // like numbers, and a PARAM without a value gains none.
    StoredNumbers::readNumbersOfState (state);

    EXPECT_EQ (state["BRIGHTNESS_SCREEN_LED"], juce::var (0.25));
    EXPECT_EQ (state["LIMIT_FPS"], juce::var (30.0));
    EXPECT_EQ (state["PLUGIN_SIZE"], juce::var (1.5));
    EXPECT_EQ (state["KnobResolution"], juce::var (12.0));
    EXPECT_EQ (state["presetName"], juce::var ("1,5"));
    EXPECT_EQ (state["SERIAL"], juce::var ("2,5"));
    EXPECT_EQ (state.getChild (0)["value"], juce::var (12.5));
    EXPECT_EQ (state.getChild (1)["value"], juce::var (1.0e7));
    EXPECT_FALSE (state.getChild (2).hasProperty ("value"));
    EXPECT_EQ (state.getChild (3)["value"], juce::var ("3,5"));
}

TEST (StoredNumbers, XmlOfATreeHoldsItsNumbersWithADecimalPointAtAnyDepth)
{
    const VLW::Test::CommaLocale commaLocale;
    const juce::ValueTree tree (
        "VMZ", { { "BRIGHTNESS_SCREEN_LED", 0.5 }, { "PORT", 21 }, { "presetName", "1,5" } },
        { juce::ValueTree ("OUTER", {},
                           { juce::ValueTree ("PARAM", { { "value", 69.33999633789062 } }) }) });

    // The comma locale is in effect here, yet the expected XML writes 0.5 with a point, keeps 21
    // and the "1,5" string as they are, and reaches the PARAM two levels down.
    const auto xml = StoredNumbers::createXml (tree);

    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<VMZ BRIGHTNESS_SCREEN_LED=\"0.5\" PORT=\"21\" presetName=\"1,5\"><OUTER>"
               "<PARAM value=\"69.33999633789062\"/></OUTER></VMZ>");
    EXPECT_TRUE (tree["BRIGHTNESS_SCREEN_LED"].isDouble()) << "the tree itself is left alone";
}
} // namespace
