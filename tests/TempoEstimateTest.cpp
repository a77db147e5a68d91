// The standalone tempo estimate, fed through the processor block by block.

#include "processing/TempoEstimator.h"
#include "support/ProcessorHarness.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace
{
constexpr double sampleRate = 44100.0;

struct TempoTrace
{
    double first = 0.0, last = 0.0;
    double lowest = std::numeric_limits<double>::max();
    double highest = std::numeric_limits<double>::lowest();
    int blocksBeforeFirstChange = -1;
};

/** Runs `mono` through the processor and follows the published tempo after every block. */
TempoTrace runAndTrace (ProcessorHarness& harness, const std::vector<float>& mono, int blockSize = 512)
{
    auto& p = *harness.processor;
    TempoTrace trace;
    trace.first = p.getStandaloneBpm();
    int blocks = 0;
    const auto check = [&] {
        const auto bpm = p.getStandaloneBpm();
        EXPECT_EQ (bpm, p.getDisplayBpm());
        trace.lowest = std::min (trace.lowest, bpm);
        trace.highest = std::max (trace.highest, bpm);
        if (trace.blocksBeforeFirstChange < 0 && bpm != trace.first)
            trace.blocksBeforeFirstChange = blocks;
        ++blocks;
    };
    harness.run (harness.replicate (mono), blockSize, [&] (int start, juce::MidiBuffer&) { if (start > 0) check(); });
    check();
    trace.last = p.getStandaloneBpm();
    return trace;
}

/** A whole number of 512-sample blocks: a shorter last block would be read with another block time. */
int wholeBlocks (double s)
{
    return static_cast<int> (s * sampleRate) / 512 * 512;
}

std::vector<float> seconds (double s, float value = 0.0f)
{
    return std::vector<float> (static_cast<size_t> (wholeBlocks (s)), value);
}

std::vector<float> beats (double rateHz, double s)
{
    return TestSignals::clickBursts (rateHz, sampleRate, wholeBlocks (s));
}
} // namespace

TEST (TempoEstimate, SilencePublishesNothing)
{
    ProcessorHarness harness (2, sampleRate, 512, true);
    const auto trace = runAndTrace (harness, seconds (8.0));
    EXPECT_EQ (trace.last, 120.0);
    EXPECT_EQ (trace.blocksBeforeFirstChange, -1);
}

TEST (TempoEstimate, ClickTrainAt150BpmIsFound)
{
    ProcessorHarness harness (2, sampleRate, 512, true);
    const auto trace = runAndTrace (harness, beats (2.5, 10.0));

    // Nothing until 3 s of input have been heard, then the measured tempo.
    EXPECT_NEAR (trace.blocksBeforeFirstChange * 512.0 / sampleRate, 3.0, 0.3);
    EXPECT_NEAR (trace.last, 150.0, 2.0);
}

TEST (TempoEstimate, FollowsOtherTempos)
{
    struct Case
    {
        double clicksPerSecond;
        double expectedBpm;
    };
    // In range, and at both of its edges (nothing pinned short of them).
    for (const auto& c : { Case { 1.2, 72.0 }, Case { 1.25, 75.0 }, Case { 1.5, 90.0 }, Case { 2.0, 120.0 }, Case { 2.8, 168.0 }, Case { 3.0, 180.0 } })
    {
        SCOPED_TRACE (c.clicksPerSecond);
        ProcessorHarness harness (1, sampleRate, 512, true);
        harness.processor->setStandaloneTempo (100.0, false);
        const auto trace = runAndTrace (harness, beats (c.clicksPerSecond, 12.0));
        EXPECT_NEAR (trace.last, c.expectedBpm, 3.0);
    }
}

