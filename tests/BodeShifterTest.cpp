// The Bode frequency shifter, measured on real signals: where partials land,
// how far the mirror sideband is pushed down, how the shift and the high-pass
// follow their targets, and that the vectorised engine computes exactly what
// the plain scalar reference computes.

#include "processing/BodeFrequencyShifter.h"
#include "support/ProcessorHarness.h"
#include "support/RealtimeGuards.h"
#include "support/ScalarBodeReference.h"
#include "support/TestOutput.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

using Channels = std::vector<std::vector<float>>;

std::vector<float*> pointersTo (Channels& channels, int offset = 0)
{
    std::vector<float*> pointers;
    for (auto& channel : channels)
        pointers.push_back (channel.data() + offset);
    return pointers;
}

/** Runs a mono signal through a freshly prepared engine whose smoothed
    shift starts at the target, in blocks of 512. */
std::vector<float> shiftMono (std::vector<float> signal, double sampleRate, float shiftHz)
{
    BodeFrequencyShifter shifter;
    shifter.setTargetShift (shiftHz);
    shifter.prepare (sampleRate, 1);

    const auto total = static_cast<int> (signal.size());
    for (int start = 0; start < total; start += 512)
    {
        float* channel[] = { signal.data() + start };
        shifter.process (channel, 1, std::min (512, total - start));
    }
    return signal;
}

/** Level of a component relative to a sine of amplitude `reference`, in dB. */
double relativeDb (const std::vector<float>& signal, int skip, double sampleRate, double frequency, double reference)
{
    return TestSignals::levelDb (signal.data() + skip, static_cast<int> (signal.size()) - skip, sampleRate, frequency)
           - 20.0 * std::log10 (reference);
}

double circularDistance (double a, double b)
{
    const auto d = std::fmod (std::abs (a - b), twoPi);
    return std::min (d, twoPi - d);
}
} // namespace

//==============================================================================
// The engine against the plain reference of the same algorithm.

namespace
{
/** One block of a scenario: its channel count, length and target shift,
    and whether both engines are reset before it. */
struct Block
{
    int numChannels;
    int numSamples;
    float shiftHz;
    bool resetBefore = false;
};

struct ReferenceScenario
{
    const char* name;
    double sampleRate;
    const char* signal; ///< "noise", "sines" or "chirp"
    std::vector<Block> blocks;
};

/** Input for channel c: noise with its own seed, a sine of its own
    frequency, or a slow chirp through the audio band. */
std::vector<float> scenarioInput (const ReferenceScenario& scenario, int channel, int numSamples)
{
    const std::string kind = scenario.signal;
    if (kind == "noise")
        return TestSignals::whiteNoise (numSamples, 1000u + static_cast<std::uint32_t> (channel), 0.5f);
    if (kind == "sines")
        return TestSignals::sine (330.0 * (channel + 1) + 17.0, scenario.sampleRate, numSamples, 0.5f);

    std::vector<float> chirp (static_cast<size_t> (numSamples));
    double phase = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto f = 40.0 * std::pow (300.0, static_cast<double> (i) / numSamples);
        chirp[static_cast<size_t> (i)] = static_cast<float> (0.5 * std::sin (phase + channel));
        phase += twoPi * f / scenario.sampleRate;
    }
    return chirp;
}

std::vector<Block> cycle (std::initializer_list<int> lengths, int count, int numChannels, float shiftHz)
{
    std::vector<Block> blocks;
    while (static_cast<int> (blocks.size()) < count)
        for (auto length : lengths)
            blocks.push_back ({ numChannels, length, shiftHz });
    return blocks;
}

std::vector<Block> shiftSweep()
{
    // Up, then down through 0 Hz to -1500 Hz (the high-pass follows),
    // then a jump back up, in uneven blocks.
    std::vector<Block> blocks;
    const float shifts[] = { 800.0f, 300.0f, 0.0f, -3.0f, -40.0f, -200.0f, -700.0f, -1500.0f, -1500.0f, 2000.0f, -60.0f };
    const int lengths[] = { 256, 37, 700, 64, 1 };
    for (int i = 0; i < 66; ++i)
        blocks.push_back ({ 2, lengths[i % 5], shifts[(i / 6) % 11] });
    return blocks;
}

std::vector<Block> channelChanges()
{
    std::vector<Block> blocks;
    const int counts[] = { 2, 2, 1, 1, 2, 1, 2, 2 };
    for (int i = 0; i < 40; ++i)
        blocks.push_back ({ counts[i % 8], 300 + 17 * (i % 5), i < 20 ? -600.0f : 450.0f, i == 25 });
    return blocks;
}
} // namespace

