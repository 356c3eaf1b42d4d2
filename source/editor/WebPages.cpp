/*
 * Builds the maker's URLs and sends every open through one replaceable opener, with the default
 * browser as the fallback.
 */
#include "editor/WebPages.h"

const juce::String WebPages::makerHost { "www.vorlund.com" };

juce::URL WebPages::makerSite()
{
    return juce::URL ("https://" + makerHost);
}

juce::URL WebPages::productPage()
{
    return makerSite().getChildURL ("en-US/Velmora");
}

WebPages::Opener& WebPages::opener()
{
    // A function-local static, so the opener exists from first use, whatever the order of static
    // initialisation.
    static Opener current;
    return current;
}

void WebPages::setOpener (Opener newOpener)
{
    opener() = std::move (newOpener);
}

void WebPages::open (const juce::URL& url)
{
    if (auto& replacement = opener())
        replacement (url);
    else
        url.launchInDefaultBrowser();
}
