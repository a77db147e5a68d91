// The block pipeline: engine fades, soft bypass, dry-path latency and
// real-time safety, measured on the processor's output.

#include "support/ProcessorHarness.h"
#include "support/RealtimeGuards.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 44100.0;

int seconds (double s) { return static_cast<int> (s * sampleRate); }

float maxStepIn (const std::vector<float>& x, int from, int to)
{
    return TestSignals::maxStep (x.data() + from, to - from);
}
} // namespace

// A mode switch or a bypass change must never click: while the transition
// runs, no sample-to-sample step exceeds what the steady signals before and
// after it have. The wet signal (150 Hz shifted to 2 kHz) has far larger
// steps than the dry one, so the equal-power blend cannot exceed it by more
// than sqrt(1 + (150/2000)^2), well inside the 1 % margin.
class PipelineTransitions : public ::testing::TestWithParam<int>
{
};

TEST_P (PipelineTransitions, EngineSwitchFadesWithoutClicksAndSilencesTheSwap)
{
    const auto block = GetParam();
    ProcessorHarness harness (2, sampleRate, 512);
    harness.processor->setShiftHz (1850.0f);

    const auto input = TestSignals::sine (150.0, sampleRate, seconds (3.0));
    const auto toggleAt = seconds (1.0) + 7; // mid-block for most sizes
    const auto out = harness.run (harness.replicate (input), block, [&] (int start, juce::MidiBuffer&) {
        if (start <= toggleAt && toggleAt < start + block)
            harness.processor->setPitchRatioMode (true);
    })[0];

    ASSERT_TRUE (harness.processor->isPitchEngineActive());
    EXPECT_EQ (harness.processor->getEngineSwitchState(), tonvek::EngineSwitch::State::idle);

    // The fade starts with the block in which the mode was requested; the
    // swap comes 55 ms later and silences the rest of its block.
    const auto fadeStart = (toggleAt / block) * block;
    const auto fadeOutSamples = static_cast<int> (std::ceil ((1.0 - 1.0e-5) * 0.055 * sampleRate));
    const auto swapSample = fadeStart + fadeOutSamples - 1;
    const auto swapBlockEnd = std::min ((swapSample / block + 1) * block, static_cast<int> (out.size()));
    EXPECT_NE (out[static_cast<size_t> (swapSample - 1)], 0.0f);
    for (int i = swapSample; i < swapBlockEnd; ++i)
        ASSERT_EQ (out[static_cast<size_t> (i)], 0.0f) << "swap block not silent at " << i;

    const auto steady = std::max (maxStepIn (out, seconds (0.5), seconds (1.0)), maxStepIn (out, seconds (2.5), seconds (3.0)));
    const auto transition = maxStepIn (out, seconds (1.0), seconds (1.5));
    EXPECT_LE (transition, steady * 1.01f) << "block " << block;
}

TEST_P (PipelineTransitions, SoftBypassBlendsWithoutClicks)
{
    const auto block = GetParam();
    ProcessorHarness harness (2, sampleRate, 512);
    harness.processor->setShiftHz (1850.0f);

    const auto input = TestSignals::sine (150.0, sampleRate, seconds (3.0));
    const auto bypassFrom = seconds (1.0), bypassTo = seconds (2.0);
    const auto out = harness.run (harness.replicate (input), block, {},
                                  [&] (int start) { return start >= bypassFrom && start < bypassTo; })[0];

    const auto wet = std::max (maxStepIn (out, seconds (0.5), seconds (1.0)), maxStepIn (out, seconds (2.6), seconds (3.0)));
    const auto dry = maxStepIn (out, seconds (1.6), seconds (2.0));
    const auto steady = std::max (wet, dry);
    EXPECT_LE (maxStepIn (out, seconds (1.0), seconds (1.6)), steady * 1.01f) << "bypass on, block " << block;
    EXPECT_LE (maxStepIn (out, seconds (2.0), seconds (2.6)), steady * 1.01f) << "bypass off, block " << block;
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, PipelineTransitions, ::testing::Values (1, 17, 64, 512, 4096));

