// The standalone app on a real JACK server: its settings file opens the JACK
// device, a JACK client of the test plays into its input ports and records
// its output ports, and a quit request leaves the settings a restart needs.
// Once headless, once with its window on a virtual display.

#include "ChildProcesses.h"
#include "HostedPlugin.h"
#include "JackProbe.h"
#include "StandaloneAppHome.h"
#include "X11Screen.h"
#include "support/TestSignals.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kToneHz = 1000.0;
constexpr double kShiftHz = 250.0;
constexpr double kRate = 44100.0;

/** The JACK client JUCE's JACK device opens for the app: its name, and
    one port per channel of the chosen JACK device. */
const std::string kAppClient = "Tonvek";

/** The settings a user leaves: the JACK device and a 250 Hz shift. */
bool writeJackSettings (const StandaloneAppHome& home)
{
    return home.writeSettings (HostState::blobWithShift (kShiftHz), true);
}

std::unique_ptr<Subprocess> startApp (const StandaloneAppHome& home, const JackServer& jack, const std::string& display,
                                      const juce::File& logs)
{
    return startStandaloneApp (home, jack.clientEnvironment(), display, logs);
}

struct Heard
{
    double peakHz = 0.0;
    double shiftedLevelDb = -200.0;
};

bool soundsShifted (const Heard& h)
{
    return std::abs (h.peakHz - (kToneHz + kShiftHz)) <= 0.5 && std::abs (h.shiftedLevelDb - 20.0 * std::log10 (0.5)) <= 1.0;
}

/** Wires the probe to the app's ports and listens to one second of its
    output. jackd runs without real-time scheduling here, so on a busy
    machine a late period can drop samples from one take; up to three takes
    are heard and the first clean one counts. A fault of the app spoils
    every take. */
std::vector<Heard> listenThroughApp (JackProbe& probe)
{
    if (! probe.waitForPort (kAppClient + ":out_2", 20000) || ! probe.waitForPort (kAppClient + ":in_2", 1000))
        return {};

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto n = std::to_string (ch + 1);
        if (! probe.connect (probe.feedPort (ch), kAppClient + ":in_" + n)
            || ! probe.connect (kAppClient + ":out_" + n, probe.capturePort (ch)))
            return {};
    }

    if (! probe.record (static_cast<int> (0.5 * kRate), 10000))
        return {};

    std::vector<Heard> heard;
    for (int take = 0; take < 3; ++take)
    {
        if (! probe.record (static_cast<int> (kRate), 10000))
            return {};

        heard.clear();
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& out = probe.recorded (ch);
            const auto n = static_cast<int> (out.size());
            heard.push_back ({ TestSignals::peakFrequency (out.data(), n, kRate, 100.0, 5000.0),
                               TestSignals::levelDb (out.data(), n, kRate, kToneHz + kShiftHz) });
        }

        if (std::all_of (heard.begin(), heard.end(), soundsShifted))
            break;
    }
    return heard;
}

void expectShiftedTone (const std::vector<Heard>& heard)
{
    ASSERT_EQ (heard.size(), 2u) << "no audio came back from the app's JACK ports";
    for (const auto& h : heard)
    {
        ::testing::Test::RecordProperty ("shiftErrorHz", juce::String (std::abs (h.peakHz - (kToneHz + kShiftHz)), 4).toStdString());
        EXPECT_NEAR (h.peakHz, kToneHz + kShiftHz, 0.5);
        EXPECT_NEAR (h.shiftedLevelDb, 20.0 * std::log10 (0.5), 1.0);
    }
}

std::string stderrOf (const juce::File& logs)
{
    return logs.getChildFile ("stderr.txt").loadFileAsString().toStdString();
}
} // namespace

