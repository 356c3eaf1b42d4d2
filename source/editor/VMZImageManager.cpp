/*
 * Decodes every embedded skin image once, in the constructor, and hands out raw pointers to them.
 * Those pointers stay valid only while this manager owns the images.
 */
#include "editor/VMZImageManager.h"

#include <SkinData.h>

VMZImageManager::VMZImageManager()
{
    knobFilmstrip = loadEmbedded (SkinData::knob_filmstrip_png, SkinData::knob_filmstrip_pngSize);
    ledOn = loadEmbedded (SkinData::led_on_png, SkinData::led_on_pngSize);
    ledOff = loadEmbedded (SkinData::led_off_png, SkinData::led_off_pngSize);
    switchUp = loadEmbedded (SkinData::switch_up_png, SkinData::switch_up_pngSize);
    switchDown = loadEmbedded (SkinData::switch_down_png, SkinData::switch_down_pngSize);
    background = loadEmbedded (SkinData::background_png, SkinData::background_pngSize);
    // The array owns its entries, so the decoded image is released from its single owner into it.
    // That leaves exactly one screen image, which getNumScreenImages then reports.
    screenImages.add (loadEmbedded (SkinData::screen_png, SkinData::screen_pngSize).release());
}

juce::Image* VMZImageManager::getBackgroundImage()
{
    return background.get();
}

// The skin has one screen picture; every index shows it.
juce::Image* VMZImageManager::getScreenImage (int)
{
    return screenImages.getFirst();
}

juce::Image* VMZImageManager::getExtraImage()
{
    return nullptr;
}

int VMZImageManager::getNumScreenImages()
{
    return screenImages.size();
}
