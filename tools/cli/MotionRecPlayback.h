#pragma once

#include "cli/CliErrors.h"

#include "processing/PluginProcessor.h"

namespace tonvek::cli
{

/** MotionRec playback in an offline render: a `.more` timeline drives the
    processor's lanes on the standalone loop, as the app does with master
    Power and "Read (all)" on. */
namespace MotionRecPlayback
{
    inline constexpr double defaultBpm = 120.0;
    inline constexpr double minBpm = 20.0;
    inline constexpr double maxBpm = 300.0;

    /** Loads the timeline file into the processor's MotionRec engine, switches
        master Power and Read on for every lane and holds the standalone tempo
        at `bpm` (the tempo estimate from the input does not move it). The
        processor must have been created as a standalone one, whose internal
        loop clock is what the timeline plays against. */
    CliStatus start (TonvekAudioProcessor& processor, const juce::String& typedPath, double bpm);
}
} // namespace tonvek::cli
