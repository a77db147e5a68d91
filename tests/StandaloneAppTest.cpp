// The standalone app as a user runs it: headless here (no display), with its
// settings file under a temporary home.

#include "support/ProcessorHarness.h"
#include "support/Subprocess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace
{
struct TempHome
{
    TempHome()
    {
        dir.createDirectory();
    }
    ~TempHome() { dir.deleteRecursively(); }

    juce::File settingsFile() const
    {
        return dir.getChildFile (".config/Quillfen Audio/Tonvek/Tonvek.settings");
    }

    std::unique_ptr<juce::PropertiesFile> openSettings() const
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        return std::make_unique<juce::PropertiesFile> (settingsFile(), options);
    }

    std::unique_ptr<Subprocess> startApp (const std::string& logName = "app") const
    {
        const auto logDir = dir.getChildFile (logName);
        logDir.createDirectory();
        return std::make_unique<Subprocess> (std::vector<std::string> { TONVEK_STANDALONE_PATH },
                                             std::map<std::string, std::string> { { "HOME", dir.getFullPathName().toStdString() },
                                                                                  { "DISPLAY", "" },
                                                                                  { "WAYLAND_DISPLAY", "" } },
                                             logDir.getFullPathName().toStdString());
    }

    juce::File dir { juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("tonvek-app-home", {}, false) };
};

/** Loads a saved "filterState" into a fresh processor. */
std::unique_ptr<ProcessorHarness> loadFilterState (const juce::String& base64)
{
    juce::MemoryBlock blob;
    if (! blob.fromBase64Encoding (base64) || blob.getSize() < 9)
        return nullptr;

    auto harness = std::make_unique<ProcessorHarness> (2);
    harness->processor->setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    return harness;
}

int runUntilTerminated (const TempHome& home)
{
    auto app = home.startApp();
    if (! app->started())
        return -2;

    std::this_thread::sleep_for (std::chrono::milliseconds (1500));
    if (! app->isRunning())
        return -3;

    app->signal (SIGTERM);
    return app->wait (15000);
}
} // namespace

TEST (StandaloneApp, RunsHeadlessAndSavesItsStateOnTerminate)
{
    TempHome home;
    ASSERT_EQ (runUntilTerminated (home), 0);

    ASSERT_TRUE (home.settingsFile().existsAsFile());
    const auto settings = home.openSettings();
    for (const auto* key : { "filterState", "audioSetup", "shouldMuteInput" })
        EXPECT_TRUE (settings->containsKey (key)) << key;

    const auto state = settings->getValue ("filterState");
    juce::MemoryBlock blob;
    ASSERT_TRUE (blob.fromBase64Encoding (state));
    ASSERT_GE (blob.getSize(), 9u);
    EXPECT_EQ (std::memcmp (blob.getData(), "VC2!", 4), 0);
}

TEST (StandaloneApp, RestoresTheStoredStateAndSavesItBack)
{
    TempHome home;
    {
        ProcessorHarness source (2);
        source.processor->setSystemKeyMidi (57);
        source.processor->setTargetMidiNote (64, false);
        source.processor->setShowDetectCents (false);
        juce::MemoryBlock blob;
        source.processor->getStateInformation (blob);

        auto settings = home.openSettings();
        settings->setValue ("filterState", blob.toBase64Encoding());
        ASSERT_TRUE (settings->save());
    }

    ASSERT_EQ (runUntilTerminated (home), 0);

    const auto restored = loadFilterState (home.openSettings()->getValue ("filterState"));
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->processor->getFields().detectedMidi.load(), 57);
    EXPECT_EQ (restored->processor->getFields().targetMidi.load(), 64);
    EXPECT_FALSE (restored->processor->getFields().showDetectCents.load());
    EXPECT_NEAR (restored->processor->getFreqShiftValue(), 329.628f - 220.0f, 0.01f);
}

TEST (StandaloneApp, StartsFromDefaultsWithoutAStoredState)
{
    TempHome home;
    {
        auto settings = home.openSettings();
        settings->setValue ("shouldMuteInput", true);
        ASSERT_TRUE (settings->save());
    }

    ASSERT_EQ (runUntilTerminated (home), 0);

    const auto restored = loadFilterState (home.openSettings()->getValue ("filterState"));
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->processor->getFields().targetMidi.load(), 60);
    EXPECT_EQ (restored->processor->getFreqShiftValue(), 0.0f);
}

TEST (StandaloneApp, ASecondInstanceMayRunBesideTheFirst)
{
    TempHome home;
    auto first = home.startApp ("first");
    auto second = home.startApp ("second");
    std::this_thread::sleep_for (std::chrono::milliseconds (1500));
    EXPECT_TRUE (first->isRunning());
    EXPECT_TRUE (second->isRunning());

    first->signal (SIGTERM);
    second->signal (SIGTERM);
    EXPECT_EQ (first->wait (15000), 0);
    EXPECT_EQ (second->wait (15000), 0);
}