TEST (BodeShifter, MatchesScalarReference)
{
    const std::vector<ReferenceScenario> scenarios = {
        { "stereo noise, +150 Hz, blocks of 512", 44100.0, "noise", cycle ({ 512 }, 60, 2, 150.0f) },
        { "mono sines, -250 Hz, odd block sizes", 48000.0, "sines", cycle ({ 1, 7, 63, 64, 65, 127, 1000, 4096 }, 40, 1, -250.0f) },
        { "stereo chirp, shift sweep across 0 Hz", 44100.0, "chirp", shiftSweep() },
        { "mono and stereo in turn, with a reset", 96000.0, "noise", channelChanges() },
        { "three channels, -5000 Hz at 8 kHz", 8000.0, "noise", cycle ({ 333 }, 30, 3, -5000.0f) },
    };

    for (const auto& scenario : scenarios)
    {
        SCOPED_TRACE (scenario.name);

        int total = 0, maxChannels = 1;
        for (const auto& block : scenario.blocks)
        {
            total += block.numSamples;
            maxChannels = std::max (maxChannels, block.numChannels);
        }

        Channels input;
        for (int ch = 0; ch < maxChannels; ++ch)
            input.push_back (scenarioInput (scenario, ch, total));

        BodeFrequencyShifter engine;
        ScalarBodeReference reference;
        const auto& first = scenario.blocks.front();
        engine.setTargetShift (first.shiftHz);
        reference.setTargetShift (first.shiftHz);
        engine.prepare (scenario.sampleRate, first.numChannels);
        reference.prepare (scenario.sampleRate, first.numChannels);

        auto engineOut = input, referenceOut = input;
        float worst = 0.0f;
        int position = 0;

        for (const auto& block : scenario.blocks)
        {
            engine.setTargetShift (block.shiftHz);
            reference.setTargetShift (block.shiftHz);
            if (block.resetBefore)
            {
                engine.reset();
                reference.reset();
            }

            auto e = pointersTo (engineOut, position);
            auto r = pointersTo (referenceOut, position);
            engine.process (e.data(), block.numChannels, block.numSamples);
            reference.process (r.data(), block.numChannels, block.numSamples);

            for (int ch = 0; ch < block.numChannels; ++ch)
                for (int i = 0; i < block.numSamples; ++i)
                    worst = std::max (worst, std::abs (e[static_cast<size_t> (ch)][i] - r[static_cast<size_t> (ch)][i]));

            ASSERT_NEAR (engine.getPhase(), reference.getPhase(), 1.0e-9);
            ASSERT_NEAR (engine.getSmoothedShift(), reference.getSmoothedShift(), 1.0e-9);
            ASSERT_NEAR (engine.getSmoothedCutoff(), reference.getSmoothedCutoff(), 1.0e-9);
            position += block.numSamples;
        }

        EXPECT_LE (worst, 1.0e-5f);
        // The comparison means something only if the signal came through.
        EXPECT_GT (TestSignals::rms (engineOut[0].data() + total / 2, total / 2), 0.02);
    }
}

//==============================================================================
// Where partials land.

TEST (BodeShifter, MovesASineByTheShiftThroughTheProcessor)
{
    struct Case
    {
        double sampleRate;
        double inputHz;
        float shiftHz;
    };

    const Case cases[] = {
        { 44100.0, 1000.0, 100.0f },
        { 44100.0, 1000.0, -250.0f },
        { 48000.0, 440.0, 2000.0f },
        { 44100.0, 1000.0, 0.0f }, // the oscillator stands still: the partial stays where it is
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.inputHz << " Hz shifted by " << c.shiftHz << " Hz at " << c.sampleRate << " Hz");

        ProcessorHarness harness (2, c.sampleRate, 512);
        harness.processor->setShiftHz (c.shiftHz);

        const auto length = static_cast<int> (2.0 * c.sampleRate);
        const auto output = harness.run (harness.replicate (TestSignals::sine (c.inputHz, c.sampleRate, length, 0.5f)));
        const auto expected = c.inputHz + c.shiftHz;

        for (const auto& channel : output)
        {
            // The last second, well after the 20 ms glide from 0 Hz.
            const auto* tail = channel.data() + length / 2;
            EXPECT_NEAR (TestSignals::peakFrequency (tail, length / 2, c.sampleRate), expected, 0.5);
            EXPECT_NEAR (TestSignals::levelDb (tail, length / 2, c.sampleRate, expected), 20.0 * std::log10 (0.5), 1.0);
        }
    }
}

