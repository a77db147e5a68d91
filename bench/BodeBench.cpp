// Speed of the Bode shifter: the whole processor's processBlock in Bode mode,
// and the engine on its own, in seconds of audio per second of CPU.

#include "processing/BodeFrequencyShifter.h"
#include "processing/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
    constexpr double benchSampleRate = 44100.0;
    constexpr float benchShiftHz = 150.0f;

    /** One second of uniform noise per channel from a fixed seed; blocks are
        taken from it in turn so that the input keeps changing. */
    struct NoiseSource
    {
        explicit NoiseSource (int numChannels)
        {
            std::mt19937 rng (20240611u);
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

    void setRealtimeCounter (benchmark::State& state, int blockSize)
    {
        const auto seconds = static_cast<double> (state.iterations()) * blockSize / benchSampleRate;
        state.counters["xRealtime"] = benchmark::Counter (seconds, benchmark::Counter::kIsRate);
    }

    /** TonvekAudioProcessor::processBlock in Bode mode at a steady nonzero shift. */
    void processorBlock (benchmark::State& state, int numChannels, int blockSize)
    {
        TonvekAudioProcessor processor;
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        if (! processor.setBusesLayout (layout))
        {
            state.SkipWithError ("layout refused");
            return;
        }

        processor.fields.pitchRatioMode.store (false);
        processor.setShiftHz (benchShiftHz);
        processor.setRateAndBufferSizeDetails (benchSampleRate, blockSize);
        processor.prepareToPlay (benchSampleRate, blockSize);

        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;
        NoiseSource noise (numChannels);

        for (auto _ : state)
        {
            noise.fill (buffer.getArrayOfWritePointers(), numChannels, blockSize);
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        setRealtimeCounter (state, blockSize);
    }

    /** The engine alone, with denormals flushed as the processor does. With
        `moving`, the target changes every block (a slow sweep through
        -1000 ... +1000 Hz), so the smoothing, the high-pass updates and the
        per-sample oscillator never settle: the engine's worst case. */
    void engineBlock (benchmark::State& state, int numChannels, int blockSize, bool moving)
    {
        BodeFrequencyShifter shifter;
        shifter.setTargetShift (benchShiftHz);
        shifter.prepare (benchSampleRate, numChannels);

        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        NoiseSource noise (numChannels);
        juce::ScopedNoDenormals noDenormals;
        double sweepPhase = 0.0;

        for (auto _ : state)
        {
            if (moving)
            {
                sweepPhase += 0.01;
                shifter.setTargetShift (static_cast<float> (1000.0 * std::sin (sweepPhase)));
            }

            noise.fill (buffer.getArrayOfWritePointers(), numChannels, blockSize);
            shifter.process (buffer.getArrayOfWritePointers(), numChannels, blockSize);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        setRealtimeCounter (state, blockSize);
    }

    const bool registered = []
    {
        for (const auto channels : { 1, 2 })
        {
            for (const auto block : { 64, 512, 4096 })
            {
                const auto suffix = "/" + std::to_string (channels) + "ch/" + std::to_string (block);
                benchmark::RegisterBenchmark (("Bode" + suffix).c_str(), processorBlock, channels, block);
                benchmark::RegisterBenchmark (("BodeEngine" + suffix).c_str(), engineBlock, channels, block, false);
                benchmark::RegisterBenchmark (("BodeEngineMoving" + suffix).c_str(), engineBlock, channels, block, true);
            }
        }
        return true;
    }();
} // namespace
