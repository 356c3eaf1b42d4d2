#pragma once

#include "processor/PluginProcessor.h"
#include "editor/SettingsWindow.h"
#include "editor/VMZEditor.h"
#include "editor/WindowSettleWatch.h"
#include "XEventPump.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The window content a host shows: holds the panel at its home size and scales it as a whole
// to the window, keeping the aspect ratio. The last size the user gave the window, by whatever
// means, is kept as a scale in the "VMZ" settings file and used for the next editor. Sizes the
// window passes through while it is made and mapped are neither kept nor shown: once the window
// has settled, the editor takes its opening size back from them.
class WrappedVMZEditor : public juce::AudioProcessorEditor, public juce::ValueTree::Listener
{
public:
    static constexpr double minimumScale = 0.5;
    static constexpr double maximumScale = 3.0;

    WrappedVMZEditor (VLW::PluginProcessor& processorToShow,
                      juce::AudioProcessorValueTreeState& state);
    ~WrappedVMZEditor() override;

    void resized() override;

    // Before the editor shows: opens smaller where the stored size does not fit the space its
    // window leaves on screen. The stored scale stays until the user changes the size.
    void fitOpeningSizeWithin (juce::Rectangle<int> available);

    // Whether the window has settled on screen: every size from then on is kept.
    bool isSettledOnScreen() const noexcept { return settled; }

    // The scale kept for the next editor, as the settings file holds it once saved (a few seconds
    // after a change, and as the editor closes); empty where there is no settings file.
    juce::String keptScale();

    // The settings file shared by every editor of every instance.
    static juce::PropertiesFile::Options settingsOptions();

private:
    // How often a window that keeps passing through other sizes is given the opening size back;
    // a window manager that imposes a size of its own has its way after that.
    static constexpr int maxOpeningSizeTakeBacks = 3;

    double readStoredScale();
    juce::Rectangle<int> sizeOfScale (double scale);
    // The stored size, or the largest that fits where the area has no room for it.
    juce::Rectangle<int> storedSizeWithin (juce::Rectangle<int> available);
    void openAt (juce::Rectangle<int> size);
    float scaleOfWidth() const;
    void storeScale (float scale);
    void windowSettled();

    VMZEditor editor;
    juce::AudioProcessorValueTreeState& valueTreeState;
    VLW::PluginProcessor& pluginProcessor;
    SettingsWindow settingsWindow;
    juce::ApplicationProperties properties;

    juce::SharedResourcePointer<VLW::XEventPump> xEventPump;
    double storedScale = 1.0;
    juce::Rectangle<int> openingSize;
    int openingSizeTakeBacks = 0;
    bool settled = false;
    int settledWidth = 0;
    WindowSettleWatch settleWatch { *this, [this] { windowSettled(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WrappedVMZEditor)
};
