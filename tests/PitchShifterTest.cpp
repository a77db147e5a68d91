// The pitch engine of Pitchshifters mode on its own: pass-through before
// prepare, measured pitch of the ratio cases, the true lag against the
// reported latency, continuity at every block size and ratio movement, and
// real-time safety. Its output FIFO is checked on its own first.

#include "processing/PitchHqShifter.h"
#include "processing/RetimedOutputFifo.h"
#include "support/RealtimeGuards.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <thread>
#include <vector>

namespace
{
using Signal = std::vector<float>;

/** Runs `input` (the same on every channel) through the engine in blocks;
    shiftAt(start) gives the shift for the block starting there, around a
    system key of keyHz. Returns channel 0. */
Signal runEngine (PitchHqShifter& engine, const Signal& input, int numChannels, int block,
                  float keyHz, const std::function<float (int)>& shiftAt)
{
    std::vector<Signal> channels (static_cast<size_t> (numChannels), input);
    std::vector<float*> pointers (static_cast<size_t> (numChannels));

    for (int start = 0; start < static_cast<int> (input.size()); start += block)
    {
        const auto n = std::min (block, static_cast<int> (input.size()) - start);
        for (int ch = 0; ch < numChannels; ++ch)
            pointers[static_cast<size_t> (ch)] = channels[static_cast<size_t> (ch)].data() + start;
        engine.process (pointers.data(), numChannels, n, shiftAt (start), keyHz);
    }
    return channels[0];
}

/** The shift in hertz that makes ratio r around keyHz. */
float shiftForRatio (double r, float keyHz) { return static_cast<float> (keyHz * r - keyHz); }

double cents (double measured, double expected) { return 1200.0 * std::log2 (measured / expected); }

/** Where each click of a train (period samples apart, the first at 0)
    comes out: the energy centroid of the output within half a period of
    click + latency, relative to that point. */
std::vector<double> clickLagErrors (const Signal& out, int latency, int period, int fromSample)
{
    std::vector<double> errors;
    for (int click = 0; click + latency + period / 2 < static_cast<int> (out.size()); click += period)
    {
        if (click < fromSample)
            continue;
        const auto centre = click + latency;
        double weighted = 0.0, energy = 0.0;
        for (int k = centre - period / 2 + 1; k < centre + period / 2; ++k)
        {
            const auto e = static_cast<double> (out[static_cast<size_t> (k)]) * out[static_cast<size_t> (k)];
            weighted += e * (k - centre);
            energy += e;
        }
        errors.push_back (energy > 0.0 ? weighted / energy : 1.0e9);
    }
    return errors;
}

/** Longest run of consecutive samples that are silent or repeat their
    predecessor exactly, within [from, to). */
int longestStall (const Signal& x, int from, int to)
{
    int longest = 0, run = 0;
    for (int i = std::max (from, 1); i < to; ++i)
    {
        const auto v = x[static_cast<size_t> (i)];
        const auto stalled = std::abs (v) < 1.0e-9f || v == x[static_cast<size_t> (i - 1)];
        run = stalled ? run + 1 : 0;
        longest = std::max (longest, run);
    }
    return longest;
}
} // namespace

//==============================================================================
// The FIFO: a stream whose samples are their own positions shows exactly
// which stream sample each output sample came from.

TEST (RetimedOutputFifo, DelaysByThePrimingAndRetimesAtTheAnnouncedPosition)
{
    tonvek::RetimedOutputFifo fifo;
    const int crossfade = 16;
    fifo.prepare (1, 4096, crossfade, 8);
    fifo.reset (100);

    std::int64_t written = 0;
    auto write = [&] (int n) {
        while (n > 0)
        {
            float* p = nullptr;
            const auto room = fifo.beginWrite (&p, n);
            ASSERT_GT (room, 0);
            for (int i = 0; i < room; ++i)
                p[i] = static_cast<float> (written + i);
            fifo.endWrite (room);
            written += room;
            n -= room;
        }
    };
    std::vector<float> out (64);
    float* dest = out.data();
    std::int64_t hostTime = 0;

    // Priming: 100 samples of silence, then the written samples delayed by
    // 100 (the written sample k carries the value k).
    write (64);
    fifo.read (&dest, 1, 64);
    for (auto v : out)
        EXPECT_EQ (v, 0.0f);
    hostTime += 64;
    for (int block = 0; block < 3; ++block)
    {
        write (64);
        fifo.read (&dest, 1, 64);
        for (int i = 0; i < 64; ++i)
        {
            const auto t = hostTime + i;
            EXPECT_EQ (out[static_cast<size_t> (i)], t < 100 ? 0.0f : static_cast<float> (t - 100)) << t;
        }
        hostTime += 64;
    }

    // From the current write position on, the stream wants a delay of 40:
    // after the reader reaches it and the crossfade ends, output is t - 40.
    fifo.announceDelay (40);
    for (int block = 0; block < 6; ++block)
    {
        write (64);
        fifo.read (&dest, 1, 64);
        hostTime += 64;
    }
    EXPECT_EQ (fifo.getCurrentDelay(), 40);
    EXPECT_FALSE (fifo.isCrossfading());
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (out[static_cast<size_t> (i)], static_cast<float> (hostTime - 64 + i - 40));
    EXPECT_EQ (fifo.getUnderrunCount(), 0);

    // Reading past what was written yields silence and counts it.
    fifo.read (&dest, 1, 64);
    fifo.read (&dest, 1, 64);
    EXPECT_GT (fifo.getUnderrunCount(), 0);
    EXPECT_EQ (out.back(), 0.0f);
}

