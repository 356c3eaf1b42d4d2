/*
 * The plug-in's editor. It builds one knob per knob description and one lamp button per button
 * description from the processor, attaches each to its parameter, and places them at fixed pixel
 * bounds over a skin background, with the preset bar along the top. It listens to the shared state
 * tree: a change of the device address or of the search flag shows or hides the "searching" label
 * and enables or disables the controls, and is moved to the message thread when it comes from
 * another thread. The menu button opens a popup that shows the address, opens web pages, switches
 * between discovered units, takes an address typed by hand, or starts a rescan. Every device
 * change swaps in a fresh preset bar.
 */
#include "editor/VMZEditor.h"
#include "Identifiers.h"
#include "editor/VMZImageManager.h"
#include "editor/WebPages.h"

#include <SkinData.h>

namespace
{
const juce::Rectangle<int> backgroundBounds { 0, 38, 1140, 208 };
const juce::Rectangle<int> presetPanelBounds { 80, 0, 1060, 38 };
const juce::Rectangle<int> menuButtonBounds { 15, 4, 42, 30 };
const juce::Rectangle<int> screenPictureBounds { 690, 81, 220, 120 };
const juce::Rectangle<int> settingsWindowBounds { 100, 100, 400, 300 };
constexpr int menuMinimumWidth = 150;
constexpr int searchingLabelHeight = 80;
constexpr float disabledAlpha = 0.5f;
} // namespace

// Order matters here. The controls must exist before setControlsEnabled and createSearchingLabel
// touch them. The state listener is added only once every child it updates has been built.
VMZEditor::VMZEditor (VLW::PluginProcessor& processor, juce::AudioProcessorValueTreeState& state)
    : valueTreeState (state), pluginProcessor (processor)
{
    menuImage = juce::ImageCache::getFromMemory (SkinData::menu_png, SkinData::menu_pngSize);
    menuDownImage =
        juce::ImageCache::getFromMemory (SkinData::menu_down_png, SkinData::menu_down_pngSize);

    imageManager = std::make_shared<VMZImageManager>();
    backgroundImage = imageManager->getBackgroundImage();
    backgroundComponent = VLW::createBackgroundImage (backgroundImage);
    knobImage = imageManager->knobFilmstrip.get();
    ledOnImage = imageManager->ledOn.get();
    ledOffImage = imageManager->ledOff.get();

    presetPanel = createPresetPanel();
    menuButton = std::make_unique<juce::ImageButton> ("MenuButton");
    addAndMakeVisible (*presetPanel);
    addAndMakeVisible (*backgroundComponent);
    addAndMakeVisible (*menuButton);

    const auto none = juce::Colours::transparentBlack;
    // The normal and hover states both use the menu image, and the pressed state uses the down
    // image. The first flag makes the button take the image's size. The bounds set in resized then
    // rescale the images without keeping their proportions.
    menuButton->setImages (true, true, false, menuImage, 1.0f, none, menuImage, 1.0f, none,
                           menuDownImage, 1.0f, none, 0.0f);

    createKnobs();
    createButtons();

    deviceSettings = std::make_unique<DeviceSettingsComponent> (valueTreeState);
    plugInSettings = std::make_unique<PlugInSettingsComponent> (valueTreeState);

    auto tree = valueTreeState.state;
    deviceIpValue.referTo (tree.getPropertyAsValue (VLW::DEVICE_IP, nullptr));

    screenPicture = std::make_unique<juce::ImageComponent>();
    if (auto* screen = imageManager->getScreenImage (0))
        screenPicture->setImage (*screen);
    addAndMakeVisible (*screenPicture);

    valueTreeState.state.addListener (this);
    mouseDragValue.referTo (tree.getPropertyAsValue (VLW::MOUSE_DRAG, nullptr));
    menuButton->onClick = [this] { showMainMenu(); };

    // Controls start enabled only when an address is stored. createSearchingLabel may then disable
    // them again while a search is running.
    setControlsEnabled (isDeviceIpSet());
    createSearchingLabel();
    // Raises the menu button above every other child, including the searching label added just
    // before it.
    menuButton->toFront (false);
}

