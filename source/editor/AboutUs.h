#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The "About Us" window on the desktop. It owns its page and deletes itself when closed.
class AboutUs : public juce::DocumentWindow
{
public:
    AboutUs (juce::Colour background, const juce::String& serialNumber);
    ~AboutUs() override;

    void closeButtonPressed() override;

    static const juce::String version;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutUs)
};
