#include "editor/SettingsWindow.h"

SettingsWindow::SettingsWindow()
    : juce::DocumentWindow ("Settings", juce::Colour (0xff2f4f4f), juce::DocumentWindow::allButtons,
                            true)
{
    setUsingNativeTitleBar (true);
    setResizable (true, true);
    setSize (400, 300);

    // The window shows the tabs but the member owns them, so they are deleted exactly once.
    // Sized like the window first: fitting the window to an empty content would collapse it.
    tabs = std::make_unique<juce::TabbedComponent> (juce::TabbedButtonBar::TabsAtTop);
    tabs->setSize (getWidth(), getHeight());
    setContentNonOwned (tabs.get(), true);

    // Re-creating the native window for the title bar and the resizer brings it to the front,
    // which on Linux maps it on screen though the window is hidden: hide it there too.
    if (auto* peer = getPeer())
        peer->setVisible (false);
}

SettingsWindow::~SettingsWindow()
{
    clearContentComponent();
}

void SettingsWindow::closeButtonPressed()
{
    setVisible (false);
}
