#pragma once

#include "editor/ImageManager.h"

// The skin of this product: every image embedded in the program, decoded once per editor.
class VMZImageManager : public ImageManager
{
public:
    VMZImageManager();

    juce::Image* getBackgroundImage() override;
    juce::Image* getScreenImage (int index) override;
    juce::Image* getExtraImage() override;
    int getNumScreenImages() override;

    std::unique_ptr<juce::Image> background;
    juce::OwnedArray<juce::Image> screenImages;
};