TEST (PipelineBypass, SettledBypassIsTheInputDelayedByTheActiveEngineLatency)
{
    ProcessorHarness harness (2, sampleRate, 512);
    harness.processor->setShiftHz (400.0f);
    const auto latency = harness.processor->getLatencySamples();
    ASSERT_GT (latency, 0);

    const auto input = TestSignals::whiteNoise (seconds (1.0), 7u);
    const auto out = harness.run (harness.replicate (input), 512, {}, [] (int) { return true; });

    // The mix passes 0.9995 after about 0.34 s (45 ms one-pole); from then on
    // the engines stop and only the delayed dry signal remains.
    EXPECT_GE (harness.processor->getBypassMix(), 0.9995f);
    for (int i = seconds (0.4); i < seconds (1.0); ++i)
        ASSERT_EQ (out[0][static_cast<size_t> (i)], input[static_cast<size_t> (i - latency)]) << "sample " << i;
}

TEST (PipelineBypass, RenderingStopsAfterAboutAThirdOfASecond)
{
    ProcessorHarness harness (1, sampleRate, 64);
    harness.processor->setShiftHz (300.0f);
    const auto input = TestSignals::sine (440.0, sampleRate, seconds (0.5));

    int stoppedAt = -1;
    juce::AudioBuffer<float> buffer (1, 64);
    juce::MidiBuffer midi;
    for (int start = 0; start + 64 <= static_cast<int> (input.size()); start += 64)
    {
        buffer.copyFrom (0, 0, input.data() + start, 64);
        harness.processor->processBlockBypassed (buffer, midi);
        if (stoppedAt < 0 && harness.processor->getBypassMix() >= 0.9995f)
            stoppedAt = start + 64;
    }

    ASSERT_GT (stoppedAt, 0);
    EXPECT_NEAR (stoppedAt / sampleRate, 0.342, 0.01);
}

TEST (PipelineEngineSwitch, FadeOutTakes55msAndFadeIn65ms)
{
    ProcessorHarness harness (1, sampleRate, 512);
    const auto input = TestSignals::sine (220.0, sampleRate, seconds (0.3));

    int swapAt = -1, doneAt = -1;
    juce::AudioBuffer<float> buffer (1, 1);
    juce::MidiBuffer midi;
    harness.processor->setPitchRatioMode (true);

    for (int i = 0; i < static_cast<int> (input.size()) && doneAt < 0; ++i)
    {
        buffer.setSample (0, 0, input[static_cast<size_t> (i)]);
        harness.processor->processBlock (buffer, midi);
        if (swapAt < 0 && harness.processor->isPitchEngineActive())
            swapAt = i;
        if (swapAt >= 0 && harness.processor->getEngineSwitchState() == tonvek::EngineSwitch::State::idle)
            doneAt = i;
    }

    ASSERT_GE (swapAt, 0);
    ASSERT_GE (doneAt, 0);
    EXPECT_NEAR (swapAt / sampleRate, 0.055, 0.0005);
    EXPECT_NEAR ((doneAt - swapAt) / sampleRate, 0.065, 0.0005);
}

TEST (PipelineEngineSwitch, TogglingBackDuringFadeOutKeepsTheEngineAndFadesIn)
{
    // Back to Bode 20 ms into the fade-out: the pitch engine never takes
    // over - it would silence the output for its latency (about 255 ms of
    // priming) - and the Bode output fades back in at once.
    ProcessorHarness harness (1, sampleRate, 64);
    harness.processor->setShiftHz (100.0f);
    const auto input = TestSignals::sine (220.0, sampleRate, seconds (0.5));
    juce::AudioBuffer<float> buffer (1, 64);
    juce::MidiBuffer midi;
    std::vector<float> output;

    harness.processor->setPitchRatioMode (true);
    bool pitchEverActive = false;
    for (int start = 0; start + 64 <= static_cast<int> (input.size()); start += 64)
    {
        if (start == seconds (0.02) / 64 * 64)
        {
            ASSERT_EQ (harness.processor->getEngineSwitchState(), tonvek::EngineSwitch::State::fadingOut);
            harness.processor->setPitchRatioMode (false);
        }
        buffer.copyFrom (0, 0, input.data() + start, 64);
        harness.processor->processBlock (buffer, midi);
        pitchEverActive = pitchEverActive || harness.processor->isPitchEngineActive();
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 64);
    }

    EXPECT_FALSE (pitchEverActive);
    EXPECT_EQ (harness.processor->getEngineSwitchState(), tonvek::EngineSwitch::State::idle);
    // The fade-out runs out (55 ms) and the Bode output fades straight back
    // in (65 ms): from then on it plays at full level, where a swap to the
    // pitch engine and back would leave a quarter of a second of silence.
    double quietest = 1.0;
    for (int at = seconds (0.13); at + seconds (0.01) < static_cast<int> (output.size()); at += seconds (0.005))
        quietest = std::min (quietest, TestSignals::rms (output.data() + at, seconds (0.01)));
    EXPECT_GT (quietest, 0.3);
}

