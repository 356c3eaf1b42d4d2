#pragma once

#include "editor/AboutUs.h"
#include "editor/BackgroundImage.h"
#include "editor/DeviceSettingsComponent.h"
#include "editor/ImageManager.h"
#include "editor/LookAndFeelSlider.h"
#include "editor/PlugInSettingsComponent.h"
#include "processor/PluginProcessor.h"
#include "editor/PresetPanel.h"
#include "editor/SettingsWindow.h"
#include "editor/SliderWithOverrideLED.h"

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

    // Menu item ids. Units of the "Change Device" submenu count up from firstUnitId; those past
    // the room below rescanId go on above it, so no unit shares an id with an item.
    enum MenuItemId
    {
        showIpId = 1,
        websiteId = 2,
        updatesId = 3,
        aboutUsId = 5,
        setIpManuallyId = 6,
        firstUnitId = 7,
        rescanId = 100
    };

    static int menuIdForUnit (int index);
    static int unitIndexForMenuId (int id); // -1 when id names no unit

    // Builds the main menu and opens it at the menu button.
    void showMainMenu();

    // The menu's completion: runs the chosen item (0: dismissed).
    void handleMenuResult (int result);

    // The Set IP Address dialog's completion: OK (1) takes the typed address, anything else
    // does nothing.
    void handleManualIpResult (int result, const juce::String& text);

    // Takes a typed address when it is a valid IPv4 address other than the one in use; an
    // invalid one brings the "Invalid IP" warning.
    void applyManualIp (const juce::String& text);

    static bool isValidIpAddress (const juce::String& text);

    const juce::PopupMenu* getMainMenu() const noexcept { return mainMenu.get(); }

private:
    void createKnobs();
    void createButtons();
    void createSearchingLabel();
    void setControlsEnabled (bool enabled);
    void applyDeviceState (const juce::Identifier& property);
    void replacePresetPanel();
    bool isDeviceIpSet() const;
    std::unique_ptr<Gui::PresetPanel> createPresetPanel();
    juce::PopupMenu buildChangeDeviceMenu() const;
    void changeToListedUnit (int index);
    void rescanDevices();
    void openManualIpDialog();
    void openAboutWindow();
    void showInvalidIpWarning();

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
    std::unique_ptr<Gui::PresetPanel> presetPanel;
    std::unique_ptr<juce::ImageButton> menuButton;
    std::unique_ptr<SettingsWindow> settingsWindow { std::make_unique<SettingsWindow>() };
    std::unique_ptr<DeviceSettingsComponent> deviceSettings;
    std::unique_ptr<PlugInSettingsComponent> plugInSettings;
    juce::OwnedArray<VLW::SliderWithOverrideLED> knobSliders;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> knobAttachments;
    juce::OwnedArray<juce::ImageButton> buttons;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachments;
    std::unique_ptr<juce::ImageComponent> screenPicture;
    std::unique_ptr<juce::Label> searchingLabel;
    std::unique_ptr<juce::PopupMenu> mainMenu;
    std::unique_ptr<juce::PopupMenu::Options> menuOptions;

    // The windows this editor opened; closed with it, so none outlives the plug-in's code.
    juce::Array<juce::Component::SafePointer<AboutUs>> aboutWindows;
    juce::Component::SafePointer<juce::AlertWindow> manualIpDialog;

    // Made on the message thread, so posting an update from elsewhere only copies it.
    juce::Component::SafePointer<VMZEditor> selfReference { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMZEditor)
};
