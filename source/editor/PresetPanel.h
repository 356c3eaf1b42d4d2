#pragma once

#include "presets/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{
// The strip along the top of the panel: "Save", "<", the preset list, ">" and "Delete". Every
// action goes to the preset service; the bar only shows the list and the current name, and says
// so when a preset could not be loaded or saved.
class PresetPanel : public juce::Component,
                    public juce::Button::Listener,
                    public juce::ComboBox::Listener
{
public:
    explicit PresetPanel (Service::PresetManager& manager);
    ~PresetPanel() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    // Fills the list afresh from the preset folder and selects the current preset.
    void refreshPresetList();

    // What the save dialog does when it closes: fullPath is the chosen file, empty when the
    // dialog was cancelled.
    void saveFromChosenPath (const juce::String& fullPath);

    // The preset name a chosen file stands for: its file name up to its last dot.
    static juce::String presetNameFromPath (const juce::String& fullPath);

private:
    void openSaveDialog();
    void focusFileNameField();
    // Selects the entry of that name, or none when the list holds no such entry; returns
    // whether it was found.
    bool selectListEntry (const juce::String& name);
    // Shows the preset in effect, refreshing the list first when it does not hold its name.
    void selectPresetInEffect();
    void showSteppedPreset (bool loaded);
    void deleteShownPreset();
    void loadChosenPreset();

    Service::PresetManager& presetManager;
    juce::TextButton saveButton;
    juce::TextButton deleteButton;
    juce::TextButton previousButton;
    juce::TextButton nextButton;
    juce::ComboBox presetList;
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetPanel)
};
} // namespace Gui
