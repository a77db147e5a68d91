#include "app/StandaloneApp.h"

TonvekStandaloneApp::TonvekStandaloneApp()
{
    appProperties.setStorageParameters (getSettingsOptions());
}

juce::PropertiesFile::Options TonvekStandaloneApp::getSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Tonvek";
    options.filenameSuffix = ".settings";
#if JUCE_LINUX || JUCE_BSD
    // Linux users expect per-user settings under ~/.config.
    options.folderName = "~/.config/Quillfen Audio/Tonvek";
#else
    options.folderName = "Quillfen Audio/Tonvek";
#endif
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

juce::StandalonePluginHolder* TonvekStandaloneApp::createPluginHolder()
{
    return new juce::StandalonePluginHolder (appProperties.getUserSettings(), false, {}, nullptr, {}, false);
}

void TonvekStandaloneApp::initialise (const juce::String&)
{
    quitSignals = std::make_unique<tonvek::QuitSignalWatcher> ([this] { systemRequestedQuit(); });

    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        // No display: audio runs headless, and the state is still saved on quit.
        pluginHolder.reset (createPluginHolder());
        return;
    }

    // The window builds its holder from the same settings and options as createPluginHolder().
    mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
        getApplicationName(),
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
        appProperties.getUserSettings(), false, juce::String(), nullptr,
        juce::Array<juce::StandalonePluginHolder::PluginInOuts>(), false);

    mainWindow->setVisible (true);
}

void TonvekStandaloneApp::shutdown()
{
    pluginHolder = nullptr;
    mainWindow = nullptr;
    quitSignals = nullptr;

    // Saves the user file, and the common file only if that succeeded.
    appProperties.saveIfNeeded();
}

void TonvekStandaloneApp::systemRequestedQuit()
{
    if (pluginHolder != nullptr)
        pluginHolder->savePluginState();

    if (mainWindow != nullptr)
        if (auto* holder = mainWindow->getPluginHolder())
            holder->savePluginState();

    quit();
}

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new TonvekStandaloneApp();
}
