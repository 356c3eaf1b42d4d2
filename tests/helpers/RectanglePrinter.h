#pragma once

#include <juce_graphics/juce_graphics.h>

#include <ostream>

// A failed comparison of two rectangles shows them as "x y width height", not as bytes.
namespace juce
{
template <typename ValueType>
void PrintTo (const Rectangle<ValueType>& rectangle, std::ostream* out)
{
    *out << rectangle.toString();
}
} // namespace juce
