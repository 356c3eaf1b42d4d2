#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace VLW
{
/*  How a number is written into the program's files and read back from them, with a decimal
    point whatever the locale of the process.

    The framework writes a double through a stream that takes the process's global C++ locale: in
    a host that makes a comma locale the global one, 12.5 would be stored as "12,5", which the
    framework then reads as 12. Earlier versions stored such texts; the numbers they meant are
    read back where that is unambiguous.
*/
class StoredNumbers
{
public:
    // What the framework writes for a double in the classic locale: "364.0", "0.5", "1.0e7",
    // "1.234567890123457e-6", so files keep the notation they always had.
    static juce::String toText (double number);

    // The tree as XML, with every double property at any depth written as toText() writes it.
    static std::unique_ptr<juce::XmlElement> createXml (const juce::ValueTree& tree);

    // A stored number: a text as the framework reads it, or as the number it meant when an
    // earlier version wrote it with a decimal comma. Any other value as the framework converts it.
    static double read (const juce::String& text);
    static double read (const juce::var& value);

    // A stored state's numbers as numbers: the value of each parameter node and the root's
    // settings. Other properties keep their text, whatever it looks like.
    static void readNumbersOfState (juce::ValueTree& state);
};
} // namespace VLW
