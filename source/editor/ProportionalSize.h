#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The sizes, in whole pixels, that a component of fixed proportions can take within its limits.
// Every width has one height, rounded as the framework's constrainer rounds it while the user
// drags: a size taken apart into a scale or an area and made again is the same size, to the
// pixel, however often that happens.
class ProportionalSize
{
public:
    // rules: the component's size limits and, where it has one, its fixed aspect ratio.
    explicit ProportionalSize (const juce::ComponentBoundsConstrainer& rules);

    int heightForWidth (int width) const;
    // The size of this width, within the limits.
    juce::Rectangle<int> ofWidth (int width) const;
    // The largest size the area holds; never below the smallest, even where that overflows it.
    juce::Rectangle<int> largestWithin (juce::Rectangle<int> area) const;

private:
    int widestForHeight (int height) const;

    double ratio;
    int minWidth, minHeight, maxWidth, maxHeight;
};
