#pragma once

#include "cli/AudioFiles.h"
#include "cli/ProgressMeter.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tonvek::cli
{

/** How a file goes through a processor. */
struct OfflineRenderSettings
{
    int blockSize = 512;      ///< samples per processBlock call (the last one may be shorter)
    bool keepLatency = false; ///< false: output lined up with the input sample for sample
};

/** Runs the whole input through a prepared processor block by block, as a
    host does offline, and writes every output block as it comes.

    The output has exactly as many samples as the input. By default the
    processor's reported latency is trimmed from the start and made up at the
    end by flushing that many zeros through, so that output sample i belongs
    to input sample i; with keepLatency the output is the raw stream. The
    input buffer handed to processBlock has the input's channel count.
*/
CliStatus renderOffline (juce::AudioProcessor& processor, AudioInputFile& input, FloatWavOutputFile& output,
                         const OfflineRenderSettings& settings, ProgressMeter& progress);
} // namespace tonvek::cli
