// Speed of Pitchshifters mode: the whole processor's processBlock with the
// pitch engine active, in seconds of audio per second of CPU, and the worst
// single call as a share of the block period.

#include "processing/PitchHqShifter.h"
#include "processing/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <time.h>

namespace
{
    constexpr double benchSampleRate = 44100.0;
    constexpr int systemKeyA3 = 57;
    constexpr int fifthAbove = 7;

    /** One second of uniform noise per channel from a fixed seed. */
    struct NoiseSource
    {
        explicit NoiseSource (int numChannels)
        {
            std::mt19937 rng (20240612u);
            std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
            channels.assign (static_cast<size_t> (numChannels), std::vector<float> (static_cast<size_t> (benchSampleRate)));
            for (auto& channel : channels)
                for (auto& s : channel)
                    s = dist (rng);
        }

        void fill (float* const* dest, int numChannels, int numSamples)
        {
            const auto length = static_cast<int> (channels[0].size());
            if (position + numSamples > length)
                position = 0;
            for (int ch = 0; ch < numChannels; ++ch)
                std::copy_n (channels[static_cast<size_t> (ch)].data() + position, numSamples, dest[ch]);
            position += numSamples;
        }

        std::vector<std::vector<float>> channels;
        int position = 0;
    };

    double threadCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double> (now.tv_sec) + 1.0e-9 * static_cast<double> (now.tv_nsec);
    }

    /** A processor in Pitchshifters mode from the start, A3 moved up a fifth. */
    std::unique_ptr<TonvekAudioProcessor> makePitchProcessor (int numChannels, int blockSize)
    {
        auto processor = std::make_unique<TonvekAudioProcessor>();
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        if (! processor->setBusesLayout (layout))
            return nullptr;

        processor->fields.pitchRatioMode.store (true);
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
        NoiseSource noise (numChannels);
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

        const auto period = blockSize / benchSampleRate;
        state.counters["xRealtime"] = benchmark::Counter (static_cast<double> (state.iterations()) * period, benchmark::Counter::kIsRate);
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
        NoiseSource noise (numChannels);
        juce::ScopedNoDenormals noDenormals;

        for (auto _ : state)
        {
            noise.fill (buffer.getArrayOfWritePointers(), numChannels, blockSize);
            engine.process (buffer.getArrayOfWritePointers(), numChannels, blockSize, shiftHz, keyHz);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        state.counters["xRealtime"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize / benchSampleRate,
                                                          benchmark::Counter::kIsRate);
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
