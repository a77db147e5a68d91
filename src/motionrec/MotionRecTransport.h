#pragma once

#include "motionrec/MotionRecEngine.h"

namespace tonvek
{
    /** What the host's play head gave for one block. */
    struct HostPosition
    {
        bool hasPosition = false; ///< the host gave a song position
        double ppq = 0.0;         ///< song position in beats at the block start
        double loopStart = 0.0;   ///< host loop points in beats; loopEnd <= loopStart means no loop
        double loopEnd = 0.0;
    };

    /** Turns "host or standalone clock" into the MotionRec engine's step.

        Hosted, it follows the host's song position and remembers the previous
        block's position; standalone, it runs a looping clock whose length is
        the engine's loop choice at the given tempo.

        Wiring: one transport per engine, constructed after it; the audio
        callback calls step() once for every block with samples, whatever
        master Power is. Audio thread only; never allocates or waits.
    */
    class MotionRecTransport
    {
    public:
        explicit MotionRecTransport (TonvekMotionRecEngine& engine) noexcept;

        /** Advances the clock by one block and runs the engine's step. Returns
            the step's output (`active` false when nothing played, master
            Power is off, or a hosted block has no position). */
        TonvekMotionRecEngine::BlockOutput step (int numSamples, double sampleRate, double bpm, bool hosted,
                                                 const HostPosition& host, const TonvekMotionRecEngine::LiveValues& live) noexcept;

    private:
        TonvekMotionRecEngine& engine;

        JUCE_DECLARE_NON_COPYABLE (MotionRecTransport)
    };
} // namespace tonvek
