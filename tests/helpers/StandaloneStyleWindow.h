#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace VLW::Test
{
// A window that shows an editor the way the standalone program's window does: a document window
// whose content gives the editor its own size less the window's border, through the editor's
// size limits, and follows the editor when the editor changes size.
class StandaloneStyleWindow : public juce::DocumentWindow
{
public:
    explicit StandaloneStyleWindow (juce::AudioProcessorEditor& editor);
    ~StandaloneStyleWindow() override;

    void closeButtonPressed() override {}

private:
    class Content;
    std::unique_ptr<Content> content;

    JUCE_DECLARE_NON_COPYABLE (StandaloneStyleWindow)
};
} // namespace VLW::Test
