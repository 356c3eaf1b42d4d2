#include "editor/PresetPanel.h"

namespace Gui
{
namespace
{
constexpr int margin = 4;
constexpr float saveShare = 0.2f;
constexpr float stepShare = 0.1f;
constexpr float listShare = 0.4f;
} // namespace

PresetPanel::PresetPanel (Service::PresetManager& manager) : presetManager (manager)
{
    for (auto* button : { &saveButton, &deleteButton, &previousButton, &nextButton })
    {
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (*button);
        button->addListener (this);
    }
    saveButton.setButtonText ("Save");
    deleteButton.setButtonText ("Delete");
    previousButton.setButtonText ("<");
    nextButton.setButtonText (">");

    presetList.setTextWhenNothingSelected ("No Preset Selected");
    presetList.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (presetList);
    presetList.addListener (this);

    refreshPresetList();
}

PresetPanel::~PresetPanel()
{
    for (auto* button : { &saveButton, &deleteButton, &previousButton, &nextButton })
        button->removeListener (this);
    presetList.removeListener (this);

    // An open dialog's callback must not reach a bar that is gone.
    fileChooser.reset();
}

void PresetPanel::resized()
{
    auto area = getLocalBounds().reduced (margin);
    const int width = area.getWidth();
    const auto share = [width] (float proportion) { return (int) ((float) width * proportion); };

    saveButton.setBounds (area.removeFromLeft (share (saveShare)).reduced (margin));
    previousButton.setBounds (area.removeFromLeft (share (stepShare)).reduced (margin));
    presetList.setBounds (area.removeFromLeft (share (listShare)).reduced (margin));
    nextButton.setBounds (area.removeFromLeft (share (stepShare)).reduced (margin));
    deleteButton.setBounds (area.reduced (margin));
}

void PresetPanel::refreshPresetList()
{
    presetList.clear (juce::dontSendNotification);

    const auto presets = presetManager.getAllPresets();
    presetList.addItemList (presets, 1);
    selectListIndex (presets.indexOf (presetManager.getCurrentPreset()));
}

void PresetPanel::selectListIndex (int index)
{
    // Index -1 selects nothing, so "No Preset Selected" shows.
    presetList.setSelectedItemIndex (index, juce::dontSendNotification);
}

void PresetPanel::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
    {
        openSaveDialog();
    }
    else if (button == &previousButton)
    {
        selectListIndex (presetManager.loadPreviousPreset());
    }
    else if (button == &nextButton)
    {
        selectListIndex (presetManager.loadNextPreset());
    }
    else if (button == &deleteButton)
    {
        presetManager.deletePreset (presetManager.getCurrentPreset());
        refreshPresetList();
    }
}

void PresetPanel::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &presetList)
        presetManager.loadPreset (presetList.getText());
}

void PresetPanel::openSaveDialog()
{
    fileChooser = std::make_unique<juce::FileChooser> (
        "Please enter the name of the preset to save", presetManager.getPresetFolder(),
        "*." + presetManager.getExtension(), true, false, nullptr);

    // Deleting the bar deletes the chooser first, so the callback never runs on a gone bar. Files
    // must be selectable, or the framework's own dialog (used where the system has none) offers
    // nothing to choose.
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode
                                  | juce::FileBrowserComponent::canSelectFiles,
                              [this] (const juce::FileChooser& chooser) {
                                  saveFromChosenPath (chooser.getResult().getFullPathName());
                              });
}

void PresetPanel::saveFromChosenPath (const juce::String& fullPath)
{
    // Only the name counts: the preset always goes into the preset folder, with its own
    // extension, whatever folder or extension the dialog returned.
    const auto name = presetNameFromPath (fullPath);
    if (name.isNotEmpty())
        presetManager.savePreset (name);

    refreshPresetList();
}

juce::String PresetPanel::presetNameFromPath (const juce::String& fullPath)
{
    const auto fileName = fullPath.substring (fullPath.lastIndexOfAnyOf ("/\\") + 1);
    const int lastDot = fileName.lastIndexOfChar ('.');
    return lastDot > 0 ? fileName.substring (0, lastDot) : fileName;
}
} // namespace Gui