//==============================================================================
// The mirror sideband.

/* Suppression of the mirror sideband (wanted level minus mirror level, dB),
   measured with a 0.5-amplitude sine over the second half-second onwards:

     input Hz    44.1 kHz          48 kHz            96 kHz    40 kHz
                 +333    -37       +333    -37       +333      +333
        50       35.2    35.2      35.2    35.2      35.2      36.7
        70       42.6    42.6      42.6    42.6        -         -
       100       54.5    54.5      54.5    54.5      54.6      58.1
       150       81.0    81.0      81.4    81.4      82.8        -
       200       85.6    85.6      85.3    85.3        -         -
       560       84.6    84.6      84.5    84.5        -         -
      1000      111.5   113.1     111.0   111.9      93.5     109.7
      2500       84.9    84.9      85.0    85.0        -         -
      5000       94.7    94.7      94.8    94.8        -         -
     10000       89.5    89.5      94.0    94.0        -         -
     15000       82.5    82.5      87.9    87.9      90.5      82.4
     18000         -       -         -       -         -       81.9

   Across 200 Hz ... 15 kHz the network's equiripple floor is about 83 dB
   (82.5 dB at 15 kHz at 44.1 kHz; 84.5 dB at 48 kHz). Below that the
   lowest pole pair, near 30 Hz, loses the 90 degree split: 35 dB at 50 Hz,
   55 dB at 100 Hz; the bounds there follow the measured curve with 3 dB to
   spare.

   The network is scaled to hertz (b = 20000 / fs), so 96 kHz matches
   44.1 kHz at the low end; with b fixed at its 44.1 kHz value the 100 Hz
   figure at 96 kHz would drop to about 35 dB. At 40 kHz and below b stops at
   0.46 and the network keeps its digital shape up to 0.45 fs; without that
   cap 18 kHz at 40 kHz falls to 44 dB.

   Single-precision rounding in the slow poles leaves a small line at the
   shift frequency itself (about -75 dB for a steady test tone), so the
   mirrors are kept well away from it. */
TEST (BodeShifter, SuppressesTheMirrorSideband)
{
    struct Bound
    {
        double inputHz;
        double minSuppressionDb;
    };

    const Bound lowBand[] = { { 50.0, 32.0 }, { 70.0, 39.0 }, { 100.0, 51.0 }, { 150.0, 78.0 } };
    const double mainBand[] = { 200.0, 560.0, 1000.0, 2500.0, 5000.0, 10000.0, 15000.0 };

    struct Case
    {
        double sampleRate;
        double inputHz;
        float shiftHz;
        double minSuppressionDb;
    };

    std::vector<Case> cases;
    for (const auto sampleRate : { 44100.0, 48000.0 })
    {
        for (const auto shift : { 333.0f, -37.0f })
        {
            for (const auto& b : lowBand)
                cases.push_back ({ sampleRate, b.inputHz, shift, b.minSuppressionDb });
            for (const auto f : mainBand)
                cases.push_back ({ sampleRate, f, shift, 75.0 });
        }
    }

    // The network's scale b: tuned in hertz at 96 kHz, capped at 40 kHz.
    cases.push_back ({ 96000.0, 100.0, 333.0f, 51.0 });
    cases.push_back ({ 96000.0, 150.0, 333.0f, 78.0 });
    cases.push_back ({ 96000.0, 15000.0, 333.0f, 75.0 });
    cases.push_back ({ 40000.0, 100.0, 333.0f, 51.0 });
    cases.push_back ({ 40000.0, 18000.0, 333.0f, 75.0 });

    std::ostringstream table;
    table << std::fixed << std::setprecision (1) << "fs, input Hz, shift Hz: suppression dB (bound)\n";

    for (const auto& c : cases)
    {
        const auto length = static_cast<int> (1.5 * c.sampleRate);
        const auto skip = static_cast<int> (0.5 * c.sampleRate);
        const auto output = shiftMono (TestSignals::sine (c.inputHz, c.sampleRate, length, 0.5f), c.sampleRate, c.shiftHz);

        const auto wanted = relativeDb (output, skip, c.sampleRate, c.inputHz + c.shiftHz, 0.5);
        const auto mirror = relativeDb (output, skip, c.sampleRate, std::abs (c.inputHz - c.shiftHz), 0.5);
        const auto suppression = wanted - mirror;

        table << c.sampleRate << ", " << c.inputHz << ", " << c.shiftHz << ": " << suppression << " (" << c.minSuppressionDb << ")\n";

        EXPECT_GE (suppression, c.minSuppressionDb) << c.inputHz << " Hz shifted by " << c.shiftHz << " Hz at " << c.sampleRate << " Hz";
        // The network's passband ripple is about 0.4 dB; the 37 Hz high-pass
        // costs 2.4 dB at 50 Hz and 0.6 dB at 70 Hz on top.
        EXPECT_NEAR (wanted, 0.0, c.inputHz < 100.0 ? 3.5 : 1.0) << c.inputHz << " Hz shifted by " << c.shiftHz << " Hz";
    }

    // Every case's figure, kept in the output folder rather than the log.
    const auto tablePath = TestOutput::writeTable ("suppression", table.str());
    if (HasFailure())
        ADD_FAILURE() << "measured suppression of every case: " << tablePath;
}