TEST (RetimedOutputFifo, SmallJumpsWaitUntilNoAnnouncementIsAhead)
{
    tonvek::RetimedOutputFifo fifo;
    fifo.prepare (1, 4096, 8, 50);
    fifo.reset (200);

    std::vector<float> block (32, 0.25f), out (32);
    float* dest = out.data();
    auto step = [&] {
        float* p = nullptr;
        const auto room = fifo.beginWrite (&p, 32);
        std::copy_n (block.begin(), room, p);
        fifo.endWrite (room);
        fifo.read (&dest, 1, 32);
    };

    // Two announcements 10 samples apart in delay: while the second is still
    // ahead of the reader the first (a jump of 10 < 50) is not made.
    fifo.announceDelay (190);
    step();
    fifo.announceDelay (180);
    for (int i = 0; i < 6; ++i)
        step();
    EXPECT_EQ (fifo.getTargetDelay(), 190);
    EXPECT_EQ (fifo.getCurrentDelay(), 200);

    // Once the reader has passed the last announcement, the rest is made up.
    step();
    EXPECT_EQ (fifo.getCurrentDelay(), 180);
}

//==============================================================================

TEST (PitchHqShifter, PassesAudioThroughUnchangedBeforePrepare)
{
    PitchHqShifter engine;
    EXPECT_FALSE (engine.isPrepared());
    EXPECT_EQ (engine.getLatency(), 0);

    const auto input = TestSignals::whiteNoise (2048, 11u);
    const auto out = runEngine (engine, input, 2, 256, 440.0f, [] (int) { return 440.0f; });
    EXPECT_EQ (out, input);
    EXPECT_FLOAT_EQ (engine.getRatio(), 2.0f); // the ratio is still followed
}

// The ratio cases, measured where the engine can show them: a 440 Hz sine
// around a system key of A4 comes out at 440 * ratio.
TEST (PitchHqShifter, RatioCasesAroundTheSystemKeyAreMeasuredPitches)
{
    struct Case
    {
        float shiftHz;
        double expectedRatio;
    };
    const Case cases[] = {
        { 440.0f, 2.0 },   // an octave up
        { -220.0f, 0.5 },  // an octave down
        { 2000.0f, 4.0 },  // 2440 / 440 = 5.55, clamped to two octaves
        { -435.0f, 0.25 }, // 5 / 440, past two octaves down: clamped
    };

    const double rate = 44100.0;
    const auto input = TestSignals::sine (440.0, rate, static_cast<int> (1.5 * rate), 0.5f);

    for (const auto& c : cases)
    {
        EXPECT_NEAR (PitchHqShifter::computeRatio (c.shiftHz, 440.0f), c.expectedRatio, 1.0e-6) << c.shiftHz;

        PitchHqShifter engine;
        engine.prepare (rate, 512, 1);
        const auto out = runEngine (engine, input, 1, 512, 440.0f, [&] (int) { return c.shiftHz; });
        const auto expected = 440.0 * c.expectedRatio;
        const auto tail = static_cast<int> (0.6 * rate);
        const auto measured = TestSignals::peakFrequency (out.data() + out.size() - tail, tail, rate, expected * 0.9, expected * 1.1);
        EXPECT_NEAR (cents (measured, expected), 0.0, 1.0) << "shift " << c.shiftHz;
    }

    // Keys and targets below 20 Hz count as 20 Hz.
    EXPECT_FLOAT_EQ (PitchHqShifter::computeRatio (10.0f, 5.0f), 1.5f);
    EXPECT_FLOAT_EQ (PitchHqShifter::computeRatio (-70.0f, 80.0f), 0.25f);
    EXPECT_FLOAT_EQ (PitchHqShifter::computeRatio (-60.0f, 100.0f), 0.4f);
}

