#include "editor/ProportionalSize.h"

ProportionalSize::ProportionalSize (const juce::ComponentBoundsConstrainer& rules)
    : ratio (rules.getFixedAspectRatio()), minWidth (rules.getMinimumWidth()),
      minHeight (rules.getMinimumHeight()), maxWidth (rules.getMaximumWidth()),
      maxHeight (rules.getMaximumHeight())
{}

// The constrainer's own expression, so a size the user dragged to is one of these. Without fixed
// proportions no height goes with a width: the smallest stands in.
int ProportionalSize::heightForWidth (int width) const
{
    return ratio > 0.0 ? juce::roundToInt (width / ratio) : minHeight;
}

juce::Rectangle<int> ProportionalSize::ofWidth (int width) const
{
    width = juce::jlimit (minWidth, juce::jmax (minWidth, maxWidth), width);
    return { width, heightForWidth (width) };
}

juce::Rectangle<int> ProportionalSize::largestWithin (juce::Rectangle<int> area) const
{
    if (ratio <= 0.0)
        return { juce::jlimit (minWidth, juce::jmax (minWidth, maxWidth), area.getWidth()),
                 juce::jlimit (minHeight, juce::jmax (minHeight, maxHeight), area.getHeight()) };

    return ofWidth (juce::jmin (area.getWidth(), widestForHeight (area.getHeight())));
}

// Heights grow with widths, one step at a time: start just past the widest whose height could
// fit and step back.
int ProportionalSize::widestForHeight (int height) const
{
    int width = (int) std::ceil ((height + 0.5) * ratio) + 1;
    while (width > 0 && heightForWidth (width) > height)
        --width;
    return width;
}
