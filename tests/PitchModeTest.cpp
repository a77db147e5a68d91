// Pitchshifters mode through the whole processor: Set to Key intervals as
// measured pitches, the reported latency and its label, the latency-aligned
// dry path, the engine switch with the real pitch engine, loading a state
// document, and real-time safety of processBlock.

#include "controls/PitchModeLabel.h"
#include "support/ProcessorHarness.h"
#include "support/RealtimeGuards.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
constexpr double rate = 44100.0;
constexpr int systemKeyA3 = 57;

int seconds (double s, double sampleRate = rate) { return static_cast<int> (s * sampleRate); }

double cents (double measured, double expected) { return 1200.0 * std::log2 (measured / expected); }

/** A processor with Pitchshifters mode active from the start (as after
    prepareToPlay or a state load), system key A3. */
ProcessorHarness makePitchHarness (int channels = 2, double sampleRate = rate, int block = 512)
{
    ProcessorHarness harness (channels, sampleRate, block);
    harness.processor->setPitchRatioMode (true);
    harness.processor->setSystemKeyMidi (systemKeyA3);
    harness.prepare();
    return harness;
}

/** A 220 Hz tone with decaying partials, the system key's own pitch. */
std::vector<float> keyTone (int numSamples)
{
    return TestSignals::harmonicTone (220.0, rate, numSamples, { 0.3f, 0.15f, 0.1f, 0.07f, 0.05f, 0.04f });
}

/** Fundamental of the last `tail` samples, searched within a quarter
    tone of `expected`. */
double fundamentalNear (const std::vector<float>& x, double expected, int tail)
{
    const auto quarterTone = std::exp2 (0.5 / 12.0);
    return TestSignals::peakFrequency (x.data() + x.size() - static_cast<size_t> (tail), tail, rate,
                                       expected / quarterTone, expected * quarterTone);
}
} // namespace

//==============================================================================

TEST (PitchMode, SetToKeyIntervalsLandWithinOneCent)
{
    const int intervals[] = { -24, -12, -7, -1, 1, 4, 12, 24 };
    const auto input = keyTone (seconds (2.0));

    for (const auto semitones : intervals)
    {
        auto harness = makePitchHarness();
        harness.processor->setTargetMidiNote (systemKeyA3 + semitones, false);
        ASSERT_TRUE (harness.processor->isPitchEngineActive());

        const auto out = harness.run (harness.replicate (input));
        const auto expected = 220.0 * std::exp2 (semitones / 12.0);
        const auto measured = fundamentalNear (out[0], expected, seconds (0.8));
        EXPECT_NEAR (cents (measured, expected), 0.0, 1.0) << semitones << " semitones";
        EXPECT_EQ (harness.processor->getEngines().getPitchShifter().getUnderrunCount(), 0) << semitones << " semitones";
    }
}

TEST (PitchMode, RatioAroundTheSystemKeyFollowsTheShift)
{
    struct Case
    {
        int systemKey;
        float shiftHz;
        double toneHz;
        double expectedRatio;
    };
    const Case cases[] = {
        { 69, 440.0f, 440.0, 2.0 },  // A4 + 440 Hz: an octave up
        { 69, -220.0f, 440.0, 0.5 }, // A4 - 220 Hz: an octave down
        { 69, 2000.0f, 440.0, 4.0 }, // 5.55 clamped to two octaves up
    };

    for (const auto& c : cases)
    {
        auto harness = makePitchHarness (1);
        harness.processor->setSystemKeyMidi (c.systemKey);
        harness.processor->setShiftHz (c.shiftHz);
        const auto out = harness.run (harness.replicate (TestSignals::sine (c.toneHz, rate, seconds (1.5))));
        const auto expected = c.toneHz * c.expectedRatio;
        EXPECT_NEAR (cents (fundamentalNear (out[0], expected, seconds (0.6)), expected), 0.0, 1.0) << c.shiftHz << " Hz";
        EXPECT_NEAR (harness.processor->getEngines().getPitchShifter().getRatio(), c.expectedRatio, 1.0e-6);
    }

    // C4 to E4 through Set to Key with cents off: exactly a major third.
    auto harness = makePitchHarness (1);
    harness.processor->setSetToKeyCentsEnabled (false);
    harness.processor->setSystemKeyMidi (60);
    harness.processor->setTargetMidiNote (64, false);
    const auto c4 = 440.0 * std::exp2 (-9.0 / 12.0);
    const auto out = harness.run (harness.replicate (TestSignals::sine (c4, rate, seconds (1.5))));
    const auto third = std::exp2 (4.0 / 12.0);
    EXPECT_NEAR (harness.processor->getEngines().getPitchShifter().getRatio(), third, 2.0e-6);
    EXPECT_NEAR (cents (fundamentalNear (out[0], c4 * third, seconds (0.6)), c4 * third), 0.0, 1.0);
}

