// Speed of Pitchshifters mode: the whole processor's processBlock with the
// pitch engine active, in seconds of audio per second of CPU, and the worst
// single call as a share of the block period. PitchBlockCost gives the
// distribution of the cost of one block (mean, 99th percentile, worst) at the
// small block sizes where the stretcher's hops dominate.

#include "BenchSupport.h"

#include "processing/PitchHqShifter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

namespace
{
using tonvek::bench::benchSampleRate;
using tonvek::bench::blockSeconds;
using tonvek::bench::NoiseSource;

constexpr int systemKeyA3 = 57;
constexpr int fifthAbove = 7;
constexpr std::uint32_t noiseSeed = 20240612u;

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + 1.0e-9 * static_cast<double> (now.tv_nsec);
}

/** A processor in Pitchshifters mode from the start, A3 moved up a fifth;
    prepared for real time unless `offline`. */
std::unique_ptr<TonvekAudioProcessor> makePitchProcessor (int numChannels, int blockSize, bool offline = true)
{
    auto processor = tonvek::bench::makeProcessor (numChannels);
    if (processor == nullptr)
        return nullptr;

    processor->setNonRealtime (offline);
    processor->setPitchRatioMode (true);
    processor->setSystemKeyMidi (systemKeyA3);
    processor->setTargetMidiNote (systemKeyA3 + fifthAbove, false);
    processor->setRateAndBufferSizeDetails (benchSampleRate, blockSize);
    processor->prepareToPlay (benchSampleRate, blockSize);
    return processor;
}

/** processBlock at a steady +7 semitones. Besides xRealtime it reports the
    slowest single call (CPU and wall clock) and the mean call as shares
    of the block period:
    the stretcher works in hops of a few hundred samples, so with small
    blocks most calls only copy and a few carry a whole hop. With
    `sweep`, the ratio moves every block (a slow vibrato of +-1 semitone
    around the fifth). */
void pitchBlock (benchmark::State& state, int numChannels, int blockSize, bool sweep)
{
    auto processor = makePitchProcessor (numChannels, blockSize);
    if (processor == nullptr || ! processor->isPitchEngineActive())
    {
        state.SkipWithError ("processor not in Pitchshifters mode");
        return;
    }

    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    NoiseSource noise (numChannels, noiseSeed);
    const auto fifthHz = processor->getEffectiveShiftHz();

    // Settle: the FIFO priming has played out and the stretcher has
    // reached its steady hop pattern.
    for (int i = 0; i < static_cast<int> (benchSampleRate) / blockSize; ++i)
    {
        noise.fill (buffer.getArrayOfWritePointers(), numChannels, blockSize);
        processor->processBlock (buffer, midi);
    }

    // Per call: the thread's own CPU time (what the call costs, without
    // the time another process held the core) and the wall-clock time
    // (what an audio deadline sees, preemption included).
    double worstCpu = 0.0, worstWall = 0.0, totalCpu = 0.0;
    std::int64_t calls = 0;

    for (auto _ : state)
    {
        noise.fill (buffer.getArrayOfWritePointers(), numChannels, blockSize);
        if (sweep)
            processor->setShiftHz (fifthHz * (1.0f + 0.1f * std::sin (static_cast<float> (calls) * 0.01f)));

        const auto cpuStart = threadCpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        processor->processBlock (buffer, midi);
        const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
        const auto cpu = threadCpuSeconds() - cpuStart;

        worstCpu = std::max (worstCpu, cpu);
        worstWall = std::max (worstWall, wall);
        totalCpu += cpu;
        ++calls;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    const auto period = blockSeconds (blockSize);
    tonvek::bench::setRealtimeCounter (state, period);
    state.counters["worstCallShare"] = worstCpu / period;
    state.counters["worstWallShare"] = worstWall / period;
    state.counters["meanCallShare"] = calls > 0 ? totalCpu / static_cast<double> (calls) / period : 0.0;
    state.counters["latencySamples"] = processor->getLatencySamples();
}

/** The pitch engine alone at the same ratio, without the pipeline. */
void engineBlock (benchmark::State& state, int numChannels, int blockSize)
{
    PitchHqShifter engine;
    engine.prepare (benchSampleRate, blockSize, numChannels);
    const auto keyHz = 220.0f;
    const auto shiftHz = keyHz * std::exp2 (fifthAbove / 12.0f) - keyHz;

    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    NoiseSource noise (numChannels, noiseSeed);
    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        noise.fill (buffer.getArrayOfWritePointers(), numChannels, blockSize);
        engine.process (buffer.getArrayOfWritePointers(), numChannels, blockSize, shiftHz, keyHz);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    tonvek::bench::setRealtimeCounter (state, blockSeconds (blockSize));
}

const bool registered = [] {
    for (const auto block : { 64, 512 })
    {
        const auto suffix = "/2ch/" + std::to_string (block);
        benchmark::RegisterBenchmark (("Pitch" + suffix).c_str(), pitchBlock, 2, block, false);
        benchmark::RegisterBenchmark (("PitchSweep" + suffix).c_str(), pitchBlock, 2, block, true);
        benchmark::RegisterBenchmark (("PitchEngine" + suffix).c_str(), engineBlock, 2, block);
    }
    return true;
}();
} // namespace

