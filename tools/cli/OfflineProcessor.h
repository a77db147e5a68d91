#pragma once

#include "cli/CliErrors.h"

#include "processing/PluginProcessor.h"

#include <memory>

namespace tonvek::cli
{

/** The Tonvek processor as an offline render hosts it. */
namespace OfflineProcessor
{
    /** A processor of the default (hosted) wrapper type, or of the standalone
        one (its own transport and loop clock), with a mono or stereo layout,
        input equal to output; null when the layout is refused. */
    std::unique_ptr<TonvekAudioProcessor> create (int numChannels, bool standalone = false);

    /** Reads a state file, the raw bytes that "Save current state..." writes,
        and checks that it is a Tonvek state document before anyone loads it
        (the processor ignores a bad blob without a word). */
    CliStatus readStateFile (const juce::String& typed, juce::MemoryBlock& blob);

    /** prepareToPlay as a host does it; call after every setting is made, so
        that the engines start at the final shift instead of gliding to it. */
    void prepare (TonvekAudioProcessor& processor, double sampleRate, int blockSize);
}
} // namespace tonvek::cli