//==============================================================================
// The high-pass that follows a downward shift.

TEST (BodeShifter, DownwardShiftRemovesPartialsThatWouldFoldThroughZero)
{
    // 100 Hz + 1 kHz, shifted down by 300 Hz: the 100 Hz partial would fold
    // to -200 Hz and sound at 200 Hz; the 1 kHz partial belongs at 700 Hz.
    constexpr double fs = 44100.0;
    const auto length = static_cast<int> (1.5 * fs), skip = static_cast<int> (0.5 * fs);

    std::vector<float> partials (10, 0.0f);
    partials[0] = 0.25f;
    partials[9] = 0.25f;
    const auto output = shiftMono (TestSignals::harmonicTone (100.0, fs, length, partials), fs, -300.0f);

    // The high-pass sits at 300 Hz (two 12 dB/octave sections): 38 dB down at 100 Hz.
    EXPECT_LT (relativeDb (output, skip, fs, 200.0, 0.25), -35.0);
    EXPECT_NEAR (relativeDb (output, skip, fs, 700.0, 0.25), 0.0, 1.0);
    EXPECT_NEAR (TestSignals::peakFrequency (output.data() + skip, length - skip, fs), 700.0, 0.5);

    struct Case
    {
        float shiftHz;
        double inputHz;
        bool kept; ///< lands at inputHz + shiftHz, else is removed before it folds
    };

    const Case cases[] = {
        { -3.0f, 30.0, true },    // down to -5 Hz the high-pass stays a 5 Hz DC guard
        { -200.0f, 50.0, false }, // the cutoff follows the shift to 200 Hz ...
        { -200.0f, 400.0, true }, // ... and partials above it pass
        { -40.0f, 100.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.inputHz << " Hz shifted by " << c.shiftHz << " Hz");
        const auto out = shiftMono (TestSignals::sine (c.inputHz, fs, length, 0.5f), fs, c.shiftHz);
        const auto level = relativeDb (out, skip, fs, std::abs (c.inputHz + c.shiftHz), 0.5);

        if (c.kept)
        {
            EXPECT_NEAR (level, 0.0, 1.5);
        }
        else
        {
            EXPECT_LT (level, -40.0);
        }
    }
}

TEST (BodeShifter, HighPassCutoffFollowsTheShiftWithFortyFiveMillisecondLag)
{
    struct Case
    {
        double sampleRate;
        float shiftHz;
        double seconds;
        double expectedCutoff;
    };

    const auto e = std::exp (-1.0);
    const Case cases[] = {
        { 44100.0, -3.0f, 1.0, 5.0 },
        { 44100.0, 250.0f, 1.0, 5.0 },
        { 44100.0, -200.0f, 0.045, 200.0 - 195.0 * e }, // one time constant from 5 Hz towards 200 Hz
        { 96000.0, -200.0f, 0.045, 200.0 - 195.0 * e },
        { 44100.0, -200.0f, 1.0, 200.0 },
        { 8000.0, -5000.0f, 1.0, 3600.0 }, // capped at 0.45 fs
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.shiftHz << " Hz at " << c.sampleRate << " Hz after " << c.seconds << " s");

        // Prepared with the target set, the shift starts settled and the
        // cutoff starts at 5 Hz: what moves is the cutoff's own one-pole.
        BodeFrequencyShifter shifter;
        shifter.setTargetShift (c.shiftHz);
        shifter.prepare (c.sampleRate, 1);
        EXPECT_EQ (shifter.getSmoothedCutoff(), 5.0);

        auto noise = TestSignals::whiteNoise (static_cast<int> (std::lround (c.seconds * c.sampleRate)), 7u, 0.1f);
        float* channel[] = { noise.data() };
        shifter.process (channel, 1, static_cast<int> (noise.size()));

        EXPECT_NEAR (shifter.getSmoothedCutoff(), c.expectedCutoff, 0.5);
        // The coefficients trail the smoothed value by at most 0.25 Hz.
        EXPECT_NEAR (shifter.getHighPassCutoff(), shifter.getSmoothedCutoff(), 0.25);
    }
}

