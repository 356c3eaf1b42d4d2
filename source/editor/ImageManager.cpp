/*
 * Wraps an image decoded through the cache in a pointer the caller owns.
 */
#include "editor/ImageManager.h"

std::unique_ptr<juce::Image> ImageManager::loadEmbedded (const void* data, int size)
{
    return std::make_unique<juce::Image> (juce::ImageCache::getFromMemory (data, size));
}
