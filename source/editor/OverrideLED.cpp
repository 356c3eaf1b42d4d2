/*
 * Paints the lamp as a rounded rectangle filled with its ledColourId colour and given a faint dark
 * outline.
 */
#include "editor/OverrideLED.h"

namespace VLW
{
void OverrideLED::paint (juce::Graphics& g)
{
    if (! isVisible())
        return;

    // Inset by half a pixel so the thin outline stays inside the bounds. A size under 1 clamps to
    // 0.
    const auto area =
        juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (0.0f, (float) getWidth() - 1.0f),
                                juce::jmax (0.0f, (float) getHeight() - 1.0f));
    g.setColour (findColour (ledColourId));
    g.fillRoundedRectangle (area, 2.0f);
    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.drawRoundedRectangle (area, 2.0f, 0.5f);
}
} // namespace VLW