namespace tonvek
{
namespace
{
    using tonvek::bench::benchSampleRate;

    /** Seconds of stereo music-like input: a four-chord loop (A minor, F, C,
        G, half a second each) of harmonic tones with a plucked envelope over
        a bass an octave below the root, and a decaying noise tick every
        quarter second; the right channel holds the chord a little louder
        and the tick a little softer, so the two channels differ. Peak 0.5. */
    std::vector<std::vector<float>> musicLikeSignal (double seconds)
    {
        const auto length = static_cast<size_t> (seconds * benchSampleRate);
        std::vector<std::vector<float>> out (2, std::vector<float> (length, 0.0f));

        // MIDI notes of each chord, root first.
        const int chords[4][3] = { { 57, 60, 64 }, { 53, 57, 60 }, { 48, 52, 55 }, { 55, 59, 62 } };
        const auto chordLength = static_cast<size_t> (0.5 * benchSampleRate);
        const auto tickLength = static_cast<size_t> (0.25 * benchSampleRate);
        const auto twoPi = juce::MathConstants<double>::twoPi;
        std::mt19937 rng (20240613u);
        std::uniform_real_distribution<double> noise (-1.0, 1.0);

        for (size_t i = 0; i < length; ++i)
        {
            const auto& chord = chords[(i / chordLength) % 4];
            const auto tChord = static_cast<double> (i % chordLength) / benchSampleRate;
            const auto t = static_cast<double> (i) / benchSampleRate;
            const auto pluck = std::min (1.0, tChord / 0.005) * std::exp (-3.0 * tChord);

            double tones = 0.0;
            for (const auto note : chord)
            {
                const auto f0 = 440.0 * std::exp2 ((note - 69) / 12.0);
                for (int k = 1; k <= 6; ++k)
                    tones += std::sin (twoPi * f0 * k * t) / k;
            }
            const auto bassHz = 440.0 * std::exp2 ((chord[0] - 12 - 69) / 12.0);
            const auto bass = std::sin (twoPi * bassHz * t) + 0.5 * std::sin (twoPi * 2.0 * bassHz * t);

            const auto tTick = static_cast<double> (i % tickLength) / benchSampleRate;
            const auto tick = noise (rng) * std::exp (-tTick / 0.01);

            out[0][i] = static_cast<float> (0.6 * pluck * tones / 3.0 + 0.3 * bass + 0.2 * tick);
            out[1][i] = static_cast<float> (0.7 * pluck * tones / 3.0 + 0.3 * bass + 0.1 * tick);
        }

        float peak = 0.0f;
        for (const auto& channel : out)
            for (const auto s : channel)
                peak = std::max (peak, std::abs (s));
        for (auto& channel : out)
            for (auto& s : channel)
                s *= 0.5f / peak;
        return out;
    }

