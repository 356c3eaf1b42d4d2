/*
 * Builds the About window around the page it owns, centred at 300 by 300, and frees the window
 * when it is closed.
 */
#include "editor/AboutUs.h"
#include "editor/AboutUsContent.h"

const juce::String AboutUs::version { "2.0.0" };

AboutUs::AboutUs (juce::Colour background, const juce::String& serialNumber)
    : juce::DocumentWindow ("About Us", background, juce::DocumentWindow::closeButton, true)
{
    setContentOwned (new AboutUsContent ("Device Serial: ", version, serialNumber), false);
    setUsingNativeTitleBar (true);
    centreWithSize (300, 300);
    setVisible (true);
}

AboutUs::~AboutUs() = default;

void AboutUs::closeButtonPressed()
{
    // The window owns itself: after this returns, nothing may touch it or its page.
    delete this;
}
