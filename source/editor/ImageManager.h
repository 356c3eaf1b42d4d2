#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

// The editor's image provider. The images shared by every skin are public members; the editor
// reads them directly and keeps plain pointers to them while the manager lives.
class ImageManager
{
public:
    virtual ~ImageManager() = default;

    virtual juce::Image* getBackgroundImage() = 0;
    virtual juce::Image* getScreenImage (int index) = 0;
    virtual juce::Image* getExtraImage() = 0;
    virtual int getNumScreenImages() = 0;

    std::unique_ptr<juce::Image> knobFilmstrip;
    std::unique_ptr<juce::Image> ledOn;
    std::unique_ptr<juce::Image> ledOff;
    std::unique_ptr<juce::Image> switchUp;
    std::unique_ptr<juce::Image> switchDown;

protected:
    // Decodes embedded PNG data through the image cache, so editors open at the same time share
    // the decoded pixels. A picture that fails to decode yields a null image.
    static std::unique_ptr<juce::Image> loadEmbedded (const void* data, int size);
};
