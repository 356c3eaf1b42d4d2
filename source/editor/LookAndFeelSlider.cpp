#include "editor/LookAndFeelSlider.h"

LookAndFeelSlider::~LookAndFeelSlider()
{
    filmstrip = {};
}

void LookAndFeelSlider::setImage (juce::Image image)
{
    filmstrip = std::move (image);

    if (! filmstrip.isValid())
    {
        numFrames = 0;
        return;
    }

    // Square frames: the height holds as many frames as it holds widths.
    numFrames = filmstrip.getHeight() / filmstrip.getWidth();
    if (numFrames > 0)
    {
        frameHeight = filmstrip.getHeight() / numFrames;
        frameWidth = filmstrip.getWidth();
    }
}

juce::Rectangle<int> LookAndFeelSlider::getFrameArea (const juce::Slider& slider) const
{
    const auto value = (float) slider.getValue();
    const auto minimum = (float) slider.getMinimum();
    const auto maximum = (float) slider.getMaximum();

    // The slider keeps its value inside its range, so the index needs no clamping.
    const auto index = (int) ((value - minimum) / (maximum - minimum) * (float) (numFrames - 1));
    return { 0, index * frameHeight, frameWidth, frameHeight };
}

void LookAndFeelSlider::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float,
                                          float, float, juce::Slider& slider)
{
    if (! filmstrip.isValid() || numFrames <= 0)
        return;

    const auto frame = getFrameArea (slider);
    g.drawImage (filmstrip, 0, 0, width, height, frame.getX(), frame.getY(), frame.getWidth(),
                 frame.getHeight());
}
