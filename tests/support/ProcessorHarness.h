#pragma once

#include "processing/PluginProcessor.h"

#include <functional>
#include <memory>
#include <vector>

/** A processor set up the way a host or the standalone app sets it up, and
    a loop that feeds it audio block by block. */
struct ProcessorHarness
{
    using Channels = std::vector<std::vector<float>>;

    /** Creates and prepares a processor with 1 or 2 channels (input = output). */
    explicit ProcessorHarness (int numChannels = 2, double sampleRate = 44100.0, int blockSize = 512, bool standalone = false);

    /** Re-runs prepareToPlay with the harness's settings. */
    void prepare();

    /** Feeds `input` (one vector per channel, equal lengths; one vector feeds
        every channel) through processBlock in blocks of blockSize;
        `beforeBlock(startSample, midi)` runs before each block, then a block
        for which `bypassedAt(startSample)` holds goes through
        processBlockBypassed instead. After each block the message thread's
        share runs, as in a host whose message thread keeps up. Returns the
        output. */
    Channels run (const Channels& input, int blockSize = -1,
                  const std::function<void (int, juce::MidiBuffer&)>& beforeBlock = {},
                  const std::function<bool (int start)>& bypassedAt = {});

    /** The same mono signal on every channel. */
    Channels replicate (const std::vector<float>& mono) const;

    std::unique_ptr<TonvekAudioProcessor> processor;
    int numChannels;
    double sampleRate;
    int blockSize;
};
