// Speed of the Bode shifter: the whole processor's processBlock in Bode mode,
// and the engine on its own, in seconds of audio per second of CPU.

#include "BenchSupport.h"

#include "processing/BodeFrequencyShifter.h"

#include <cmath>
#include <string>

namespace
{
using tonvek::bench::benchSampleRate;
using tonvek::bench::blockSeconds;
using tonvek::bench::NoiseSource;

constexpr float benchShiftHz = 150.0f;
constexpr std::uint32_t noiseSeed = 20240611u;

/** TonvekAudioProcessor::processBlock in Bode mode at a steady nonzero shift. */
void processorBlock (benchmark::State& state, int numChannels, int blockSize)
{
    auto processor = tonvek::bench::makeProcessor (numChannels);
    if (processor == nullptr)
    {
        state.SkipWithError ("layout refused");
        return;
    }

    processor->setPitchRatioMode (false);
    processor->setShiftHz (benchShiftHz);
    processor->setRateAndBufferSizeDetails (benchSampleRate, blockSize);
    processor->prepareToPlay (benchSampleRate, blockSize);

    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    NoiseSource noise (numChannels, noiseSeed);

    for (auto _ : state)
    {
        noise.fill (buffer.getArrayOfWritePointers(), numChannels, blockSize);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    tonvek::bench::setRealtimeCounter (state, blockSeconds (blockSize));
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
    NoiseSource noise (numChannels, noiseSeed);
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

    tonvek::bench::setRealtimeCounter (state, blockSeconds (blockSize));
}

const bool registered = [] {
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
