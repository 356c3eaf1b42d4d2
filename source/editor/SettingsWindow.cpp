#include "editor/SettingsWindow.h"

SettingsWindow::SettingsWindow()
    : juce::DocumentWindow ("Settings", juce::Colour (0xff2f4f4f), juce::DocumentWindow::allButtons,
                            false)
{
    // Switching to the native title bar re-creates the native window of a window already on the
    // desktop and brings it to the front, which maps it: under a window manager the map request
    // outlives any hide that follows, and the window shows on screen. So the window gets its
    // look first and goes on the desktop last, hidden, and is never mapped.
    setUsingNativeTitleBar (true);
    setResizable (true, true);
    setSize (400, 300);

    // The window shows the tabs but the member owns them, so they are deleted exactly once.
    // Sized like the window first: fitting the window to an empty content would collapse it.
    tabs = std::make_unique<juce::TabbedComponent> (juce::TabbedButtonBar::TabsAtTop);
    tabs->setSize (getWidth(), getHeight());
    setContentNonOwned (tabs.get(), true);

    addToDesktop();
}

SettingsWindow::~SettingsWindow()
{
    clearContentComponent();
}

void SettingsWindow::closeButtonPressed()
{
    setVisible (false);
}
