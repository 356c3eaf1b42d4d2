#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws rotary sliders from a filmstrip of square frames stacked top to bottom: the frame that
// matches the slider's value, scaled into the slider's bounds. One instance serves all knobs of
// an editor, so they share one decoded filmstrip.
class LookAndFeelSlider : public juce::LookAndFeel_V4
{
public:
    LookAndFeelSlider() = default;
    ~LookAndFeelSlider() override;

    void setImage (juce::Image image);

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

    // The part of the filmstrip that shows the slider's current value.
    juce::Rectangle<int> getFrameArea (const juce::Slider& slider) const;

private:
    juce::Image filmstrip;
    int numFrames = 0;
    int frameWidth = 0;
    int frameHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeelSlider)
};
