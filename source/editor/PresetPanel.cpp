#include "editor/PresetPanel.h"

namespace Gui
{
namespace
{
constexpr int margin = 4;
constexpr float saveShare = 0.2f;
constexpr float stepShare = 0.1f;
constexpr float listShare = 0.4f;

void showWarning (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
}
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

    presetList.addItemList (presetManager.getAllPresets(), 1);
    selectPresetInEffect();
}

void PresetPanel::selectPresetInEffect()
{
    const auto current = presetManager.getCurrentPreset();
    for (int i = 0; i < presetList.getNumItems(); ++i)
    {
        if (presetList.getItemText (i) == current)
        {
            selectListIndex (i);
            return;
        }
    }

    selectListIndex (-1);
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
        showSteppedPreset (presetManager.loadPreviousPreset());
    }
    else if (button == &nextButton)
    {
        showSteppedPreset (presetManager.loadNextPreset());
    }
    else if (button == &deleteButton)
    {
        presetManager.deletePreset (presetManager.getCurrentPreset());
        refreshPresetList();
    }
}

void PresetPanel::showSteppedPreset (int index)
{
    if (index >= 0)
    {
        selectListIndex (index);
        return;
    }

    selectPresetInEffect();

    // An empty folder is nothing to report; a folder of files that cannot be read is.
    if (! presetManager.getAllPresets().isEmpty())
        showWarning ("Preset Not Loaded", "No preset in the preset folder could be read.");
}

void PresetPanel::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &presetList)
        loadChosenPreset();
}

void PresetPanel::loadChosenPreset()
{
    const auto name = presetList.getText();
    if (name.isEmpty() || presetManager.loadPreset (name))
        return;

    // The chosen entry is not in effect, so the list must not show it as if it were.
    selectPresetInEffect();
    showWarning ("Preset Not Loaded", "The preset file \"" + name + "."
                                          + presetManager.getExtension() + "\" could not be read.");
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
    const bool failed = name.isNotEmpty() && ! presetManager.savePreset (name);

    refreshPresetList();

    if (failed)
        showWarning ("Preset Not Saved", "The preset \"" + name + "\" could not be saved.");
}

juce::String PresetPanel::presetNameFromPath (const juce::String& fullPath)
{
    const auto fileName = fullPath.substring (fullPath.lastIndexOfAnyOf ("/\\") + 1);
    const int lastDot = fileName.lastIndexOfChar ('.');
    return lastDot > 0 ? fileName.substring (0, lastDot) : fileName;
}
} // namespace Gui
