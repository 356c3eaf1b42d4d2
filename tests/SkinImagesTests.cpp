/*
 * Checks the embedded skin pictures: each image VMZImageManager decodes has its expected size, and
 * the round ones have transparent corners. The screen accessors serve a single picture for any
 * index, two managers share their decoded pixel data, and BackgroundImage stretches its source
 * over the whole component or paints nothing without one.
 */
#include "editor/BackgroundImage.h"
#include "editor/VMZImageManager.h"

#include <SkinData.h>
#include <gtest/gtest.h>

TEST (SkinImages, EveryEmbeddedPictureHasItsSizeAndFrameLayout)
{
    VMZImageManager manager;
    // Each pair holds an image pointer and the bounds it must have, starting at the origin.
    const std::pair<const juce::Image*, juce::Rectangle<int>> cases[] = {
        { manager.knobFilmstrip.get(), { 250, 45000 } },
        { manager.ledOn.get(), { 236, 236 } },
        { manager.ledOff.get(), { 236, 236 } },
        { manager.switchUp.get(), { 150, 150 } },
        { manager.switchDown.get(), { 150, 150 } },
        { manager.getBackgroundImage(), { 1140, 208 } },
        { manager.getScreenImage (0), { 800, 480 } },
    };
    for (const auto& [image, size] : cases)
    {
        ASSERT_NE (image, nullptr);
        EXPECT_TRUE (image->isValid());
        EXPECT_EQ (image->getBounds(), size);
    }

    // The menu pictures are read through juce::ImageCache, while the logo is decoded directly.
    const auto menu = juce::ImageCache::getFromMemory (SkinData::menu_png, SkinData::menu_pngSize);
    const auto menuDown =
        juce::ImageCache::getFromMemory (SkinData::menu_down_png, SkinData::menu_down_pngSize);
    const auto logo =
        juce::ImageFileFormat::loadFrom (SkinData::logo_png, (size_t) SkinData::logo_pngSize);
    EXPECT_EQ (menu.getBounds(), juce::Rectangle<int> (52, 52));
    EXPECT_EQ (menuDown.getBounds(), juce::Rectangle<int> (52, 52));
    EXPECT_TRUE (menu.hasAlphaChannel());
    EXPECT_EQ (logo.getBounds(), juce::Rectangle<int> (1200, 300));

    // Lamps and knobs are round: their corners are transparent.
    EXPECT_EQ (manager.ledOn->getPixelAt (0, 0).getAlpha(), 0);
    // The strip stacks 250-pixel frames, 180 of them in its 45000-pixel height, so row 250 * 90 is
    // the top-left corner of frame 90.
    EXPECT_EQ (manager.knobFilmstrip->getPixelAt (0, 250 * 90).getAlpha(), 0);
}

TEST (SkinImages, ScreenAccessorsServeTheOnePicture)
{
    VMZImageManager manager;
    EXPECT_EQ (manager.getNumScreenImages(), 1);
    // Every index returns the same pointer; here index 7 is asked for while only one picture
    // exists.
    EXPECT_EQ (manager.getScreenImage (0), manager.getScreenImage (7));
    EXPECT_EQ (manager.getExtraImage(), nullptr);

    // With the list emptied, even index 0 yields null.
    manager.screenImages.clear();
    EXPECT_EQ (manager.getScreenImage (0), nullptr);
}

TEST (SkinImages, TwoManagersShareTheDecodedPixels)
{
    VMZImageManager first;
    VMZImageManager second;
    juce::Image::BitmapData a (*first.knobFilmstrip, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData b (*second.knobFilmstrip, juce::Image::BitmapData::readOnly);
    // Equal data pointers mean both managers hold the same decoded image, not a copy each.
    EXPECT_EQ (a.data, b.data);
}

TEST (SkinImages, BackgroundStretchesToItsComponent)
{
    // A 4 by 2 source, left half red and right half blue. Stretched to 100 by 60, pixel (2,57)
    // falls in the left half and pixel (97,2) in the right half.
    juce::Image source (juce::Image::RGB, 4, 2, false);
    source.clear ({ 0, 0, 2, 2 }, juce::Colours::red);
    source.clear ({ 2, 0, 2, 2 }, juce::Colours::blue);

    VLW::BackgroundImage background (&source);
    background.setSize (100, 60);
    const auto drawn = background.createComponentSnapshot (background.getLocalBounds());
    EXPECT_EQ (drawn.getPixelAt (2, 57), juce::Colours::red);
    EXPECT_EQ (drawn.getPixelAt (97, 2), juce::Colours::blue);

    // Built with a null source, the component paints nothing, so the snapshot stays transparent.
    VLW::BackgroundImage empty (nullptr);
    empty.setSize (10, 10);
    EXPECT_EQ (empty.createComponentSnapshot (empty.getLocalBounds()).getPixelAt (5, 5).getAlpha(),
               0);
}