//==============================================================================

TEST (PitchMode, ReportsItsLatencyInSamplesAndWholeMilliseconds)
{
    // The engine's latency, measured once per rate, and the label it must
    // give: whole milliseconds, rounded to nearest (234.6 ms shows as 235).
    struct RateCase
    {
        double sampleRate;
        int latencySamples;
        const char* label;
    };
    const RateCase cases[] = {
        { 44100.0, 11260, "Pitchshifters mode (255ms latency)" },
        { 48000.0, 11260, "Pitchshifters mode (235ms latency)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        auto harness = makePitchHarness (2, c.sampleRate);
        auto& processor = *harness.processor;

        EXPECT_EQ (processor.getEngines().getPitchShifter().getLatency(), c.latencySamples);
        EXPECT_EQ (processor.getLatencySamples(), c.latencySamples);
        EXPECT_EQ (makePitchModeLabelText (processor.getPitchModeLatencyMs()), juce::String (c.label));
    }

    // In Bode mode the setting still shows what the pitch mode would cost.
    ProcessorHarness bode (2, rate, 512);
    EXPECT_EQ (bode.processor->getLatencySamples(), bode.processor->getEngines().getBodeShifter().getLatency());
    EXPECT_EQ (makePitchModeLabelText (bode.processor->getPitchModeLatencyMs()), juce::String (cases[0].label));
}

TEST (PitchMode, RealtimeSmallBlocksMoveTheEngineToItsThreadForALittleMoreLatency)
{
    for (const auto block : { 64, 256, 512 })
    {
        SCOPED_TRACE (block);
        auto harness = makePitchHarness (2, rate, block);
        auto& processor = *harness.processor;
        EXPECT_FALSE (processor.getEngines().getPitchShifter().isThreaded());
        EXPECT_EQ (processor.getLatencySamples(), 11260);

        processor.setNonRealtime (false);
        processor.prepareToPlay (rate, block);
        const auto threaded = block <= tonvek::EngineSwitch::pitchEngineThreadedUpTo;
        EXPECT_EQ (processor.getEngines().getPitchShifter().isThreaded(), threaded);
        EXPECT_EQ (processor.getLatencySamples(), threaded ? 11260 + 1024 : 11260);
        if (block == 64)
        {
            EXPECT_EQ (makePitchModeLabelText (processor.getPitchModeLatencyMs()), juce::String ("Pitchshifters mode (279ms latency)"));
        }

        // Rendered faster than real time after that prepare (a host's
        // offline bounce): the blocks wait for the engine's thread, so
        // nothing is lost.
        processor.setNonRealtime (true);
        const auto out = harness.run (harness.replicate (keyTone (seconds (1.0))), block);
        EXPECT_EQ (processor.getEngines().getPitchShifter().getUnderrunCount(), 0);
        EXPECT_GT (TestSignals::rms (out[0].data() + processor.getLatencySamples() + 2048, 8192), 0.02);
    }
}

TEST (PitchMode, SettledBypassIsTheInputDelayedByTheReportedLatency)
{
    auto harness = makePitchHarness (2, rate, 512);
    harness.processor->setTargetMidiNote (systemKeyA3 + 5, false);
    const auto latency = harness.processor->getLatencySamples();

    const auto input = TestSignals::whiteNoise (seconds (1.2), 21u);
    const auto out = harness.run (harness.replicate (input), 512, {}, [] (int) { return true; });

    ASSERT_GE (harness.processor->getBypassMix(), 0.9995f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = seconds (0.4); i < seconds (1.2); ++i)
            ASSERT_EQ (out[static_cast<size_t> (ch)][static_cast<size_t> (i)], input[static_cast<size_t> (i - latency)]) << "channel " << ch << " sample " << i;
}

//==============================================================================
// Switching modes in the middle of a block with the real pitch engine: the
// output fades out over 55 ms, the swap block is silent from the swap sample
// on, and no sample-to-sample step during the whole transition (including
// the pitch engine's first output after its priming) exceeds the steady
// signals before and after it.

class PitchModeSwitch : public ::testing::TestWithParam<bool>
{
};

TEST_P (PitchModeSwitch, MidBlockSwitchIsClickFreeAndSilencesTheSwap)
{
    const auto toPitch = GetParam();
    const int block = 512;
    ProcessorHarness harness (2, rate, block);
    harness.processor->setPitchRatioMode (! toPitch);
    harness.processor->setSystemKeyMidi (systemKeyA3);
    harness.processor->setTargetMidiNote (systemKeyA3 + 7, false);
    harness.prepare();

    // A low sine: its steady steps are small, so the start of the pitch
    // engine's output after its priming must be smooth to pass.
    const auto input = TestSignals::sine (110.0, rate, seconds (3.0));
    const auto toggleAt = seconds (1.0) + 300; // inside a block
    int swapBlockStart = -1;
    const auto out = harness.run (harness.replicate (input), block, [&] (int start, juce::MidiBuffer&) {
        if (start <= toggleAt && toggleAt < start + block)
            harness.processor->setPitchRatioMode (toPitch);
        if (swapBlockStart < 0 && harness.processor->isPitchEngineActive() == toPitch)
            swapBlockStart = start - block; // the previous block swapped
    })[0];

    ASSERT_EQ (harness.processor->isPitchEngineActive(), toPitch);
    EXPECT_EQ (harness.processor->getLatencySamples(), toPitch ? harness.processor->getEngines().getPitchShifter().getLatency()
                                                               : harness.processor->getEngines().getBodeShifter().getLatency());

    // The swap sample: the fade starts with the block of the request and
    // reaches zero 55 ms later; from there to the end of its block, silence.
    const auto fadeStart = (toggleAt / block) * block;
    const auto swapSample = fadeStart + static_cast<int> (std::ceil ((1.0 - 1.0e-5) * 0.055 * rate)) - 1;
    EXPECT_EQ (swapBlockStart, (swapSample / block) * block);
    EXPECT_NE (out[static_cast<size_t> (swapSample - 1)], 0.0f);
    for (int i = swapSample; i < (swapSample / block + 1) * block; ++i)
        ASSERT_EQ (out[static_cast<size_t> (i)], 0.0f) << "swap block not silent at " << i;

    const auto before = TestSignals::maxStep (out.data() + seconds (0.6), seconds (0.4));
    const auto after = TestSignals::maxStep (out.data() + seconds (2.5), seconds (0.5));
    const auto during = TestSignals::maxStep (out.data() + seconds (1.0), seconds (1.5));
    EXPECT_LE (during, std::max (before, after) * 1.01f);
    EXPECT_GT (after, 0.01f); // the new engine does sound afterwards
}

INSTANTIATE_TEST_SUITE_P (Directions, PitchModeSwitch, ::testing::Values (true, false),
                          [] (const ::testing::TestParamInfo<bool>& param) { return param.param ? std::string ("BodeToPitch") : std::string ("PitchToBode"); });

TEST (PitchMode, LoadingAStateDocumentSwitchesEnginesAtOnce)
{
    auto pitch = makePitchHarness();
    juce::MemoryBlock pitchState;
    pitch.processor->getStateInformation (pitchState);

    ProcessorHarness bode (2, rate, 512);
    juce::MemoryBlock bodeState;
    bode.processor->getStateInformation (bodeState);
    ASSERT_FALSE (bode.processor->isPitchEngineActive());

    bode.processor->setStateInformation (pitchState.getData(), static_cast<int> (pitchState.getSize()));
    EXPECT_TRUE (bode.processor->isPitchEngineActive());
    EXPECT_EQ (bode.processor->getEngineSwitchState(), tonvek::EngineSwitch::State::idle);
    EXPECT_EQ (bode.processor->getLatencySamples(), bode.processor->getEngines().getPitchShifter().getLatency());

    // No fade: the next block already renders with the pitch engine (its
    // priming is silent, where a fade from Bode would still sound).
    auto out = bode.run (bode.replicate (keyTone (512)));
    EXPECT_EQ (TestSignals::rms (out[0].data(), 512), 0.0);

    bode.processor->setStateInformation (bodeState.getData(), static_cast<int> (bodeState.getSize()));
    EXPECT_FALSE (bode.processor->isPitchEngineActive());
    EXPECT_EQ (bode.processor->getLatencySamples(), bode.processor->getEngines().getBodeShifter().getLatency());
}

TEST (PitchMode, AStateLoadThatReturnsToPitchModeLeaksNoOldPassage)
{
    auto harness = makePitchHarness();
    auto& processor = *harness.processor;
    juce::MemoryBlock pitchState;
    processor.getStateInformation (pitchState);

    // Play a tone in Pitchshifters mode, load a Bode-mode state mid-stream,
    // play on, then load the Pitchshifters state again.
    harness.run (harness.replicate (keyTone (seconds (1.0))));
    processor.setPitchRatioMode (false);
    juce::MemoryBlock bodeState;
    processor.getStateInformation (bodeState);
    processor.setStateInformation (bodeState.getData(), static_cast<int> (bodeState.getSize()));
    harness.run (harness.replicate (std::vector<float> (static_cast<size_t> (seconds (0.5)), 0.0f)));

    processor.setStateInformation (pitchState.getData(), static_cast<int> (pitchState.getSize()));
    ASSERT_TRUE (processor.isPitchEngineActive());
    const auto out = harness.run (harness.replicate (std::vector<float> (static_cast<size_t> (seconds (0.5)), 0.0f)));
    EXPECT_EQ (TestSignals::rms (out[0].data(), seconds (0.5)), 0.0) << "the tone from before came back";
}

//==============================================================================

TEST (PitchMode, SteadyStateProcessBlockNeitherAllocatesNorLocks)
{
    for (const auto block : { 64, 512 })
    {
        auto harness = makePitchHarness (2, rate, block);
        harness.processor->setTargetMidiNote (systemKeyA3 + 7, false);
        const auto noise = harness.replicate (TestSignals::whiteNoise (seconds (1.0), 4u));
        harness.run (noise, block); // past the priming

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;

        ScopedRealtimeGuard guard;
        for (int i = 0; i < 300; ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, noise[0].data() + (i * block) % (seconds (1.0) - block), block);
            harness.processor->processBlock (buffer, midi);
        }
        EXPECT_EQ (guard.allocations(), 0) << "steady, block " << block;
        EXPECT_EQ (guard.locks(), 0) << "steady, block " << block;
    }

    // The ratio changing every block: the knob moves with each one.
    auto harness = makePitchHarness (2, rate, 256);
    const auto noise = harness.replicate (TestSignals::whiteNoise (seconds (1.0), 6u));
    harness.run (noise, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int i = 0; i < 400; ++i)
    {
        // Shift writes go through the parameter's host notification, which
        // is not what is measured here: set the shift before the guard.
        harness.processor->setShiftHz (-150.0f + 3.0f * static_cast<float> (i % 200));
        ScopedRealtimeGuard guard;
        harness.processor->processBlock (buffer, midi);
        ASSERT_EQ (guard.allocations(), 0) << "ratio change, block " << i;
        ASSERT_EQ (guard.locks(), 0) << "ratio change, block " << i;
    }
}
