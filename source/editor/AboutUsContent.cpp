/*
 * Lays out the About page at fixed spots on a 300-wide page: the background, the logo, and the
 * version and serial lines are painted, while Close and a link to the maker's site are child
 * buttons. Close reaches the window through the enclosing DocumentWindow's closeButtonPressed, so
 * the window's own close path decides what happens.
 */
#include "editor/AboutUsContent.h"
#include "editor/WebPages.h"

#include <SkinData.h>

namespace
{
const juce::Colour pageColour { 0xff30514c };
const juce::Rectangle<float> logoArea { 50.0f, 30.0f, 200.0f, 36.0f };
const juce::Rectangle<int> versionArea { 0, 100, 300, 24 };
const juce::Rectangle<int> serialArea { 0, 175, 300, 24 };

// Opens its address through WebPages, like every other web link of the editor.
class MakerLink : public juce::HyperlinkButton
{
public:
    MakerLink()
        : juce::HyperlinkButton (juce::translate (WebPages::makerHost), WebPages::makerSite())
    {}

    void clicked() override { WebPages::open (getURL()); }
};
} // namespace

AboutUsContent::AboutUsContent (const juce::String& serialLabel, const juce::String& version,
                                const juce::String& serialNumber)
{
    versionText = "Version: " + version;
    serialText = serialLabel + serialNumber;

    closeButton = std::make_unique<juce::TextButton> ("new button");
    closeButton->setButtonText (juce::translate ("Close"));
    closeButton->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    closeButton->addListener (this);
    addAndMakeVisible (*closeButton);

    link = std::make_unique<MakerLink>();
    link->setTooltip (juce::translate (WebPages::makerHost));
    link->setColour (juce::HyperlinkButton::textColourId, juce::Colours::white);
    addAndMakeVisible (*link);

    // Decoded once here, so paint only draws the image and never decodes it again.
    logo = juce::ImageFileFormat::loadFrom (SkinData::logo_png, (size_t) SkinData::logo_pngSize);
}

AboutUsContent::~AboutUsContent()
{
    closeButton->removeListener (this);
}

void AboutUsContent::paint (juce::Graphics& g)
{
    g.fillAll (pageColour);
    g.setColour (juce::Colours::white);
    g.drawImage (logo, logoArea, juce::RectanglePlacement::stretchToFit);

    g.setFont (juce::Font (13.0f));
    g.drawText (versionText, versionArea, juce::Justification::centred, true);
    g.drawText (serialText, serialArea, juce::Justification::centred, true);
}

void AboutUsContent::resized()
{
    // The fixed bounds suit the 300 by 300 window that AboutUs makes: Close spans x 112 to 190,
    // which centres it at 151.
    closeButton->setBounds (112, 240, 78, 24);
    link->setBounds (75, 137, 150, 20);
}

void AboutUsContent::buttonClicked (juce::Button* button)
{
    if (button != closeButton.get())
        return;

    // With no enclosing DocumentWindow, Close does nothing. In AboutUs this call deletes the
    // window and this page with it, so no code may follow it.
    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        window->closeButtonPressed();
}
