// The built VST3 and LV2 bundles, loaded through JUCE's hosting code the way
// a host loads them, put through a validator's battery: every common sample
// rate and block size, sample-accurate automation, latency, state, threads,
// text conversion, MIDI and the editor.

#include "EditorDisplay.h"
#include "HostAudioThread.h"
#include "HostMeasurements.h"
#include "HostedPlugin.h"
#include "X11Screen.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>

namespace
{
constexpr double kToneHz = 1000.0;
constexpr double kShiftHz = 250.0;

/** Frequency of the strongest partial of a 1 kHz sine after `seconds`
    through the plug-in, read from the last 0.4 s of each channel. */
std::vector<double> shiftedTonePeaks (HostedPlugin& hosted, double seconds, int blockSize = -1)
{
    const auto rate = hosted.getSampleRate();
    const auto input = TestSignals::sine (kToneHz, rate, static_cast<int> (seconds * rate), 0.5f);
    const auto output = hosted.process (HostedPlugin::stereo (input), blockSize);

    std::vector<double> peaks;
    for (const auto& channel : output)
    {
        const auto last = HostMeasurements::tail (channel, static_cast<int> (0.4 * rate));
        peaks.push_back (TestSignals::peakFrequency (last.data(), static_cast<int> (last.size()), rate, 100.0, 5000.0));
    }
    return peaks;
}

std::string kindName (const ::testing::TestParamInfo<PluginKind>& info)
{
    return toString (info.param);
}

} // namespace

//==============================================================================
class PluginBattery : public ::testing::TestWithParam<PluginKind>
{
protected:
    void SetUp() override
    {
        juce::String error;
        hosted = HostedPlugin::load (GetParam(), 44100.0, 512, error);
        ASSERT_NE (hosted, nullptr) << error;
        shift = hosted->parameter ("Freq Shift");
        ASSERT_NE (shift, nullptr);
    }

    std::unique_ptr<HostedPlugin> hosted;
    juce::AudioProcessorParameter* shift = nullptr;
};

