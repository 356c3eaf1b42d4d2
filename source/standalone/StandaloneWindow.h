#pragma once

#include "standalone/StandaloneContent.h"
#include "standalone/WorkAreaConstrainer.h"

namespace VLW
{
// The standalone program's main window, in the framework's standalone look: a title bar with an
// "Options" menu (audio settings, saving and loading the state, going back to the default state)
// around the editor. It never opens, nor is dragged, larger than the work area of its screen;
// what it shows inside follows the content's rules.
class StandaloneWindow : public juce::DocumentWindow, private juce::Button::Listener
{
public:
    // settings: where the program keeps its state, audio set-up and window position; may be null.
    StandaloneWindow (const juce::String& title, juce::PropertySet* settings);
    ~StandaloneWindow() override;

    juce::StandalonePluginHolder& getPluginHolder() noexcept { return *pluginHolder; }
    juce::AudioProcessorEditor* getEditor() const;

    void closeButtonPressed() override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    void showContent();
    juce::BorderSize<int> frameBorder();
    juce::BorderSize<int> borderAroundEditor();
    juce::Rectangle<int> workArea() const;
    juce::Rectangle<int> largestContentArea();
    juce::Rectangle<int> openingBounds() const;
    void resetToDefaultState();
    void buttonClicked (juce::Button*) override;
    void handleMenuResult (int result);

    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;
    juce::TextButton optionsButton { "Options" };
    WorkAreaConstrainer constrainer;
    StandaloneContent* content = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneWindow)
};
} // namespace VLW