//==============================================================================
// The true lag of the output (where the clicks of a train come out) against
// the constant latency the engine reports. The stretcher's own lag changes
// with the ratio; the FIFO makes up the difference. What remains, measured
// at 44.1 and 48 kHz: the mean is within 0.6 ms at ratios up to 1 and within
// 4 ms above (where the stretcher's lag runs a little shorter than its start
// delay says); single clicks stray further at two octaves down, where the
// stretcher's hop timing wanders by several milliseconds.

struct LagCase
{
    double sampleRate;
    double ratio;
    double meanBoundMs;
    double worstBoundMs;
};

class PitchLag : public ::testing::TestWithParam<LagCase>
{
};

TEST_P (PitchLag, TrueLagStaysNearTheReportedLatency)
{
    const auto c = GetParam();
    PitchHqShifter engine;
    engine.prepare (c.sampleRate, 512, 2);
    const auto latency = engine.getLatency();
    ASSERT_GT (latency, 0);

    const auto period = static_cast<int> (0.25 * c.sampleRate);
    const auto clicks = TestSignals::clickTrain (4.0, c.sampleRate, static_cast<int> (3.0 * c.sampleRate));
    const auto out = runEngine (engine, clicks, 2, 512, 220.0f, [&] (int) { return shiftForRatio (c.ratio, 220.0f); });

    const auto errors = clickLagErrors (out, latency, period, static_cast<int> (0.5 * c.sampleRate));
    ASSERT_GE (errors.size(), 6u);
    double mean = 0.0, worst = 0.0;
    for (const auto e : errors)
    {
        mean += e / static_cast<double> (errors.size());
        worst = std::max (worst, std::abs (e));
    }

    const auto toMs = 1000.0 / c.sampleRate;
    EXPECT_LE (std::abs (mean) * toMs, c.meanBoundMs) << "ratio " << c.ratio << " mean lag error " << mean << " samples";
    EXPECT_LE (worst * toMs, c.worstBoundMs) << "ratio " << c.ratio << " worst lag error " << worst << " samples";
    EXPECT_EQ (engine.getUnderrunCount(), 0);
}

INSTANTIATE_TEST_SUITE_P (Ratios, PitchLag,
                          ::testing::Values (LagCase { 44100.0, 0.25, 3.0, 12.0 },
                                             LagCase { 44100.0, 0.5, 2.0, 5.0 },
                                             LagCase { 44100.0, 1.0, 0.1, 0.1 },
                                             LagCase { 44100.0, 1.5, 2.0, 3.0 },
                                             LagCase { 44100.0, 2.0, 4.0, 5.0 },
                                             LagCase { 44100.0, 4.0, 4.0, 5.0 },
                                             LagCase { 48000.0, 0.25, 3.0, 12.0 },
                                             LagCase { 48000.0, 0.5, 2.0, 5.0 },
                                             LagCase { 48000.0, 1.0, 0.1, 0.1 },
                                             LagCase { 48000.0, 2.0, 4.0, 5.0 },
                                             LagCase { 48000.0, 4.0, 4.0, 5.0 }));

TEST (PitchHqShifter, LatencyIsConstantAcrossBlockSizesAndCoversTheRange)
{
    PitchHqShifter engine;
    engine.prepare (44100.0, 64, 2);
    const auto small = engine.getLatency();
    engine.prepare (44100.0, 4096, 2);
    EXPECT_EQ (engine.getLatency(), small);

    // Reported in samples; within the dry path's line (0.35 s + 4096).
    EXPECT_LT (small, static_cast<int> (0.35 * 44100.0) + 4096 - 2);
    engine.prepare (96000.0, 512, 2);
    EXPECT_LT (engine.getLatency(), static_cast<int> (0.35 * 96000.0) + 4096 - 2);
}

//==============================================================================
// A continuous input never comes out with a gap: no run of silent or
// repeated samples once the priming has played, at any block size, for a
// block longer than prepared, and while the ratio sweeps or jumps.

struct ContinuityCase
{
    int preparedBlock;
    int block;
    bool jumps; // random jumps every block instead of a sweep
};

class PitchContinuity : public ::testing::TestWithParam<ContinuityCase>
{
};