TEST_P (PluginBattery, PresentsAStereoEffectWithMidiInputAndItsParameters)
{
    const auto& description = hosted->getDescription();
    EXPECT_EQ (description.name, "Tonvek");
    EXPECT_EQ (description.manufacturerName, "Quillfen Audio");
    EXPECT_FALSE (description.isInstrument);

    auto& plugin = hosted->plugin();
    EXPECT_EQ (plugin.getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin.getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (plugin.acceptsMidi());
    EXPECT_FALSE (plugin.producesMidi());
    EXPECT_NE (plugin.getBypassParameter(), nullptr);

    for (const auto* name : { "Freq Shift", "Key +", "Key -" })
        ASSERT_NE (hosted->parameter (name), nullptr) << name;
    EXPECT_NEAR (shiftFromNormalised (shift->getDefaultValue()), 0.0, 1e-3);
    // The key steps are switches: two states in every format.
    for (const auto* name : { "Key +", "Key -" })
        EXPECT_EQ (hosted->parameter (name)->getNumSteps(), 2) << name;
}

TEST_P (PluginBattery, ReportedLatencyIsTheDelayOfTheBypassedPathAndBoundsTheRenderedOne)
{
    // Bode mode. Fully bypassed, the plug-in passes its input through a delay
    // line of the reported length, so the host's compensation stays right:
    // that delay must be exact. The rendered path at shift 0 is the Hilbert
    // network's real branch, an all-pass whose group delay falls with
    // frequency; its impulse peak (the cross-correlation peak for white
    // noise) arrives early, never later than reported.
    for (const auto rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        hosted->prepare (rate, 512);
        hosted->process (HostedPlugin::stereo (std::vector<float> (static_cast<size_t> (0.1 * rate))));
        HostedPlugin::pumpMessages (50);
        const auto reported = hosted->plugin().getLatencySamples();
        EXPECT_GT (reported, 0);

        const auto noise = TestSignals::whiteNoise (static_cast<int> (0.5 * rate), 1234, 0.3f);
        const auto rendered = hosted->process (HostedPlugin::stereo (noise));
        const auto renderedDelay = HostMeasurements::measureDelay (noise, rendered[0], static_cast<int> (0.4 * rate));
        EXPECT_GE (renderedDelay, 0);
        EXPECT_LE (renderedDelay, reported);

        auto* bypass = hosted->plugin().getBypassParameter();
        ASSERT_NE (bypass, nullptr);
        bypass->setValue (1.0f);
        // The soft bypass needs about 0.34 s to reach the dry path alone.
        hosted->process (HostedPlugin::stereo (TestSignals::whiteNoise (static_cast<int> (0.5 * rate), 99, 0.3f)));
        const auto bypassed = hosted->process (HostedPlugin::stereo (noise));
        const auto bypassedDelay = HostMeasurements::measureDelay (noise, bypassed[0], static_cast<int> (0.4 * rate));
        EXPECT_EQ (bypassedDelay, reported);

        // And back: bypass off returns to the rendered path.
        bypass->setValue (0.0f);
        hosted->process (HostedPlugin::stereo (TestSignals::whiteNoise (static_cast<int> (0.5 * rate), 98, 0.3f)));
        const auto renderedAgain = hosted->process (HostedPlugin::stereo (noise));
        EXPECT_EQ (HostMeasurements::measureDelay (noise, renderedAgain[0], static_cast<int> (0.4 * rate)), renderedDelay);

        const auto tag = std::to_string (static_cast<int> (rate));
        RecordProperty ("reportedLatency" + tag, reported);
        RecordProperty ("renderedImpulseDelay" + tag, renderedDelay);
        RecordProperty ("bypassedDelay" + tag, bypassedDelay);
    }
}

TEST_P (PluginBattery, ReportsItsLatencyInPitchshiftersMode)
{
    juce::MemoryBlock state;
    hosted->plugin().getStateInformation (state);
    ASSERT_TRUE (HostState::editDocument (GetParam(), state, [] (juce::XmlElement& doc) { doc.setAttribute ("pitchRatioMode", "1"); }));
    hosted->plugin().setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    const auto rate = hosted->getSampleRate();
    hosted->process (HostedPlugin::stereo (std::vector<float> (static_cast<size_t> (0.2 * rate))));
    HostedPlugin::pumpMessages (50);
    const auto reported = hosted->plugin().getLatencySamples();

    juce::MemoryBlock saved;
    hosted->plugin().getStateInformation (saved);
    const auto document = HostState::readDocument (GetParam(), saved);
    ASSERT_NE (document, nullptr);
    EXPECT_TRUE (document->getBoolAttribute ("pitchRatioMode"));

    const auto noise = TestSignals::whiteNoise (static_cast<int> (1.0 * rate), 4321, 0.3f);
    const auto rendered = hosted->process (HostedPlugin::stereo (noise));
    const auto measured = HostMeasurements::measureDelay (noise, rendered[0], static_cast<int> (0.5 * rate));
    EXPECT_NEAR (measured, reported, 1);
    RecordProperty ("reportedLatency", reported);
    RecordProperty ("measuredDelay", measured);
}

TEST_P (PluginBattery, StateSavesRestoresAndSavesAgainByteForByte)
{
    shift->setValue (normalisedShift (123.456));
    hosted->process (HostedPlugin::stereo (std::vector<float> (512)));

    juce::MemoryBlock first;
    hosted->plugin().getStateInformation (first);
    ASSERT_TRUE (HostState::editDocument (GetParam(), first, [] (juce::XmlElement& doc) {
        doc.setAttribute ("detectedMidi", 57);
        doc.setAttribute ("showDetectCents", "0");
    }));
    hosted->plugin().setStateInformation (first.getData(), static_cast<int> (first.getSize()));

    juce::MemoryBlock saved;
    hosted->plugin().getStateInformation (saved);

    juce::String error;
    auto fresh = HostedPlugin::load (GetParam(), 44100.0, 512, error);
    ASSERT_NE (fresh, nullptr) << error;
    fresh->plugin().setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    juce::MemoryBlock savedAgain;
    fresh->plugin().getStateInformation (savedAgain);
    EXPECT_TRUE (saved == savedAgain) << saved.getSize() << " vs " << savedAgain.getSize() << " bytes";

    hosted->plugin().setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    juce::MemoryBlock sameInstance;
    hosted->plugin().getStateInformation (sameInstance);
    EXPECT_TRUE (saved == sameInstance);

    const auto document = HostState::readDocument (GetParam(), savedAgain);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getIntAttribute ("detectedMidi"), 57);
    EXPECT_FALSE (document->getBoolAttribute ("showDetectCents", true));
    auto* freqShift = document->getChildByAttribute ("id", "freqShift");
    ASSERT_NE (freqShift, nullptr);
    EXPECT_NEAR (freqShift->getDoubleAttribute ("value"), 123.456, 0.01);

    // The restored instance renders the restored shift.
    for (const auto peak : shiftedTonePeaks (*fresh, 0.8))
        EXPECT_NEAR (peak, kToneHz + 123.456, 0.5);
}