TEST (HostedStandalone, RunsHeadlessOnJackAndRestartsWithItsSettings)
{
    const auto folder = ChildProcesses::testFolder ("RunsHeadlessOnJack");
    JackServer jack (folder, static_cast<int> (kRate), 512);
    ASSERT_TRUE (jack.isReady());
    JackProbe probe (jack.getName(), "probe", 2, TestSignals::sine (kToneHz, kRate, static_cast<int> (kRate), 0.5f));
    ASSERT_TRUE (probe.isActive());

    StandaloneAppHome home (folder);
    ASSERT_TRUE (writeJackSettings (home));

    {
        const auto logs = folder.getChildFile ("first-run");
        auto app = startApp (home, jack, "", logs);
        ASSERT_TRUE (app->started());
        expectShiftedTone (listenThroughApp (probe));
        EXPECT_TRUE (app->isRunning());
        EXPECT_EQ (ChildProcesses::stop (*app, 15000), 0) << stderrOf (logs);
    }

    const auto settings = home.openSettings();
    const auto state = home.savedFilterState();
    ASSERT_NE (state, nullptr);
    const auto* freqShift = state->getChildByAttribute ("id", "freqShift");
    ASSERT_NE (freqShift, nullptr);
    EXPECT_NEAR (freqShift->getDoubleAttribute ("value"), kShiftHz, 1e-3);

    const auto setup = settings->getXmlValue ("audioSetup");
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("deviceType"), "JACK");
    EXPECT_EQ (setup->getStringAttribute ("audioInputDeviceName"), "system");
    EXPECT_EQ (setup->getStringAttribute ("audioOutputDeviceName"), "system");
    EXPECT_EQ (setup->getDoubleAttribute ("audioDeviceRate"), kRate);
    ASSERT_TRUE (settings->containsKey ("shouldMuteInput"));
    EXPECT_FALSE (settings->getBoolValue ("shouldMuteInput", true));
    // Without a window there is no window position to keep.
    EXPECT_FALSE (settings->containsKey ("windowX"));
    EXPECT_FALSE (settings->containsKey ("windowY"));

    // What the first run saved brings the same device and shift back.
    {
        const auto logs = folder.getChildFile ("restart");
        auto app = startApp (home, jack, "", logs);
        ASSERT_TRUE (app->started());
        expectShiftedTone (listenThroughApp (probe));
        EXPECT_EQ (ChildProcesses::stop (*app, 15000), 0) << stderrOf (logs);
    }
}

TEST (HostedStandalone, ShowsItsWindowOnAVirtualDisplayAndKeepsItsPosition)
{
    const auto folder = ChildProcesses::testFolder ("ShowsItsWindowOnAVirtualDisplay");
    XvfbDisplay display (folder);
    ASSERT_TRUE (display.isReady());
    JackServer jack (folder, static_cast<int> (kRate), 512);
    ASSERT_TRUE (jack.isReady());
    JackProbe probe (jack.getName(), "probe", 2, TestSignals::sine (kToneHz, kRate, static_cast<int> (kRate), 0.5f));
    ASSERT_TRUE (probe.isActive());

    StandaloneAppHome home (folder);
    ASSERT_TRUE (writeJackSettings (home));

    const auto logs = folder.getChildFile ("app");
    auto app = startApp (home, jack, display.getName(), logs);
    ASSERT_TRUE (app->started());

    const auto window = X11Screen::waitForWindow (display.getName(), "Tonvek", 20000);
    ASSERT_FALSE (window.isEmpty()) << stderrOf (logs);
    expectShiftedTone (listenThroughApp (probe));

    // The window has had time to paint while the audio ran.
    const auto picture = X11Screen::grab (display.getName(), window);
    ASSERT_TRUE (picture.isValid());
    EXPECT_TRUE (X11Screen::savePng (picture, juce::File (TONVEK_TEST_OUTPUT_DIR).getChildFile ("standalone-window.png")));
    EXPECT_GT (X11Screen::countColours (picture), 3) << "the window shows nothing";

    EXPECT_TRUE (app->isRunning());
    EXPECT_EQ (ChildProcesses::stop (*app, 15000), 0) << stderrOf (logs);

    const auto settings = home.openSettings();
    for (const auto* key : { "filterState", "audioSetup", "shouldMuteInput", "windowX", "windowY" })
        EXPECT_TRUE (settings->containsKey (key)) << key;
    EXPECT_NE (settings->getIntValue ("windowX", -100), -100);
    EXPECT_NE (settings->getIntValue ("windowY", -100), -100);
}