TEST_P (PitchContinuity, ContinuousInputNeverDropsOut)
{
    const auto c = GetParam();
    const double rate = 44100.0;
    PitchHqShifter engine;
    engine.prepare (rate, c.preparedBlock, 1);

    const auto length = static_cast<int> (1.6 * rate);
    const auto input = TestSignals::whiteNoise (length, 5u);
    std::mt19937 rng (17u);
    std::uniform_real_distribution<double> octaves (-2.0, 2.0);

    const auto out = runEngine (engine, input, 1, c.block, 220.0f, [&] (int start) {
        // Two octaves down to two up and back within the run.
        const auto r = c.jumps ? std::exp2 (octaves (rng)) : std::exp2 (2.0 * std::sin (6.283185307 * start / length));
        return shiftForRatio (r, 220.0f);
    });

    // From two latencies on: the first passage after a reset starts at the
    // latency, but while the ratio moves during the first moments the
    // stretcher's start (its pad and first frames, laid out for the first
    // ratio) can come later by up to the difference of its lags.
    EXPECT_LE (longestStall (out, 2 * engine.getLatency(), length), 2) << "block " << c.block;
    EXPECT_EQ (engine.getUnderrunCount(), 0) << "block " << c.block;
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, PitchContinuity,
                          ::testing::Values (ContinuityCase { 64, 1, false },
                                             ContinuityCase { 64, 17, true },
                                             ContinuityCase { 64, 64, false },
                                             ContinuityCase { 512, 512, true },
                                             ContinuityCase { 4096, 4096, false },
                                             ContinuityCase { 4096, 4096, true },
                                             ContinuityCase { 512, 3000, false }, // larger than prepared
                                             ContinuityCase { 512, 3000, true }));

//==============================================================================

TEST (PitchHqShifter, SteadyStateNeitherAllocatesNorLocksWhileTheRatioMoves)
{
    const double rate = 44100.0;
    PitchHqShifter engine;
    engine.prepare (rate, 512, 2);

    const auto noise = TestSignals::whiteNoise (static_cast<int> (rate), 9u);
    std::vector<float> left (noise), right (noise);
    float* channels[] = { left.data(), right.data() };
    std::mt19937 rng (3u);
    std::uniform_real_distribution<double> octaves (-2.0, 2.0);

    // Settle past the priming at a steady ratio.
    for (int start = 0; start + 512 <= static_cast<int> (rate); start += 512)
        engine.process (channels, 2, 512, 0.0f, 220.0f);

    ScopedRealtimeGuard guard;
    for (int block = 0; block < 400; ++block)
    {
        // A new ratio every block: random jumps over the whole range, the
        // extremes, and a block longer than prepared now and then.
        const auto r = block % 50 == 0 ? 4.0 : block % 50 == 1 ? 0.25
                                                               : std::exp2 (octaves (rng));
        const auto n = block % 97 == 0 ? 2000 : 512;
        std::fill_n (left.data(), n, 0.1f * static_cast<float> (block % 7));
        engine.process (channels, 2, n, shiftForRatio (r, 220.0f), 220.0f);
    }
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);

    // A reset (the pipeline switching to this engine) and the first hops
    // after it stay off the heap too.
    ScopedRealtimeGuard afterReset;
    engine.reset();
    for (int block = 0; block < 100; ++block)
        engine.process (channels, 2, 512, shiftForRatio (block % 2 == 0 ? 0.3 : 3.0, 220.0f), 220.0f);
    EXPECT_EQ (afterReset.allocations(), 0);
    EXPECT_EQ (afterReset.locks(), 0);
}

TEST (PitchHqShifter, ResetStartsAgainFromThePrimedSilence)
{
    const double rate = 44100.0;
    PitchHqShifter engine;
    engine.prepare (rate, 256, 1);
    const auto tone = TestSignals::sine (330.0, rate, static_cast<int> (rate), 0.5f);
    runEngine (engine, tone, 1, 256, 220.0f, [] (int) { return 110.0f; });

    engine.reset();
    const auto latency = engine.getLatency();
    const auto out = runEngine (engine, tone, 1, 256, 220.0f, [] (int) { return 110.0f; });

    // Nothing of the old passage leaks: the first latency - (what the
    // stretcher needs to start) samples are silent; then the tone returns.
    for (int i = 0; i < latency / 2; ++i)
        ASSERT_EQ (out[static_cast<size_t> (i)], 0.0f) << i;
    EXPECT_GT (TestSignals::rms (out.data() + latency + 4096, 8192), 0.1);
}

//==============================================================================
// Threaded mode: the engine on its own thread, the audio thread copying.