TEST_P (PluginBattery, TakesParameterChangesFromTheMessageThreadWhileAudioRuns)
{
    std::mt19937 random (2024);
    std::uniform_real_distribution<float> anyValue (0.0f, 1.0f);

    HostAudioThread audio (*hosted, kToneHz);
    const auto until = juce::Time::getMillisecondCounter() + 600;
    while (juce::Time::getMillisecondCounter() < until)
    {
        shift->beginChangeGesture();
        shift->setValueNotifyingHost (anyValue (random));
        shift->endChangeGesture();
        HostedPlugin::pumpMessages (2);
    }
    EXPECT_GT (audio.blocksDone(), 10);

    shift->setValueNotifyingHost (normalisedShift (kShiftHz));
    // 40 blocks of 512: the 16384 samples kept all come after the change
    // had 0.1 s to settle.
    ASSERT_TRUE (audio.waitForBlocks (40));
    audio.stop();

    EXPECT_EQ (audio.health().nonFinite, 0);
    EXPECT_EQ (audio.health().subnormal, 0);
    EXPECT_LT (audio.health().peak, 2.0f);
    EXPECT_NEAR (audio.recentPeakHz(), kToneHz + kShiftHz, 1.0);
}

TEST_P (PluginBattery, FreqShiftTextRoundTrips)
{
    for (const auto hz : { -5000.0, -1234.5, -0.25, 0.0, 0.001, 7.5, 440.0, 4999.999, 5000.0 })
    {
        const auto text = shift->getText (normalisedShift (hz), 64);
        EXPECT_NEAR (shiftFromNormalised (shift->getValueForText (text)), hz, 0.002) << text;
    }

    if (GetParam() == PluginKind::vst3)
    {
        // VST3 hosts show the plug-in's own text.
        EXPECT_EQ (shift->getText (normalisedShift (250.0), 64), "250.000 Hz");
        EXPECT_EQ (shift->getText (normalisedShift (0.0), 64), "0.000 Hz");
        EXPECT_NEAR (shiftFromNormalised (shift->getValueForText ("-1234.5 Hz")), -1234.5, 0.002);
    }
}