VMZEditor::~VMZEditor()
{
    // Removed first, so that no property change reaches an editor that is partly torn down.
    valueTreeState.state.removeListener (this);

    // These are SafePointers. A window that has already closed reads as null, and deleting null
    // does nothing.
    for (auto& window : aboutWindows)
        delete window.getComponent();
    delete manualIpDialog.getComponent();
    mainMenu.reset();
    menuButton.reset();

    // Every attachment goes before the control it serves.
    knobAttachments.clear();
    buttonAttachments.clear();
    knobSliders.clear();
    buttons.clear();
}

void VMZEditor::createKnobs()
{
    lookAndFeelSlider.setImage (knobImage != nullptr ? *knobImage : juce::Image());

    // Knob i is bound to knob description i. resized and valueTreeRedirected depend on the same
    // order.
    const int numKnobs = pluginProcessor.knobInfos.size();
    for (int i = 0; i < numKnobs; ++i)
    {
        const auto info = *pluginProcessor.getKnobInfo (i);
        const auto id = info.parameterId.getParamID();

        auto knob = std::make_unique<VLW::SliderWithOverrideLED> (
            valueTreeState.state.getChildWithProperty ("id", id));
        knobAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (
            valueTreeState, id, knob->slider));

        knob->slider.setLookAndFeel (&lookAndFeelSlider);
        knob->slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob->slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

        addAndMakeVisible (*knob);
        knobSliders.add (knob.release());
    }
}

void VMZEditor::createButtons()
{
    const auto none = juce::Colours::transparentBlack;
    // A missing lamp image falls back to an empty image rather than being dereferenced.
    const auto ledOn = ledOnImage != nullptr ? *ledOnImage : juce::Image();
    const auto ledOff = ledOffImage != nullptr ? *ledOffImage : juce::Image();

    const int numButtons = pluginProcessor.buttonInfos.size();
    for (int j = 0; j < numButtons; ++j)
    {
        auto button = std::make_unique<juce::ImageButton> (juce::String());
        const auto info = *pluginProcessor.buttonInfos[j];
        buttonAttachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (
            valueTreeState, info.parameterId.getParamID(), *button));

        // While the toggle is on (bypassed) the button shows its down image: the unlit lamp.
        button->setImages (true, true, true, ledOn, 1.0f, none, ledOn, 1.0f, none, ledOff, 1.0f,
                           none, 0.0f);
        // Each click flips the toggle, and the attachment writes the new state to the button's
        // parameter.
        button->setClickingTogglesState (true);

        addAndMakeVisible (*button);
        buttons.add (button.release());
    }
}

void VMZEditor::createSearchingLabel()
{
    searchingLabel = std::make_unique<juce::Label> (
        "searching", juce::String::fromUTF8 ("Searching for device\xe2\x80\xa6"));
    searchingLabel->setJustificationType (juce::Justification::centred);
    searchingLabel->setFont (juce::Font (64.0f));
    searchingLabel->setColour (juce::Label::textColourId, juce::Colours::white);
    searchingLabel->setInterceptsMouseClicks (false, false);

    // The search may already be running when the editor opens, so the label starts in the current
    // state rather than waiting for the next change.
    const bool searching = valueTreeState.state.getProperty (VLW::DEVICE_FINDER_SEARCHING);
    addChildComponent (*searchingLabel);
    searchingLabel->setVisible (searching);
    if (searching)
        setControlsEnabled (false);
}

std::unique_ptr<Gui::PresetPanel> VMZEditor::createPresetPanel()
{
    return std::make_unique<Gui::PresetPanel> (*pluginProcessor.presetManager);
}

// Only mouse events that reach the editor itself set the MOUSE_DRAG property. It is written
// through a Value that refers to the state tree.
void VMZEditor::mouseDrag (const juce::MouseEvent&)
{
    mouseDragValue = true;
}

void VMZEditor::mouseUp (const juce::MouseEvent&)
{
    mouseDragValue = false;
}

void VMZEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void VMZEditor::resized()
{
    backgroundComponent->setBounds (backgroundBounds);
    presetPanel->setBounds (presetPanelBounds);
    menuButton->setBounds (menuButtonBounds);

    // Both counts bound the loop, so a control without a description, or the reverse, is simply
    // not placed.
    for (int i = 0; i < pluginProcessor.knobInfos.size() && i < knobSliders.size(); ++i)
        knobSliders[i]->setBounds (pluginProcessor.getKnobInfo (i)->bounds);

    for (int j = 0; j < buttons.size() && j < pluginProcessor.buttonInfos.size(); ++j)
        buttons[j]->setBounds (pluginProcessor.buttonInfos[j]->bounds);

    screenPicture->setBounds (screenPictureBounds);
    settingsWindow->setBounds (settingsWindowBounds);

    // The label covers the full width from the top of the background down, so it sits over the
    // controls. It ignores clicks, so the controls underneath still receive them.
    if (searchingLabel != nullptr)
        searchingLabel->setBounds (0, backgroundBounds.getY(), getWidth(), searchingLabelHeight);
}

void VMZEditor::timerCallback()
{
    stopTimer();
    repaint();
    // The LIMIT_FPS property is used as the timer interval in milliseconds. It is read again on
    // every tick, so a change takes effect from the next tick.
    startTimer ((int) valueTreeState.state.getProperty (VLW::LIMIT_FPS));
}

void VMZEditor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // Only the two properties that decide whether the controls are usable are handled. Every other
    // change is ignored here.
    if (property != VLW::DEVICE_IP && property != VLW::DEVICE_FINDER_SEARCHING)
        return;

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager != nullptr && messageManager->isThisTheMessageThread())
    {
        // On the message thread the change is applied at once. Any other thread posts it to be
        // applied later.
        applyDeviceState (property);
        return;
    }

    // The editor may be gone by the time the update runs.
    juce::MessageManager::callAsync ([editor = selfReference, property] {
        if (editor != nullptr)
            editor->applyDeviceState (property);
    });
}

void VMZEditor::valueTreeRedirected (juce::ValueTree& tree)
{
    // The state tree was replaced, for example by a preset load. The address value must point at
    // the new tree's property, or it would keep reading the old one.
    deviceIpValue.referTo (tree.getPropertyAsValue (VLW::DEVICE_IP, nullptr));

    // The knobs' lamps and locks follow the override flags of the new parameter nodes.
    for (int i = 0; i < knobSliders.size(); ++i)
    {
        const auto id = pluginProcessor.getKnobInfo (i)->parameterId.getParamID();
        knobSliders[i]->follow (tree.getChildWithProperty ("id", id));
    }
}

bool VMZEditor::isDeviceIpSet() const
{
    // An address made only of spaces counts as unset, the same as an empty one.
    return valueTreeState.state.getProperty (VLW::DEVICE_IP)
        .toString()
        .containsNonWhitespaceChars();
}

void VMZEditor::applyDeviceState (const juce::Identifier& property)
{
    // Read now, not when the change happened: a queued update shows the latest state.
    const bool searching = valueTreeState.state.getProperty (VLW::DEVICE_FINDER_SEARCHING);
    const bool deviceIpSet = isDeviceIpSet();

    if (searchingLabel != nullptr)
        searchingLabel->setVisible (searching);

    // The preset bar is replaced only when the address has just been cleared, as rescanDevices
    // does. A change of the search flag alone keeps the bar.
    if (! deviceIpSet && property == VLW::DEVICE_IP)
        replacePresetPanel();

    // Controls are usable only when both conditions hold: an address is set and no search is
    // running.
    setControlsEnabled (deviceIpSet && ! searching);
}

// A fresh preset bar forgets what it showed for the unit that is gone.
void VMZEditor::replacePresetPanel()
{
    auto fresh = createPresetPanel();
    addAndMakeVisible (*fresh);
    // The bounds are set here because resized does not run for a child added later. Assigning the
    // new bar destroys the old one, which takes it off the editor.
    fresh->setBounds (presetPanelBounds);
    presetPanel = std::move (fresh);
}

