#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The framework's standalone player: the audio devices, and the processor's state kept between
// runs.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <functional>

namespace VLW
{
// What the standalone program's window holds: the editor, shown whole whatever size the window
// is given, and the framework's notice that the audio input is muted.
//
// The window follows the editor when the editor changes its own size (its resize corner), never
// when the window was given a size from outside (the window manager maximising it, the keyboard,
// the window's frame): then the editor takes the largest size of its own proportions that fits,
// in the middle of the window. Asking a window for another size than its window manager just gave
// it only earns the same size back, over and over.
class StandaloneContent : public juce::Component,
                          private juce::ComponentListener,
                          private juce::Value::Listener,
                          private juce::Button::Listener
{
public:
    // largestContentArea: the most a window of this content can show on its screen.
    StandaloneContent (juce::StandalonePluginHolder& holder,
                       std::function<juce::Rectangle<int>()> largestContentArea);
    ~StandaloneContent() override;

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
    // The height of the notice above the editor, 0 while it is hidden.
    int noticeHeight() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    class MutedInputNotice;

    juce::Rectangle<int> roomForEditor() const;
    void fitEditorIntoWindow();
    juce::Rectangle<int> largestEditorSizeWithin (juce::Rectangle<int> area) const;
    void followEditor();

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void valueChanged (juce::Value& value) override;
    void buttonClicked (juce::Button*) override;

    juce::StandalonePluginHolder& pluginHolder;
    std::function<juce::Rectangle<int>()> roomOnScreen;
    std::unique_ptr<MutedInputNotice> notice;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Value inputMuted;
    bool showNotice = false;
    bool fittingEditor = false;
    bool followingEditor = false;

    JUCE_DECLARE_NON_COPYABLE (StandaloneContent)
};
} // namespace VLW