    /** The cost of every processBlock call, stereo at 44.1 kHz, A3 moved up a
        fifth (+7 semitones), on the music-like input looped. Each call is
        timed with the thread's own CPU clock, so time the core spent on
        another process does not count; the benchmark runs a fixed number of
        calls (iterations) and reports, as shares of the block period and in
        microseconds, the mean, the 99th percentile and the worst call.
        A share above 1 is a block that took longer than it lasts.

        `realtime`: prepared for real time (the pitch engine on its own
        thread at small blocks) and fed at the pace of audio, so the worker
        gets the time it would have in a host; `underruns` counts output the
        worker did not deliver in time. Otherwise prepared for offline use
        (the engine runs in the call) and fed as fast as possible. */
    void pitchBlockCost (benchmark::State& state, int blockSize, bool realtime)
    {
        constexpr int numChannels = 2;
        auto processor = makePitchProcessor (numChannels, blockSize, ! realtime);
        if (processor == nullptr || ! processor->isPitchEngineActive())
        {
            state.SkipWithError ("processor not in Pitchshifters mode");
            return;
        }

        const auto music = musicLikeSignal (4.0);
        const auto musicLength = music[0].size();
        size_t position = 0;

        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;
        const auto fill = [&] {
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, music[static_cast<size_t> (ch)][(position + static_cast<size_t> (i)) % musicLength]);
            position = (position + static_cast<size_t> (blockSize)) % musicLength;
        };

        const auto period = tonvek::bench::blockSeconds (blockSize);
        const auto pace = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (period));
        auto due = std::chrono::steady_clock::now();

        // Settle for a second: the FIFO priming has played out and the
        // stretcher has reached its steady hop pattern. Paced too when
        // real time, or the worker would start the measurement behind.
        for (int i = 0; i < static_cast<int> (benchSampleRate) / blockSize; ++i)
        {
            fill();
            if (realtime)
            {
                due += pace;
                std::this_thread::sleep_until (due);
            }
            processor->processBlock (buffer, midi);
        }

        std::vector<double> costs;
        costs.reserve (static_cast<size_t> (state.max_iterations));
        const auto underrunsBefore = processor->getEngines().getPitchShifter().getUnderrunCount();

        for (auto _ : state)
        {
            fill();
            if (realtime)
            {
                due += pace;
                std::this_thread::sleep_until (due);
            }
            const auto start = threadCpuSeconds();
            processor->processBlock (buffer, midi);
            costs.push_back (threadCpuSeconds() - start);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        if (costs.empty())
            return;

        double total = 0.0;
        for (const auto c : costs)
            total += c;
        const auto mean = total / static_cast<double> (costs.size());
        std::sort (costs.begin(), costs.end());
        const auto p99 = costs[static_cast<size_t> (std::ceil (0.99 * static_cast<double> (costs.size()))) - 1];
        const auto worst = costs.back();

        state.counters["underruns"] = static_cast<double> (processor->getEngines().getPitchShifter().getUnderrunCount() - underrunsBefore);
        state.counters["threaded"] = processor->getEngines().getPitchShifter().isThreaded() ? 1.0 : 0.0;
        state.counters["latencySamples"] = processor->getLatencySamples();
        state.counters["periodUs"] = 1.0e6 * period;
        state.counters["meanUs"] = 1.0e6 * mean;
        state.counters["p99Us"] = 1.0e6 * p99;
        state.counters["worstUs"] = 1.0e6 * worst;
        state.counters["meanShare"] = mean / period;
        state.counters["p99Share"] = p99 / period;
        state.counters["worstShare"] = worst / period;
        tonvek::bench::setRealtimeCounter (state, period);
    }

    const bool blockCostRegistered = [] {
        // 30 s of audio per block size. One call in a few carries a whole
        // hop of the stretcher, so the worst call costs about the same at
        // every size; the larger sizes show where it fits the period.
        // PitchBlockCost is paced like a host (20 s of audio take 20 s);
        // PitchBlockCostOffline is the engine in the call, as offline
        // rendering runs it.
        for (const auto block : { 32, 64, 128, 256, 512 })
        {
            benchmark::RegisterBenchmark (("PitchBlockCost/2ch/" + std::to_string (block)).c_str(), pitchBlockCost, block, true)
                ->Iterations (static_cast<benchmark::IterationCount> (20.0 * benchSampleRate / block))
                ->Unit (benchmark::kMicrosecond);
            benchmark::RegisterBenchmark (("PitchBlockCostOffline/2ch/" + std::to_string (block)).c_str(), pitchBlockCost, block, false)
                ->Iterations (static_cast<benchmark::IterationCount> (30.0 * benchSampleRate / block))
                ->Unit (benchmark::kMicrosecond);
        }
        return true;
    }();
} // namespace
} // namespace tonvek
