/*
 * Starts timeline playback for an offline render: the typed path is resolved and imported into the
 * processor's MotionRec engine, then the standalone tempo is held and master automation switched
 * on.
 */
#include "cli/MotionRecPlayback.h"

#include "cli/AudioFiles.h"

#include "motionrec/TimelineFile.h"

namespace tonvek::cli
{

namespace MotionRecPlayback
{
    CliStatus start (TonvekAudioProcessor& processor, const juce::String& typedPath, double bpm)
    {
        const auto file = CliPaths::resolve (typedPath);
        const auto name = CliOutput::quoted (typedPath);

        // Existence is checked first so a missing file gets its own message; any other import
        // failure reads as not a timeline.
        if (! file.exists())
            return CliStatus::ioError ("--motionrec: cannot read " + name + ": no such file");

        auto& engine = processor.getMotionRec();
        if (! tonvek::TimelineFile::importFromFile (engine, file).succeeded())
            return CliStatus::ioError ("--motionrec: " + name + " is not a Tonvek MotionRec timeline (.more)");

        processor.setStandaloneTempo (bpm, true);
        processor.setMasterAutomation (true, true, false);
        return CliStatus::ok();
    }
} // namespace MotionRecPlayback
} // namespace tonvek::cli