TEST_P (PluginBattery, MidiNoteOnSetsTheShiftToTheKey)
{
    // System key and target start at C4: a note-on for E4 makes E4 the target
    // and the shift the distance between the two notes.
    const auto expectedShift = 440.0 * std::pow (2.0, (64 - 69) / 12.0) - 440.0 * std::pow (2.0, (60 - 69) / 12.0);

    const auto input = TestSignals::sine (kToneHz, 44100.0, 44100, 0.5f);
    const auto output = hosted->process (HostedPlugin::stereo (input), 512, [] (int start, int, juce::MidiBuffer& midi) {
        if (start == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 64, static_cast<juce::uint8> (100)), 10);
    });

    const auto last = HostMeasurements::tail (output[0], 17640);
    EXPECT_NEAR (TestSignals::peakFrequency (last.data(), static_cast<int> (last.size()), 44100.0, 100.0, 5000.0),
                 kToneHz + expectedShift, 0.5);

    // The new target and shift are the plug-in's state now.
    juce::MemoryBlock state;
    hosted->plugin().getStateInformation (state);
    const auto document = HostState::readDocument (GetParam(), state);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getIntAttribute ("targetMidi"), 64);
    const auto* freqShift = document->getChildByAttribute ("id", "freqShift");
    ASSERT_NE (freqShift, nullptr);
    EXPECT_NEAR (freqShift->getDoubleAttribute ("value"), expectedShift, 0.01);

    // An LV2 host hears of the change through the plug-in's output port,
    // once the plug-in's message thread has handed the audio thread's
    // value to its parameter and the next block reports it. (JUCE's VST3
    // host passes a plug-in's own parameter changes to the plug-in's
    // controller only, so its parameter view stays as it was.)
    if (GetParam() == PluginKind::lv2)
    {
        HostedPlugin::pumpMessages (100);
        hosted->process (HostedPlugin::stereo (std::vector<float> (512, 0.0f)), 512);
        HostedPlugin::pumpMessages (100);
        EXPECT_NEAR (shiftFromNormalised (shift->getValue()), expectedShift, 0.01);
    }
}

TEST_P (PluginBattery, EditorOpensAndClosesWhileAudioRuns)
{
    // Xvfb comes with the test dependencies; the other tests run without it.
    ASSERT_TRUE (EditorDisplay::isAvailable()) << "no X display and no Xvfb to start one";

    shift->setValueNotifyingHost (normalisedShift (kShiftHz));
    HostAudioThread audio (*hosted, kToneHz);

    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (hosted->plugin().createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        editor->setTopLeftPosition (20, 20);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        HostedPlugin::pumpMessages (400);
        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);

        // JUCE's LV2 host can leave the X window it embeds the plug-in's
        // view in at 1 x 1 until its editor is first resized (the plug-in's
        // own window has its full size); a host's first layout does that.
        if (GetParam() == PluginKind::lv2)
        {
            const auto size = editor->getBounds();
            editor->setSize (size.getWidth(), size.getHeight() + 1);
            HostedPlugin::pumpMessages (100);
            editor->setSize (size.getWidth(), size.getHeight());
            HostedPlugin::pumpMessages (300);
        }

        if (round == 0)
        {
            const auto picture = X11Screen::grab (std::getenv ("DISPLAY"), editor->getScreenBounds());
            EXPECT_TRUE (X11Screen::savePng (picture, juce::File (TONVEK_TEST_OUTPUT_DIR).getChildFile ("editor-" + toString (GetParam()) + ".png")));
            EXPECT_GT (X11Screen::countColours (picture), 3) << "the plug-in drew nothing into its window";
        }

        editor = nullptr;
        HostedPlugin::pumpMessages (50);
    }

    ASSERT_TRUE (audio.waitForBlocks (40));
    audio.stop();
    EXPECT_EQ (audio.health().nonFinite, 0);
    EXPECT_NEAR (audio.recentPeakHz(), kToneHz + kShiftHz, 1.0);
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginBattery, ::testing::Values (PluginKind::vst3, PluginKind::lv2), kindName);

//==============================================================================
using RateAndBlock = std::tuple<PluginKind, double, int>;

class PluginAtEveryRateAndBlock : public ::testing::TestWithParam<RateAndBlock>
{
};