TEST (PipelineRealtime, SteadyStateBlocksNeitherAllocateNorLock)
{
    struct Case
    {
        const char* name;
        int channels;
        bool standalone;
        bool bypassed;
    };

    const Case cases[] = {
        { "hosted stereo", 2, false, false },
        { "hosted mono", 1, false, false },
        { "standalone stereo (tempo estimate)", 2, true, false },
        { "bypassed stereo", 2, false, true },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness harness (c.channels, sampleRate, 512, c.standalone);
        harness.processor->setShiftHz (-250.0f);
        const auto noise = harness.replicate (TestSignals::whiteNoise (seconds (1.0), 3u));
        harness.run (noise, 512, {}, [&] (int) { return c.bypassed; }); // settle: bypass mix, history, smoothing

        juce::AudioBuffer<float> buffer (c.channels, 512);
        juce::MidiBuffer midi;
        for (int ch = 0; ch < c.channels; ++ch)
            buffer.copyFrom (ch, 0, noise[0].data(), 512);

        ScopedRealtimeGuard guard;
        for (int i = 0; i < 50; ++i)
        {
            if (c.bypassed)
                harness.processor->processBlockBypassed (buffer, midi);
            else
                harness.processor->processBlock (buffer, midi);
        }
        EXPECT_EQ (guard.allocations(), 0) << c.name;
        EXPECT_EQ (guard.locks(), 0) << c.name;
    }
}

TEST (PipelineLayout, ZeroSampleBlocksChangeNothing)
{
    // Hosts send empty blocks (a transport stop, a parameter flush): the
    // output afterwards is the same, to the bit, as without them.
    const auto input = TestSignals::sine (1000.0, sampleRate, 4096);
    ProcessorHarness plain (2, sampleRate, 512);
    ProcessorHarness withEmpty (2, sampleRate, 512);
    for (auto* h : { &plain, &withEmpty })
        h->processor->setShiftHz (150.0f);

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    withEmpty.processor->processBlock (empty, midi);
    withEmpty.processor->processBlockBypassed (empty, midi);

    const auto expected = plain.run (plain.replicate (input), 512);
    const auto actual = withEmpty.run (withEmpty.replicate (input), 512);
    EXPECT_EQ (actual, expected);
}

TEST (PipelineBypass, LeavingBypassNeverReplaysAudioFromBeforeIt)
{
    // Pitchshifters mode holds a long stretch of audio. A tone of 300 Hz
    // before the bypass and 500 Hz after it, shifted up an octave: once
    // the bypass ends, the output must hold 1000 Hz and dry 500 Hz, never
    // the 600 Hz of the old passage, and it must not drop out.
    ProcessorHarness harness (2, sampleRate, 512);
    auto& p = *harness.processor;
    p.setSetToKeyCentsEnabled (false);
    p.setPitchRatioMode (true);
    harness.prepare();
    p.setSystemKeyMidi (57);
    p.setTargetMidiNote (69, false);

    const auto before = TestSignals::sine (300.0, sampleRate, seconds (1.0));
    const auto after = TestSignals::sine (500.0, sampleRate, seconds (2.5));
    std::vector<float> input (before);
    input.insert (input.end(), after.begin(), after.end());

    const auto bypassFrom = seconds (0.5), bypassTo = seconds (2.0);
    const auto out = harness.run (harness.replicate (input), 512, {},
                                  [&] (int start) { return start >= bypassFrom && start < bypassTo; })[0];

    const auto* resumed = out.data() + bypassTo;
    const auto window = seconds (0.5);
    const auto stale = TestSignals::amplitudeAt (resumed, window, sampleRate, 600.0);
    const auto fresh = std::max (TestSignals::amplitudeAt (resumed, window, sampleRate, 1000.0),
                                 TestSignals::amplitudeAt (resumed, window, sampleRate, 500.0));
    EXPECT_LT (stale, fresh * 1.0e-3) << "stale " << stale << " fresh " << fresh;

    // No gap while the engine refills: every 10 ms stretch keeps its level.
    const auto step = seconds (0.01);
    for (int start = bypassTo; start + step <= bypassTo + seconds (1.0); start += step)
        ASSERT_GT (TestSignals::rms (out.data() + start, step), 0.15) << "dropout at " << start / sampleRate << " s";
}
