/*
 * Wraps a TonvekAudioProcessor for tests. The constructor creates it under the chosen wrapper
 * type, gives it matching mono or stereo buses and prepares it. run slices the input into blocks
 * and copies each into one reused buffer. It lets the callbacks add MIDI or choose bypass,
 * processes the block, runs dispatchAudioThreadChanges and copies the result out.
 */
#include "support/ProcessorHarness.h"

ProcessorHarness::ProcessorHarness (int channels, double rate, int block, bool standalone)
    : numChannels (channels)
    , sampleRate (rate)
    , blockSize (block)
{
    // The wrapper type is read while the processor is constructed, so it is set just before
    // make_unique; resetting it afterwards keeps processors made later from being marked
    // standalone.
    juce::AudioProcessor::setTypeOfNextNewPlugin (standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                             : juce::AudioProcessor::wrapperType_Undefined);
    processor = std::make_unique<TonvekAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    // 1 channel gives mono buses, any other count stereo, with input and output alike.
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor->setBusesLayout (layout);
    prepare();
}

void ProcessorHarness::prepare()
{
    // The harness renders as fast as it can, as an offline render does; a
    // real-time prepare would leave the pitch engine's thread behind.
    processor->setNonRealtime (true);
    // Rate and block size are set before prepareToPlay, so the processor's own sample rate and
    // block size already agree with the values prepare receives.
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
}

ProcessorHarness::Channels ProcessorHarness::replicate (const std::vector<float>& mono) const
{
    return Channels (static_cast<size_t> (numChannels), mono);
}

ProcessorHarness::Channels ProcessorHarness::run (const Channels& input, int block,
                                                  const std::function<void (int, juce::MidiBuffer&)>& beforeBlock,
                                                  const std::function<bool (int)>& bypassedAt)
{
    // A block of zero or less means the harness's blockSize.
    if (block <= 0)
        block = blockSize;

    // The length comes from the first channel; empty input gives one empty output vector per
    // channel.
    const auto total = input.empty() ? 0 : static_cast<int> (input[0].size());
    Channels output (static_cast<size_t> (numChannels), std::vector<float> (static_cast<size_t> (total)));
    juce::AudioBuffer<float> buffer (numChannels, block);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += block)
    {
        // The last block may be shorter: 1000 samples at 512 give blocks of 512 and 488.
        const auto n = std::min (block, total - start);
        // The last argument lets setSize keep its allocation when the final block shrinks.
        buffer.setSize (numChannels, n, false, false, true);
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, input[static_cast<size_t> (std::min (ch, static_cast<int> (input.size()) - 1))].data() + start, n);

        // MIDI is cleared each block, so events from beforeBlock last for one block only, and
        // whatever MIDI the processor writes is dropped.
        midi.clear();
        if (beforeBlock)
            beforeBlock (start, midi);

        if (bypassedAt && bypassedAt (start))
            processor->processBlockBypassed (buffer, midi);
        else
            processor->processBlock (buffer, midi);

        // What the processor's timer does a few milliseconds later in a host.
        processor->dispatchAudioThreadChanges();

        // Each block's n samples go into the output at offset `start`.
        for (int ch = 0; ch < numChannels; ++ch)
            std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n, output[static_cast<size_t> (ch)].begin() + start);
    }

    return output;
}