TEST (TempoEstimate, NeverLeavesItsRange)
{
    struct Case
    {
        const char* name;
        std::vector<float> input;
    };
    const auto noise = TestSignals::whiteNoise (wholeBlocks (10.0), 20240611u);
    auto gated = noise;
    for (size_t i = 0; i < gated.size(); ++i)
        if ((i / 2900) % 3 != 0) // short bursts about 3.3 times a second
            gated[i] = 0.0f;

    const Case cases[] = {
        { "fastClicks", beats (6.0, 10.0) },
        { "slowClicks", beats (0.4, 10.0) },
        { "clicks3.3", beats (3.3, 10.0) },
        { "noise", noise },
        { "gatedNoise", gated },
    };

    for (auto startBpm : { 72.0, 180.0, 120.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (::testing::Message() << c.name << " from " << startBpm);
            ProcessorHarness harness (2, sampleRate, 256, true);
            harness.processor->setStandaloneTempo (startBpm, false);
            const auto trace = runAndTrace (harness, c.input, 256);
            EXPECT_GE (trace.lowest, 72.0);
            EXPECT_LE (trace.highest, 180.0);
        }
}

TEST (TempoEstimate, HostedBuildsNeverChangeTheTempo)
{
    ProcessorHarness harness (2, sampleRate, 512, false);
    const auto trace = runAndTrace (harness, beats (2.5, 8.0));
    EXPECT_EQ (trace.lowest, 120.0);
    EXPECT_EQ (trace.highest, 120.0);
    EXPECT_EQ (harness.processor->getDisplayBpm(), 120.0);
}

TEST (TempoEstimate, PrepareClearsTheHistoryButKeepsTheTempo)
{
    ProcessorHarness harness (2, sampleRate, 512, true);
    runAndTrace (harness, beats (2.5, 8.0));
    const auto found = harness.processor->getStandaloneBpm();
    ASSERT_NEAR (found, 150.0, 3.0);

    harness.prepare();
    EXPECT_EQ (harness.processor->getStandaloneBpm(), found);

    // At 2 Hz now: again nothing for 3 s, then it moves to 120.
    const auto trace = runAndTrace (harness, beats (2.0, 10.0));
    EXPECT_NEAR (trace.blocksBeforeFirstChange * 512.0 / sampleRate, 3.0, 0.3);
    EXPECT_NEAR (trace.last, 120.0, 3.0);
}

TEST (TempoEstimate, RecoversFromANonFiniteInputSample)
{
    // The estimator on its own (tonvek-cli feeds it file samples unchecked): one NaN and one
    // infinite sample must not stick in the envelope followers and silence it for good.
    auto input = beats (2.5, 10.0);
    input[1000] = std::numeric_limits<float>::quiet_NaN();
    input[1004] = std::numeric_limits<float>::infinity();

    tonvek::TempoEstimator estimator;
    double bpm = 120.0;
    for (size_t start = 0; start + 512 <= input.size(); start += 512)
        if (const auto next = estimator.process (input.data() + start, nullptr, 512, sampleRate, bpm))
            bpm = *next;
    EXPECT_NEAR (bpm, 150.0, 2.0);
}

namespace
{
/** The estimator alone, fed `input` in blocks of `blockSize`; 0 when it published nothing. */
double estimateInBlocks (const std::vector<float>& input, int blockSize, double rate = sampleRate)
{
    tonvek::TempoEstimator estimator;
    double bpm = 0.0;
    for (size_t start = 0; start + static_cast<size_t> (blockSize) <= input.size(); start += static_cast<size_t> (blockSize))
        if (const auto next = estimator.process (input.data() + start, nullptr, blockSize, rate, bpm))
            bpm = *next;
    return bpm;
}

/** Beats at `bpm` with off-beats at `offBeatLevel` of their loudness. */
std::vector<float> beatsWithOffBeats (double bpm, double offBeatLevel, double s)
{
    auto out = TestSignals::clickBursts (bpm / 60.0, sampleRate, wholeBlocks (s));
    const auto half = static_cast<size_t> (std::lround (30.0 / bpm * sampleRate));
    const auto onBeats = out;
    for (size_t i = half; i < out.size(); ++i)
        out[i] += static_cast<float> (offBeatLevel) * onBeats[i - half];
    return out;
}
} // namespace

TEST (TempoEstimate, EveryBlockSizeGivesTheSameTempo)
{
    // The onset history runs on a fixed time step, so the block size cannot change what it sees.
    const auto input = beatsWithOffBeats (96.0, 0.4, 10.0);
    for (auto blockSize : { 32, 64, 256, 512, 1024, 4096 })
    {
        SCOPED_TRACE (blockSize);
        EXPECT_NEAR (estimateInBlocks (input, blockSize), 96.0, 1.5);
    }
}

TEST (TempoEstimate, GroovesAreNeitherDoubledNorPinnedAtTheEdges)
{
    struct Case
    {
        double bpm, offBeatLevel;
    };
    // Slow grooves with soft off-beats (a fifth of the beat) stay slow, fast ones stay fast, and tempi near the range
    // edges are measured, not clamped.
    for (const auto& c : { Case { 73.0, 0.2 }, Case { 90.0, 0.2 }, Case { 150.0, 0.0 }, Case { 176.0, 0.0 } })
    {
        SCOPED_TRACE (::testing::Message() << c.bpm << " BPM, off-beats at " << c.offBeatLevel);
        EXPECT_NEAR (estimateInBlocks (beatsWithOffBeats (c.bpm, c.offBeatLevel, 12.0), 512), c.bpm, 0.03 * c.bpm);
    }
}
