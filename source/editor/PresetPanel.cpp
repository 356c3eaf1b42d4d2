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

// The first component of this type among the descendants of parent, depth first.
template <typename ComponentType> ComponentType* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<ComponentType*> (child))
            return found;
        if (auto* found = findChild<ComponentType> (*child))
            return found;
    }
    return nullptr;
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
    selectListEntry (presetManager.getCurrentPreset());
}

void PresetPanel::selectPresetInEffect()
{
    // The list is the folder as it was at the last refresh; another instance may have saved the
    // preset in effect since.
    const auto current = presetManager.getCurrentPreset();
    if (! selectListEntry (current) && current.isNotEmpty())
        refreshPresetList();
}

bool PresetPanel::selectListEntry (const juce::String& name)
{
    for (int i = 0; i < presetList.getNumItems(); ++i)
    {
        if (presetList.getItemText (i) == name)
        {
            presetList.setSelectedItemIndex (i, juce::dontSendNotification);
            return true;
        }
    }

    // Selecting nothing shows "No Preset Selected".
    presetList.setSelectedId (0, juce::dontSendNotification);
    return false;
}

void PresetPanel::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
    {
        openSaveDialog();
    }
    else if (button == &previousButton)
    {
        showSteppedPreset (presetManager.loadPreviousPreset() >= 0);
    }
    else if (button == &nextButton)
    {
        showSteppedPreset (presetManager.loadNextPreset() >= 0);
    }
    else if (button == &deleteButton)
    {
        deleteShownPreset();
    }
}

void PresetPanel::showSteppedPreset (bool loaded)
{
    // The step's index counts in the folder as it is now, which the list may no longer match:
    // the preset in effect is found by its name.
    selectPresetInEffect();

    // An empty folder is nothing to report; a folder of files that cannot be read is.
    if (! loaded && ! presetManager.getAllPresets().isEmpty())
        showWarning ("Preset Not Loaded", "No preset in the preset folder could be read.");
}

void PresetPanel::deleteShownPreset()
{
    // Only the preset the user sees as current may go: the one in effect can differ from it
    // after a host restored its state, and a list that shows none deletes nothing.
    const auto shown = presetList.getText();
    if (shown.isNotEmpty() && shown == presetManager.getCurrentPreset())
        presetManager.deletePreset (shown);

    refreshPresetList();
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
    focusFileNameField();
}

// The framework's own dialog (where the system has none) keeps the keyboard focus on its window,
// not on the name field the user came to type into. Under a window manager the window is focused
// only once it is mapped, after this call: the window then passes the focus to its first child in
// focus order, which the name field is made to be.
void PresetPanel::focusFileNameField()
{
    auto* dialog =
        dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
    auto* browser = dialog != nullptr ? findChild<juce::FileBrowserComponent> (*dialog) : nullptr;
    auto* field = browser != nullptr ? findChild<juce::TextEditor> (*browser) : nullptr;
    if (field == nullptr)
        return;

    dialog->setWantsKeyboardFocus (false);
    field->setExplicitFocusOrder (1);
    field->grabKeyboardFocus();
}

void PresetPanel::saveFromChosenPath (const juce::String& fullPath)
{
    // Only the name counts: the preset always goes into the preset folder, with its own
    // extension, whatever folder or extension the dialog returned.
    const auto name = presetNameFromPath (fullPath);
    const bool unnamed = name.trim().isEmpty();
    const bool saved = ! unnamed && presetManager.savePreset (name);

    refreshPresetList();

    // A cancelled dialog gives no path, and needs no word.
    if (fullPath.isEmpty())
        return;

    if (unnamed)
        showWarning ("Preset Not Saved", "Please enter a name that is not only spaces.");
    else if (! saved)
        showWarning ("Preset Not Saved", "The preset \"" + name + "\" could not be saved.");
}

juce::String PresetPanel::presetNameFromPath (const juce::String& fullPath)
{
    const auto fileName = fullPath.substring (fullPath.lastIndexOfAnyOf ("/\\") + 1);
    const int lastDot = fileName.lastIndexOfChar ('.');
    return lastDot > 0 ? fileName.substring (0, lastDot) : fileName;
}
} // namespace Gui
