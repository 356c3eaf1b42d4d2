#pragma once

#include "TestDesktop.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace VLW::Test
{
// A plug-in host's window around an editor, as Linux hosts make one: a native window of the
// host's own, framed and sized by the window manager, with the editor inside. Like such a host,
// it gives the editor the largest size of the editor's proportions that fits the size its window
// gets, and asks for the size the editor takes by itself for its window.
class NativeHostWindow : private juce::Timer, private juce::ComponentListener
{
public:
    NativeHostWindow (TestDesktop& desktop, juce::AudioProcessorEditor& editor,
                      juce::Rectangle<int> bounds);
    ~NativeHostWindow() override;

    unsigned long handle() const noexcept { return window; }

private:
    void timerCallback() override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    juce::Rectangle<int> editorSizeWithin (juce::Rectangle<int> area) const;

    TestDesktop& desktop;
    juce::AudioProcessorEditor& editor;
    unsigned long window = 0;
    juce::Rectangle<int> windowSize;
    bool givingEditorASize = false;

    JUCE_DECLARE_NON_COPYABLE (NativeHostWindow)
};
} // namespace VLW::Test
