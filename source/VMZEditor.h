#pragma once

#include "BackgroundImage.h"
#include "ImageManager.h"
#include "LookAndFeelSlider.h"
#include "PluginProcessor.h"
#include "SliderWithOverrideLED.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The panel at its home size of 1140 x 246: the preset bar on top, the front panel below with
// six filmstrip knobs, the bypass lamp and the screen, the menu button at the top left, and the
// searching notice. The controls are off while no unit address is set or a search runs.
class VMZEditor : public juce::Component, public juce::Timer, public juce::ValueTree::Listener
{
public:
    static constexpr int editorWidth = 1140;
    static constexpr int editorHeight = 246;

    VMZEditor (VLW::PluginProcessor& processor, juce::AudioProcessorValueTreeState& state);
    ~VMZEditor() override;

    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void timerCallback() override;

    void valueTreePropertyChanged (juce::ValueTree& tree,
                                   const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    void showMainMenu();

private:
    void createKnobs();
    void createButtons();
    void createSearchingLabel();
    void setControlsEnabled (bool enabled);
    void applyDeviceState (const juce::Identifier& property);
    void replacePresetPanel();
    bool isDeviceIpSet() const;
    static std::unique_ptr<juce::Component> createPresetPanel();

    juce::AudioProcessorValueTreeState& valueTreeState;
    VLW::PluginProcessor& pluginProcessor;
    juce::Image* backgroundImage = nullptr;
    juce::Image* ledOnImage = nullptr;
    juce::Image* ledOffImage = nullptr;
    juce::Image* knobImage = nullptr;
    juce::Image menuImage;
    juce::Image menuDownImage;
    std::shared_ptr<ImageManager> imageManager;
    juce::Value deviceIpValue;
    juce::Value mouseDragValue;
    LookAndFeelSlider lookAndFeelSlider;
    std::unique_ptr<VLW::BackgroundImage> backgroundComponent;
    std::unique_ptr<juce::Component> presetPanel;
    std::unique_ptr<juce::ImageButton> menuButton;
    juce::OwnedArray<VLW::SliderWithOverrideLED> knobSliders;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> knobAttachments;
    juce::OwnedArray<juce::ImageButton> buttons;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachments;
    std::unique_ptr<juce::ImageComponent> screenPicture;
    std::unique_ptr<juce::Label> searchingLabel;
    std::unique_ptr<juce::PopupMenu> mainMenu;
    std::unique_ptr<juce::PopupMenu::Options> menuOptions;

    // Made on the message thread, so posting an update from elsewhere only copies it.
    juce::Component::SafePointer<VMZEditor> selfReference { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMZEditor)
};