TEST_P (PluginAtEveryRateAndBlock, ShiftsExactlyAndStaysCleanUnderSampleAccurateAutomation)
{
    const auto [kind, rate, blockSize] = GetParam();
    juce::String error;
    auto hosted = HostedPlugin::load (kind, rate, blockSize, error);
    ASSERT_NE (hosted, nullptr) << error;
    auto* shift = hosted->parameter ("Freq Shift");
    auto* stepUp = hosted->parameter ("Key +");
    auto* stepDown = hosted->parameter ("Key -");
    ASSERT_TRUE (shift != nullptr && stepUp != nullptr && stepDown != nullptr);

    // A steady shift in blocks of the announced size.
    shift->setValue (normalisedShift (kShiftHz));
    const auto input = TestSignals::sine (kToneHz, rate, static_cast<int> (0.6 * rate), 0.5f);
    const auto steady = hosted->process (HostedPlugin::stereo (input));
    double worstError = 0.0;
    for (const auto& channel : steady)
    {
        const auto last = HostMeasurements::tail (channel, static_cast<int> (0.4 * rate));
        const auto n = static_cast<int> (last.size());
        const auto peak = TestSignals::peakFrequency (last.data(), n, rate, 100.0, 5000.0);
        worstError = std::max (worstError, std::abs (peak - (kToneHz + kShiftHz)));
        EXPECT_NEAR (peak, kToneHz + kShiftHz, 0.5);
        // One sideband only, at the input's level.
        EXPECT_NEAR (TestSignals::levelDb (last.data(), n, rate, kToneHz + kShiftHz), 20.0 * std::log10 (0.5), 1.0);
        EXPECT_LT (TestSignals::levelDb (last.data(), n, rate, kToneHz - kShiftHz), 20.0 * std::log10 (0.5) - 40.0);
    }
    EXPECT_EQ (HostMeasurements::inspect (steady).nonFinite, 0);
    RecordProperty ("shiftErrorHz", juce::String (worstError, 4).toStdString());

    // Random values of all three parameters every 32 samples, the way a
    // host splits a block to place automation; then silence, where a
    // decaying filter would leave subnormals.
    std::mt19937 random (static_cast<unsigned> (rate) + static_cast<unsigned> (blockSize));
    std::uniform_real_distribution<float> anyValue (0.0f, 1.0f);
    auto sound = TestSignals::sine (330.0, rate, static_cast<int> (0.4 * rate), 0.4f);
    const auto noise = TestSignals::whiteNoise (static_cast<int> (sound.size()), 77, 0.1f);
    for (size_t i = 0; i < sound.size(); ++i)
        sound[i] += noise[i];
    sound.resize (sound.size() + static_cast<size_t> (0.3 * rate), 0.0f);

    const auto automated = hosted->process (HostedPlugin::stereo (sound), std::min (blockSize, 32), [&] (int start, int, juce::MidiBuffer&) {
        if (start % 32 != 0)
            return;
        shift->setValue (anyValue (random));
        stepUp->setValue (anyValue (random) < 0.05f ? 1.0f : 0.0f);
        stepDown->setValue (anyValue (random) < 0.05f ? 1.0f : 0.0f);
    });
    const auto health = HostMeasurements::inspect (automated);
    EXPECT_EQ (health.nonFinite, 0);
    EXPECT_EQ (health.subnormal, 0);
    EXPECT_LT (health.peak, 4.0f);

    // Key steps finish on the message thread; then the plug-in takes a
    // steady value again.
    HostedPlugin::pumpMessages (250);
    stepUp->setValue (0.0f);
    stepDown->setValue (0.0f);
    shift->setValue (normalisedShift (kShiftHz));
    for (const auto peak : shiftedTonePeaks (*hosted, 0.6))
        EXPECT_NEAR (peak, kToneHz + kShiftHz, 0.5);
}

INSTANTIATE_TEST_SUITE_P (Matrix, PluginAtEveryRateAndBlock,
                          ::testing::Combine (::testing::Values (PluginKind::vst3, PluginKind::lv2),
                                              ::testing::Values (44100.0, 48000.0, 96000.0),
                                              ::testing::Values (1, 32, 512, 4096)),
                          [] (const ::testing::TestParamInfo<RateAndBlock>& p) {
                              return toString (std::get<0> (p.param)) + "_"
                                     + std::to_string (static_cast<int> (std::get<1> (p.param))) + "Hz_"
                                     + std::to_string (std::get<2> (p.param));
                          });