TEST (BodeShifter, ShiftStepReachesSixtyThreePercentInTwentyMilliseconds)
{
    for (const auto sampleRate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (testing::Message() << sampleRate << " Hz");

        BodeFrequencyShifter shifter;
        shifter.prepare (sampleRate, 1);
        shifter.setTargetShift (500.0f);

        float sample = 0.0f;
        float* channel[] = { &sample };
        int samples = 0;
        while (shifter.getSmoothedShift() < 500.0 * (1.0 - std::exp (-1.0)) && samples < 10 * static_cast<int> (sampleRate))
        {
            shifter.process (channel, 1, 1);
            ++samples;
        }

        EXPECT_NEAR (samples, 0.02 * sampleRate, 2.0);
    }
}

//==============================================================================
// Oscillator, latency and lifecycle.

TEST (BodeShifter, PhaseStaysWrappedAndExactOverTenMinutes)
{
    constexpr double fs = 44100.0;
    constexpr int block = 4410;

    BodeFrequencyShifter shifter;
    shifter.setTargetShift (1000.0f);
    shifter.prepare (fs, 1);

    std::vector<float> silence (block);
    float* channel[] = { silence.data() };
    for (int i = 0; i < 6000; ++i) // 600 s
    {
        std::fill (silence.begin(), silence.end(), 0.0f);
        shifter.process (channel, 1, block);
        ASSERT_GE (shifter.getPhase(), 0.0) << "after block " << i;
        ASSERT_LE (shifter.getPhase(), twoPi) << "after block " << i;
    }

    // 600 000 whole turns: the oscillator is back where it started, to well
    // within what single precision could have held on to.
    EXPECT_LT (circularDistance (shifter.getPhase(), 0.0), 1.0e-6);

    const auto tone = TestSignals::sine (440.0, fs, static_cast<int> (fs), 0.5f);
    auto output = tone;
    float* out[] = { output.data() };
    shifter.process (out, 1, static_cast<int> (output.size()));
    EXPECT_NEAR (TestSignals::peakFrequency (output.data() + block, static_cast<int> (fs) - block, fs), 1440.0, 0.5);
}

TEST (BodeShifter, LatencyIsSampleRateOver1260RoundedHalfToEven)
{
    struct Case
    {
        double sampleRate;
        int latency;
    };

    const Case cases[] = {
        { 44100.0, 35 }, { 48000.0, 38 }, { 96000.0, 76 }, { 8000.0, 6 }, { 43470.0, 34 }, // 34.5: the tie goes to the even neighbour
        { 44730.0, 36 },                                                                   // 35.5
        { 600.0, 1 },                                                                      // never below one sample
    };

    for (const auto& c : cases)
    {
        BodeFrequencyShifter shifter;
        shifter.prepare (c.sampleRate, 2);
        EXPECT_EQ (shifter.getLatency(), c.latency) << c.sampleRate << " Hz";
    }
}

