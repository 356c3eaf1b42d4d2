#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The About window's page: the logo, the version, the unit's serial number, a link to the
// maker's site and "Close".
class AboutUsContent : public juce::Component, public juce::Button::Listener
{
public:
    AboutUsContent (const juce::String& serialLabel, const juce::String& version,
                    const juce::String& serialNumber);
    ~AboutUsContent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    const juce::String& getVersionText() const noexcept { return versionText; }
    const juce::String& getSerialText() const noexcept { return serialText; }

private:
    std::unique_ptr<juce::TextButton> closeButton;
    std::unique_ptr<juce::HyperlinkButton> link;
    juce::String versionText;
    juce::String serialText;
    juce::Image logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutUsContent)
};
