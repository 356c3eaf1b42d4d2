/*
 * Builds the standalone program's main window around a plugin holder, which runs the audio devices
 * and keeps the processor's state. The window holds a StandaloneContent with the editor in it, and
 * gives the WorkAreaConstrainer the editor's size rules and a callback for the border around the
 * editor, so that drags of the window keep to the editor's proportions and the screen's work area.
 * The plugin holder must exist before the content and be destroyed after it, and the constrainer
 * must drop the editor's rules before the editor goes. The window's position is stored in the
 * settings when it closes and restored, moved back onto its screen, when it opens.
 */
#include "standalone/StandaloneWindow.h"

namespace VLW
{
namespace
{
// A stored coordinate equal to this value is treated as not stored.
constexpr int positionNotStored = -100;

enum MenuItem
{
    // Ids start at 1 because a menu dismissed without a choice reports 0, which handleMenuResult
    // ignores.
    audioSettingsItem = 1,
    saveStateItem,
    loadStateItem,
    resetItem
};
} // namespace

StandaloneWindow::StandaloneWindow (const juce::String& title, juce::PropertySet* settings)
    : juce::DocumentWindow (title,
                            juce::LookAndFeel::getDefaultLookAndFeel().findColour (
                                juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::minimiseButton
                                | juce::DocumentWindow::closeButton)
{
    // false puts the title bar's buttons on the right, which leaves the left end free for the
    // options button.
    setTitleBarButtonsRequired (
        juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);
    juce::Component::addAndMakeVisible (optionsButton);
    optionsButton.addListener (this);
    optionsButton.setTriggeredOnMouseDown (true);

    // false: the settings stay owned by the application's properties and are not deleted with the
    // holder.
    pluginHolder = std::make_unique<juce::StandalonePluginHolder> (settings, false);

    // The border depends on being resizable: set before the content measures its room.
    setResizable (true, false);
    setConstrainer (&constrainer);
    // The content sizes the window first; openingBounds then only has to place it.
    showContent();
    setBoundsConstrained (openingBounds());
}

StandaloneWindow::~StandaloneWindow()
{
    if (auto* settings = pluginHolder->settings.get())
    {
        settings->setValue ("windowX", getX());
        settings->setValue ("windowY", getY());
    }

    // Teardown order: stop audio, unhook the editor's rules that are about to be deleted, delete
    // the content (whose destructor still uses the processor), and only then the holder.
    pluginHolder->stopPlaying();
    constrainer.setEditor (nullptr, {});
    clearContentComponent();
    content = nullptr;
    pluginHolder = nullptr;
}

juce::AudioProcessorEditor* StandaloneWindow::getEditor() const
{
    return content != nullptr ? content->getEditor() : nullptr;
}

void StandaloneWindow::showContent()
{
    content = new StandaloneContent (*pluginHolder, [this] { return largestContentArea(); });
    // The window owns and deletes the content; the raw pointer is kept only for access to it.
    setContentOwned (content, true);

    // The border includes the notice, so the editor's rules apply to the part of the window the
    // editor fills.
    constrainer.setEditor (content->getEditor()->getConstrainer(),
                           [this] { return borderAroundEditor(); });
}

// The title bar and the frame around the content.
juce::BorderSize<int> StandaloneWindow::frameBorder()
{
    auto border = getContentComponentBorder();
    if (auto* peer = getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            border = border.addedTo (*frame);
    return border;
}

// The frame, and the notice above the editor while it shows.
juce::BorderSize<int> StandaloneWindow::borderAroundEditor()
{
    auto border = frameBorder();
    if (content != nullptr)
        border.setTop (border.getTop() + content->noticeHeight());
    return border;
}

// The work area of the screen the window is on, or is going to open on.
juce::Rectangle<int> StandaloneWindow::workArea() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // A window not yet on the desktop, or not yet given a real width, is taken to be on the
    // primary display.
    const auto* display = isOnDesktop() && getScreenBounds().getWidth() > 1
                              ? displays.getDisplayForRect (getScreenBounds())
                              : displays.getPrimaryDisplay();
    return display != nullptr ? display->userArea : juce::Rectangle<int>();
}

juce::Rectangle<int> StandaloneWindow::largestContentArea()
{
    return frameBorder().subtractedFrom (workArea());
}

// Where the window was last, moved back onto its screen; else the middle of the main screen.
juce::Rectangle<int> StandaloneWindow::openingBounds() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    auto bounds = getBounds();

    if (auto* settings = pluginHolder->settings.get())
    {
        const int x = settings->getIntValue ("windowX", positionNotStored);
        const int y = settings->getIntValue ("windowY", positionNotStored);
        if (x != positionNotStored && y != positionNotStored)
        {
            // Clamped into the user area of the screen found for the stored position; jmax keeps a
            // window wider than that screen at its left edge. Example: a screen from 0 to 1920, an
            // 800-wide window stored at x 1500, opens at x 1120.
            const auto screen = displays.getDisplayForRect (bounds.withPosition (x, y))->userArea;
            return bounds.withPosition (
                juce::jlimit (screen.getX(),
                              juce::jmax (screen.getX(), screen.getRight() - bounds.getWidth()), x),
                juce::jlimit (screen.getY(),
                              juce::jmax (screen.getY(), screen.getBottom() - bounds.getHeight()),
                              y));
        }
    }

    return bounds.withCentre (displays.getPrimaryDisplay()->userArea.getCentre());
}

void StandaloneWindow::closeButtonPressed()
{
    pluginHolder->savePluginState();
    juce::JUCEApplicationBase::quit();
}

void StandaloneWindow::resized()
{
    juce::DocumentWindow::resized();
    optionsButton.setBounds (8, 6, 60, getTitleBarHeight() - 8);
}

// A drag of the title bar takes the window where the hand takes it, as one of its frame does.
void StandaloneWindow::mouseDown (const juce::MouseEvent& event)
{
    // The press is recorded before the base class begins the title bar drag, so the first step
    // already has it.
    constrainer.resizeStart();
    juce::DocumentWindow::mouseDown (event);
}

void StandaloneWindow::mouseUp (const juce::MouseEvent& event)
{
    // The base class ends the drag first, so its last step is still measured against the press.
    juce::DocumentWindow::mouseUp (event);
    constrainer.resizeEnd();
}

void StandaloneWindow::buttonClicked (juce::Button*)
{
    juce::PopupMenu menu;
    menu.addItem (audioSettingsItem, TRANS ("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem (saveStateItem, TRANS ("Save current state..."));
    menu.addItem (loadStateItem, TRANS ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (resetItem, TRANS ("Reset to default state"));

    menu.showMenuAsync (
        juce::PopupMenu::Options(),
        [safeThis = juce::Component::SafePointer<StandaloneWindow> (this)] (int result) {
            if (safeThis != nullptr)
                safeThis->handleMenuResult (result);
        });
}

void StandaloneWindow::handleMenuResult (int result)
{
    switch (result)
    {
    case audioSettingsItem:
        pluginHolder->showAudioSettingsDialog();
        break;
    case saveStateItem:
        pluginHolder->askUserToSaveState();
        break;
    case loadStateItem:
        pluginHolder->askUserToLoadState();
        break;
    case resetItem:
        resetToDefaultState();
        break;
    default:
        break;
    }
}

// A new processor, without the stored state, and a new editor on it.
void StandaloneWindow::resetToDefaultState()
{
    // Same teardown order as the destructor, then a new processor and new content; audio restarts
    // last.
    pluginHolder->stopPlaying();
    constrainer.setEditor (nullptr, {});
    clearContentComponent();
    content = nullptr;
    pluginHolder->deletePlugin();

    // With the stored state removed, the settings hold the default state until the holder saves
    // again.
    if (auto* settings = pluginHolder->settings.get())
        settings->removeValue ("filterState");

    pluginHolder->createPlugin();
    showContent();
    pluginHolder->startPlaying();
}
} // namespace VLW
