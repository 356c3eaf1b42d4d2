// The standalone program: the framework's standalone application, with a window of this
// program's own around the editor. Built into the standalone program only.
#include "standalone/StandaloneWindow.h"

namespace VLW
{
// The application object the framework runs; it owns the settings store and the main window, and
// the order of their teardown matters in shutdown.
class StandaloneApplication : public juce::JUCEApplication
{
public:
    StandaloneApplication()
    {
        // The framework's standalone settings file, as before: ~/.config/VelmoraV2.settings.
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override
    {
        return JucePlugin_Name;
    }
    const juce::String getApplicationVersion() override
    {
        return JucePlugin_VersionString;
    }
    bool moreThanOneInstanceAllowed() override
    {
        // Each launch runs its own window and audio, so a second launch is not handed to this one,
        // which ignores it.
        return true;
    }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // The window passes these settings on to the plugin holder, which keeps the processor's
        // state and audio set-up there; the window keeps its position there as well.
        mainWindow = std::make_unique<StandaloneWindow> (getApplicationName(),
                                                         appProperties.getUserSettings());
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        // The window goes first: its destructor writes its position into these settings, which are
        // saved to the file only afterwards.
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->getPluginHolder().savePluginState();

        // Open dialogs are closed first and the quit is asked for again 100 ms later, through the
        // current instance rather than this, until none remain.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
            return;
        }

        quit();
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<StandaloneWindow> mainWindow;
};
} // namespace VLW

juce::JUCEApplicationBase* juce_CreateApplication();
// The framework calls this once to create the application object, and owns what it returns.
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new VLW::StandaloneApplication();
}
