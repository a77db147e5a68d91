#pragma once

// What the benchmarks share: the sample rate they run at, a repeatable noise
// input, a processor with the bus layout asked for, and the xRealtime counter.

#include "processing/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace tonvek::bench
{
inline constexpr double benchSampleRate = 44100.0;

/** The length of a block of blockSize samples, in seconds. */
inline double blockSeconds (int blockSize)
{
    return blockSize / benchSampleRate;
}

/** One second of uniform noise per channel from a fixed seed; blocks are
    taken from it in turn so that the input keeps changing. */
struct NoiseSource
{
    NoiseSource (int numChannels, std::uint32_t seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
        channels.assign (static_cast<size_t> (numChannels), std::vector<float> (static_cast<size_t> (benchSampleRate)));
        for (auto& channel : channels)
            for (auto& s : channel)
                s = dist (rng);
    }

    /** Copies the next block of noise into the first numChannels of dest. */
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

/** A processor with one mono or stereo input and output bus; null when the
    layout is refused. Not yet prepared. */
inline std::unique_ptr<TonvekAudioProcessor> makeProcessor (int numChannels)
{
    auto processor = std::make_unique<TonvekAudioProcessor>();
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! processor->setBusesLayout (layout))
        return nullptr;
    return processor;
}

/** Reports "xRealtime": seconds of audio handled per second of CPU, given
    how much audio one iteration of the benchmark loop covers. */
inline void setRealtimeCounter (benchmark::State& state, double audioSecondsPerIteration)
{
    state.counters["xRealtime"] = benchmark::Counter (static_cast<double> (state.iterations()) * audioSecondsPerIteration,
                                                      benchmark::Counter::kIsRate);
}
} // namespace tonvek::bench