TEST (BodeShifter, StartsFromClearedStatesAfterResetPrepareAndChannelChanges)
{
    // After each action, silence in must give exact silence out: any state
    // left over from the noise before would ring on in the network's slow
    // poles for thousands of samples.
    struct Case
    {
        const char* name;
        int channelsBefore;
        int channelsAfter;
        void (*action) (BodeFrequencyShifter&);
    };

    const Case cases[] = {
        { "reset", 2, 2, [] (BodeFrequencyShifter& s) { s.reset(); } },
        { "prepare again", 2, 2, [] (BodeFrequencyShifter& s) { s.prepare (44100.0, 2); } },
        { "prepare at another rate", 1, 1, [] (BodeFrequencyShifter& s) { s.prepare (48000.0, 1); } },
        { "stereo to mono", 2, 1, [] (BodeFrequencyShifter&) {} },
        { "mono to stereo", 1, 2, [] (BodeFrequencyShifter&) {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        BodeFrequencyShifter shifter;
        shifter.setTargetShift (-350.0f);
        shifter.prepare (44100.0, c.channelsBefore);

        Channels noise (2, TestSignals::whiteNoise (22050, 3u, 0.5f));
        auto noisy = pointersTo (noise);
        shifter.process (noisy.data(), c.channelsBefore, 22050);

        c.action (shifter);

        Channels silence (2, std::vector<float> (4096, 0.0f));
        auto quiet = pointersTo (silence);
        shifter.process (quiet.data(), c.channelsAfter, 4096);

        EXPECT_EQ (shifter.getNumChannels(), c.channelsAfter);
        for (int ch = 0; ch < c.channelsAfter; ++ch)
            EXPECT_EQ (TestSignals::rms (silence[static_cast<size_t> (ch)].data(), 4096), 0.0) << "channel " << ch;
    }

    // And back again: stereo, mono, stereo; the right channel starts clean.
    BodeFrequencyShifter shifter;
    shifter.prepare (44100.0, 2);
    Channels signal (2, TestSignals::whiteNoise (4096, 5u, 0.5f));
    auto p = pointersTo (signal);
    shifter.process (p.data(), 2, 4096);
    shifter.process (p.data(), 1, 4096);
    std::fill (signal[1].begin(), signal[1].end(), 0.0f);
    shifter.process (p.data(), 2, 4096);
    EXPECT_EQ (TestSignals::rms (signal[1].data(), 4096), 0.0);
}

TEST (BodeShifter, RecoversFromNonFiniteInput)
{
    constexpr double fs = 44100.0;
    BodeFrequencyShifter shifter;
    shifter.setTargetShift (200.0f);
    shifter.prepare (fs, 1);

    std::vector<float> block (512, 0.1f);
    block[100] = std::numeric_limits<float>::quiet_NaN();
    block[200] = std::numeric_limits<float>::infinity();
    float* channel[] = { block.data() };
    shifter.process (channel, 1, 512);

    // A target that is not a number is not taken either.
    shifter.setTargetShift (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (shifter.getTargetShift(), 200.0f);

    auto tone = TestSignals::sine (1000.0, fs, static_cast<int> (fs), 0.5f);
    for (int start = 0; start < static_cast<int> (tone.size()); start += 512)
    {
        float* out[] = { tone.data() + start };
        shifter.process (out, 1, std::min (512, static_cast<int> (tone.size()) - start));
    }

    for (const auto s : tone)
        ASSERT_TRUE (std::isfinite (s));
    EXPECT_NEAR (TestSignals::peakFrequency (tone.data() + 22050, 22050, fs), 1200.0, 0.5);
}

//==============================================================================
// Real-time safety.

TEST (BodeShifter, SteadyStateProcessBlockAllocatesNothingAndTakesNoLock)
{
    ProcessorHarness harness (2, 44100.0, 512);
    harness.processor->setShiftHz (150.0f);
    auto& processor = *harness.processor;
    ASSERT_FALSE (processor.isPitchEngineActive());

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const auto noise = TestSignals::whiteNoise (512, 11u, 0.5f);

    auto runBlock = [&] {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, noise.data(), 512);
        processor.processBlock (buffer, midi);
    };

    for (int i = 0; i < 8; ++i)
        runBlock();

    ScopedRealtimeGuard guard;
    for (int i = 0; i < 64; ++i)
        runBlock();

    EXPECT_EQ (guard.allocations(), 0);
    if (ScopedRealtimeGuard::locksAreCounted())
    {
        EXPECT_EQ (guard.locks(), 0);
    }
}

TEST (BodeShifter, EngineAllocatesOnlyWhenTheChannelCountChanges)
{
    BodeFrequencyShifter shifter;
    shifter.setTargetShift (-700.0f);
    shifter.prepare (44100.0, 2);

    Channels signal (2, TestSignals::whiteNoise (4096, 13u, 0.5f));
    auto p = pointersTo (signal);

    {
        ScopedRealtimeGuard guard;
        for (const auto length : { 4096, 1, 63, 64, 65, 512 })
            shifter.process (p.data(), 2, length);
        EXPECT_EQ (guard.allocations(), 0);
    }
    {
        ScopedRealtimeGuard guard;
        shifter.process (p.data(), 1, 512);
        EXPECT_GT (guard.allocations(), 0); // the network is rebuilt for one channel
    }
}
