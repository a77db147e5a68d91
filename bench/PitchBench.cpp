// Speed of Pitchshifters mode: the whole processor's processBlock with the
// pitch engine active, in seconds of audio per second of CPU, and the worst
// single call as a share of the block period.

#include "BenchSupport.h"

#include "processing/PitchHqShifter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include <time.h>

namespace
{
    using TonvekBench::benchSampleRate;
    using TonvekBench::blockSeconds;
    using TonvekBench::NoiseSource;

    constexpr int systemKeyA3 = 57;
    constexpr int fifthAbove = 7;
    constexpr std::uint32_t noiseSeed = 20240612u;

    double threadCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double> (now.tv_sec) + 1.0e-9 * static_cast<double> (now.tv_nsec);
    }

    /** A processor in Pitchshifters mode from the start, A3 moved up a fifth. */
    std::unique_ptr<TonvekAudioProcessor> makePitchProcessor (int numChannels, int blockSize)
    {
        auto processor = TonvekBench::makeProcessor (numChannels);
        if (processor == nullptr)
            return nullptr;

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
        TonvekBench::setRealtimeCounter (state, period);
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

        TonvekBench::setRealtimeCounter (state, blockSeconds (blockSize));
    }

    const bool registered = []
    {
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
