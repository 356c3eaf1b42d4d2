#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The maker's web addresses and the one road to the default browser, which tests replace so
// that nothing opens a browser.
class WebPages
{
public:
    static const juce::String makerHost;
    static juce::URL makerSite();
    static juce::URL productPage();

    // Opens url in the default browser (or hands it to the opener a test has set).
    static void open (const juce::URL& url);

    using Opener = std::function<void (const juce::URL&)>;

    // Replaces the browser; an empty opener brings the browser back. Message thread.
    static void setOpener (Opener newOpener);

private:
    static Opener& opener();
};