void VMZEditor::setControlsEnabled (bool enabled)
{
    // Knobs and the screen picture are dimmed to half opacity. The lamp buttons and the preset bar
    // are only disabled.
    const float alpha = enabled ? 1.0f : disabledAlpha;

    for (auto* knob : knobSliders)
    {
        knob->setAlpha (alpha);
        knob->setEnabled (enabled);
    }

    for (auto* button : buttons)
        button->setEnabled (enabled);

    presetPanel->setEnabled (enabled);
    screenPicture->setEnabled (enabled);
    screenPicture->setAlpha (alpha);
    backgroundComponent->setEnabled (enabled);
}

// The main menu behind the menu button, the Set IP Address dialog and the About window.

int VMZEditor::menuIdForUnit (int index)
{
    const int id = firstUnitId + index;
    // Unit ids count up from firstUnitId and skip the rescan item's id. An id that would land on
    // rescanId or beyond moves up by one. So if rescanId were firstUnitId + 2, index 2 would
    // become firstUnitId + 3.
    return id < rescanId ? id : id + 1;
}

// This reverses menuIdForUnit. It returns -1 for ids below firstUnitId and for rescanId itself, so
// choosing "Rescan Devices" is never also taken as a unit.
int VMZEditor::unitIndexForMenuId (int id)
{
    if (id >= firstUnitId && id < rescanId)
        return id - firstUnitId;
    if (id > rescanId)
        return id - firstUnitId - 1;
    return -1;
}

void VMZEditor::showMainMenu()
{
    // The menu and its options are kept as members while the asynchronous menu is showing. The
    // destructor resets the menu.
    mainMenu = std::make_unique<juce::PopupMenu>();
    mainMenu->addItem (showIpId, "ShowIP");
    mainMenu->addItem (websiteId, "Website");
    mainMenu->addItem (updatesId, "Check for available Updates");
    mainMenu->addSubMenu ("Change Device", buildChangeDeviceMenu());
    mainMenu->addItem (aboutUsId, "About Us");
    mainMenu->addItem (setIpManuallyId, "Set IP Manually");
    mainMenu->addItem (rescanId, "Rescan Devices");

    menuOptions = std::make_unique<juce::PopupMenu::Options>();
    mainMenu->showMenuAsync (
        menuOptions->withTargetComponent (menuButton.get()).withMinimumWidth (menuMinimumWidth),
        [editor = juce::Component::SafePointer<VMZEditor> (this)] (int result) {
            // The menu may close after the editor is gone.
            if (editor != nullptr)
                editor->handleMenuResult (result);
        });
}

juce::PopupMenu VMZEditor::buildChangeDeviceMenu() const
{
    juce::PopupMenu units;
    const auto list = valueTreeState.state.getChildWithName (VLW::DEVICE_IP_LIST);
    for (int i = 0; i < list.getNumChildren(); ++i)
        units.addItem (menuIdForUnit (i), list.getChild (i)[VLW::DEVICE_IP].toString());
    return units;
}

void VMZEditor::handleMenuResult (int result)
{
    switch (result)
    {
    case showIpId:
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "IP Address",
                                                valueTreeState.state[VLW::DEVICE_IP].toString());
        break;
    case websiteId:
        // The site opened is the one served at the unit's current address. Without an address,
        // nothing opens.
        if (const auto ip = deviceIpValue.toString(); ip.isNotEmpty())
            WebPages::open (juce::URL ("http://" + ip));
        break;
    case updatesId:
        WebPages::open (WebPages::productPage());
        break;
    case aboutUsId:
        openAboutWindow();
        break;
    case setIpManuallyId:
        openManualIpDialog();
        break;
    case rescanId:
        rescanDevices();
        break;
    default:
        break;
    }

    // The list is read again now: an entry added or removed since the menu opened shifts it.
    if (const int index = unitIndexForMenuId (result); index >= 0)
        changeToListedUnit (index);

    // The menu's window is gone by now. Under a window manager the area it covered was at times
    // left unpainted when the choice changed the panel at the same moment, so the panel is drawn
    // again here rather than left to the X server's request for it.
    repaint();
}

