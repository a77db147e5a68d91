#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "app/QuitSignalWatcher.h"

/** The desktop application: a window around the processor's editor, or,
    without a display, the audio device and processor alone. */
class TonvekStandaloneApp : public juce::JUCEApplication
{
public:
    TonvekStandaloneApp();

    const juce::String getApplicationName() override { return "Tonvek"; }
    // juce_add_plugin passes the project's version down.
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    /** The settings-file options: per user, "Tonvek.settings" in
        "~/.config/Quillfen Audio/Tonvek" on Linux. */
    static juce::PropertiesFile::Options getSettingsOptions();

private:
    juce::StandalonePluginHolder* createPluginHolder();

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;
    std::unique_ptr<tonvek::QuitSignalWatcher> quitSignals;
};
