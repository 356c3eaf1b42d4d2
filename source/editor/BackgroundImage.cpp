#include "editor/BackgroundImage.h"

namespace VLW
{
BackgroundImage::BackgroundImage (juce::Image* source)
{
    // A copy of the handle: it shares the decoded pixels.
    if (source != nullptr)
        image = std::make_unique<juce::Image> (*source);

    setBufferedToImage (true);
}

void BackgroundImage::paint (juce::Graphics& g)
{
    if (image == nullptr || ! image->isValid())
        return;

    g.drawImage (*image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

std::unique_ptr<BackgroundImage> createBackgroundImage (juce::Image* source)
{
    return std::make_unique<BackgroundImage> (source);
}
} // namespace VLW