void VMZEditor::changeToListedUnit (int index)
{
    auto state = valueTreeState.state;
    const auto list = state.getChildWithName (VLW::DEVICE_IP_LIST);
    // The list may have shrunk since the menu was built, so an index past its end is ignored.
    if (index >= list.getNumChildren())
        return;

    const auto ip = list.getChild (index)[VLW::DEVICE_IP].toString();
    // Choosing the unit already in use changes nothing and keeps the preset bar.
    if (ip == deviceIpValue.toString())
        return;

    // Two entries of one address: the first one's serial number counts.
    state.setProperty (VLW::SERIAL, list.getChildWithProperty (VLW::DEVICE_IP, ip)[VLW::SERIAL],
                       nullptr);
    // The serial number is stored before the device changes. The About window later reads it from
    // the state.
    pluginProcessor.changeDevice (ip);
    replacePresetPanel();
}

void VMZEditor::rescanDevices()
{
    // Resetting the reconnect start time, presumably so the reconnect is not held back by the
    // previous attempt. Each setProperty below fires valueTreePropertyChanged on this thread.
    // First the search flag shows the label and disables the controls. Then the cleared address
    // replaces the preset bar.
    pluginProcessor.lastReconnectStartMs = 0;

    auto state = valueTreeState.state;
    state.setProperty (VLW::DEVICE_FINDER_SEARCHING, true, nullptr);
    state.setProperty (VLW::DEVICE_IP, juce::String(), nullptr);
    state.setProperty (VLW::DEVICE_PORT, 0, nullptr);
    state.setProperty (VLW::CONNECTION, false, nullptr);

    pluginProcessor.kickReconnect();
}

void VMZEditor::openManualIpDialog()
{
    auto* dialog = new juce::AlertWindow ("Set IP Address", {}, juce::MessageBoxIconType::NoIcon);
    dialog->addTextEditor ("text", deviceIpValue.toString(), "Enter value", false);
    // The return values 1 for OK and 0 for Cancel are the codes that handleManualIpResult checks.
    dialog->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // Kept as a SafePointer so the destructor can delete a dialog that is still open.
    manualIpDialog = dialog;

    // Typing goes into the address field, replacing the address it shows (the field selects its
    // text when focused). The dialog gives the focus to its first child in focus order, the
    // buttons unless the field comes first; under a window manager that happens only when the
    // window is mapped and focused, after this call has returned.
    dialog->getTextEditor ("text")->setExplicitFocusOrder (1);

    // The dialog is deleted after its callbacks; the editor may be gone by then.
    dialog->enterModalState (
        true,
        juce::ModalCallbackFunction::create (
            [editor = juce::Component::SafePointer<VMZEditor> (this),
             window = juce::Component::SafePointer<juce::AlertWindow> (dialog)] (int result) {
                if (editor != nullptr && window != nullptr)
                    editor->handleManualIpResult (result, window->getTextEditorContents ("text"));
            }),
        true);
}

void VMZEditor::handleManualIpResult (int result, const juce::String& text)
{
    if (result == 1)
        applyManualIp (text);
}

bool VMZEditor::isValidIpAddress (const juce::String& text)
{
    const auto parts = juce::StringArray::fromTokens (text, ".", {});
    if (parts.size() != 4)
        return false;

    for (const auto& part : parts)
        if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789")
            || part.getIntValue() > 255)
            return false;

    return true;
}

void VMZEditor::applyManualIp (const juce::String& text)
{
    // Text equal to the current address returns here before validation, so no warning is shown and
    // the device is not reconnected.
    if (text == deviceIpValue.toString())
        return;

    if (! isValidIpAddress (text))
    {
        showInvalidIpWarning();
        return;
    }

    // This writes DEVICE_IP into the state tree. The resulting property change enables the
    // controls again unless a search is running.
    deviceIpValue = text;
    pluginProcessor.changeDevice (text);
    replacePresetPanel();
}

void VMZEditor::showInvalidIpWarning()
{
    juce::AlertWindow::showMessageBoxAsync (
        juce::MessageBoxIconType::WarningIcon, "Invalid IP",
        "The entered IP address is not valid. Please try again.");
}

void VMZEditor::openAboutWindow()
{
    // Closed About windows leave null SafePointers behind. Removing them keeps the list from
    // growing each time the window is opened.
    aboutWindows.removeAllInstancesOf (nullptr);
    aboutWindows.add (new AboutUs (findColour (juce::ResizableWindow::backgroundColourId),
                                   valueTreeState.state[VLW::SERIAL].toString()));
}
