#include "cli/OfflineRender.h"

namespace tonvek::cli
{

CliStatus renderOffline (juce::AudioProcessor& processor, AudioInputFile& input, FloatWavOutputFile& output,
                         const OfflineRenderSettings& settings, ProgressMeter& progress)
{
    const auto numChannels = input.getNumChannels();
    const auto length = input.getLengthInSamples();
    const auto blockSize = std::max (settings.blockSize, 1);

    // The latency is fixed once the processor is prepared: the engine that
    // renders is chosen then and does not change during an offline render.
    const juce::int64 latency = settings.keepLatency ? 0 : std::max (processor.getLatencySamples(), 0);
    const auto total = length + latency;

    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0; position < total;)
    {
        const auto numSamples = static_cast<int> (std::min<juce::int64> (blockSize, total - position));
        const auto fromInput = static_cast<int> (juce::jlimit<juce::int64> (0, numSamples, length - position));
        buffer.setSize (numChannels, numSamples, false, false, true);

        if (fromInput > 0)
            if (auto status = input.read (buffer, position, fromInput); status.failed())
                return status;

        // Past the end of the input the latency is flushed out with silence.
        for (int channel = 0; channel < numChannels; ++channel)
            buffer.clear (channel, fromInput, numSamples - fromInput);

        midi.clear();
        processor.processBlock (buffer, midi);

        // Output sample `position + j` belongs to input sample `position + j - latency`.
        const auto skipped = static_cast<int> (juce::jlimit<juce::int64> (0, numSamples, latency - position));
        if (auto status = output.write (buffer, skipped, numSamples - skipped); status.failed())
            return status;

        position += numSamples;
        progress.update (position, total);
    }

    return CliStatus::ok();
}
} // namespace tonvek::cli