namespace
{
/** Like runEngine, stereo, with the same shift throughout; every block
    waits for the worker, as an offline render does, so the result does
    not depend on how the threads are scheduled. */
Signal runThreaded (PitchHqShifter& engine, const Signal& input, int block, float shiftHz)
{
    std::vector<Signal> channels (2, input);
    for (int start = 0; start < static_cast<int> (input.size()); start += block)
    {
        const auto n = std::min (block, static_cast<int> (input.size()) - start);
        float* pointers[] = { channels[0].data() + start, channels[1].data() + start };
        engine.process (pointers, 2, n, shiftHz, 220.0f, true);
    }
    return channels[0];
}

/** Largest difference between threaded[i + delay] and synchronous[i]
    for i from `from` on. */
float largestDelayedDifference (const Signal& threaded, const Signal& synchronous, int delay, int from)
{
    float worst = 0.0f;
    for (size_t i = static_cast<size_t> (from); i + static_cast<size_t> (delay) < threaded.size(); ++i)
        worst = std::max (worst, std::abs (threaded[i + static_cast<size_t> (delay)] - synchronous[i]));
    return worst;
}
} // namespace

TEST (PitchHqThreaded, OutputIsTheSynchronousOutputLaterByTheHandoffDelay)
{
    const double rate = 44100.0;
    PitchHqShifter synchronous, threaded;
    synchronous.prepare (rate, 64, 2);
    threaded.prepare (rate, 64, 2, true);
    ASSERT_TRUE (threaded.isThreaded());
    ASSERT_FALSE (synchronous.isThreaded());

    const auto delay = threaded.getHandoffDelay();
    EXPECT_GT (delay, 0);
    EXPECT_LE (delay, 1024);
    EXPECT_EQ (threaded.getLatency(), synchronous.getLatency() + delay);

    const auto shift = shiftForRatio (std::exp2 (7.0 / 12.0), 220.0f);
    const auto tone = TestSignals::sine (220.0, rate, static_cast<int> (1.5 * rate), 0.5f);
    const auto expected = runEngine (synchronous, tone, 2, 64, 220.0f, [&] (int) { return shift; });
    const auto out = runThreaded (threaded, tone, 64, shift);

    for (int i = 0; i < delay; ++i)
        ASSERT_EQ (out[static_cast<size_t> (i)], 0.0f) << i;
    EXPECT_GT (TestSignals::rms (expected.data() + synchronous.getLatency(), 8192), 0.1);
    EXPECT_LE (largestDelayedDifference (out, expected, delay, 0), 1.0e-6f);
    EXPECT_EQ (threaded.getUnderrunCount(), 0);
}

TEST (PitchHqThreaded, ResetStartsTheNewPassageWithTheSameLatency)
{
    const double rate = 44100.0;
    PitchHqShifter synchronous, threaded;
    synchronous.prepare (rate, 128, 2);
    threaded.prepare (rate, 128, 2, true);
    const auto delay = threaded.getHandoffDelay();

    const auto first = TestSignals::sine (330.0, rate, static_cast<int> (0.7 * rate), 0.5f);
    const auto second = TestSignals::sine (247.0, rate, static_cast<int> (1.2 * rate), 0.5f);
    runEngine (synchronous, first, 2, 128, 220.0f, [] (int) { return 110.0f; });
    runThreaded (threaded, first, 128, 110.0f);

    synchronous.reset();
    threaded.reset();
    const auto expected = runEngine (synchronous, second, 2, 128, 220.0f, [] (int) { return -55.0f; });
    const auto out = runThreaded (threaded, second, 128, -55.0f);

    // Nothing of the first passage leaks into the delay, and the second
    // lines up with the synchronous engine's.
    for (int i = 0; i < delay; ++i)
        ASSERT_EQ (out[static_cast<size_t> (i)], 0.0f) << i;
    EXPECT_GT (TestSignals::rms (out.data() + threaded.getLatency() + 4096, 8192), 0.1);
    EXPECT_LE (largestDelayedDifference (out, expected, delay, 0), 1.0e-6f);
    EXPECT_EQ (threaded.getUnderrunCount(), 0);
}

TEST (PitchHqThreaded, AudioThreadNeitherAllocatesNorLocks)
{
    const double rate = 44100.0;
    PitchHqShifter engine;
    engine.prepare (rate, 64, 2, true);

    const auto noise = TestSignals::whiteNoise (64 * 800, 5u);
    std::vector<float> left (noise), right (noise);
    const auto period = std::chrono::duration<double> (64.0 / rate);

    ScopedRealtimeGuard guard;
    for (int block = 0; block < 800; ++block)
    {
        if (block == 400)
            engine.reset();
        float* channels[] = { left.data() + block * 64, right.data() + block * 64 };
        const auto r = block % 50 == 0 ? 4.0 : block % 50 == 1 ? 0.25
                                                               : 1.5;
        engine.process (channels, 2, 64, shiftForRatio (r, 220.0f), 220.0f);
        std::this_thread::sleep_for (period);
    }
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
}
