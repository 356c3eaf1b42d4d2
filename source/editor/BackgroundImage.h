#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace VLW
{
// Paints the front panel, stretched to the component's bounds. Buffered, so repainting the
// editor does not rescale the bitmap each time.
class BackgroundImage : public juce::Component
{
public:
    explicit BackgroundImage (juce::Image* source);

    void paint (juce::Graphics& g) override;

private:
    std::unique_ptr<juce::Image> image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundImage)
};

// Makes the panel component for the image the image manager returned.
std::unique_ptr<BackgroundImage> createBackgroundImage (juce::Image* source);
} // namespace VLW
