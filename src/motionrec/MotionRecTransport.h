#pragma once

#include "motionrec/MotionRecEngine.h"

#include <atomic>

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
    block's position (forgotten while master Power is off); standalone, it
    runs a looping clock whose length is the engine's loop choice at the
    given tempo. It owns that clock: the message thread restarts it only
    through TonvekMotionRecEngine::requestClockRestart (master Power on, an
    import), which the next step takes up.

    Wiring: one transport per engine, constructed after it; the audio
    callback calls step() once for every block with samples, whatever
    master Power is (touch holds count blocks even while MotionRec is off),
    and applies the returned output. step() runs on the audio thread only
    and never allocates, locks (beyond the engine's spin lock) or waits.
*/
class MotionRecTransport
{
public:
    explicit MotionRecTransport (TonvekMotionRecEngine& engine) noexcept;

    /** Advances the clock by one block and runs the engine's step. Returns
        the step's output (`active` false when nothing played, master
        Power is off, or a hosted block has no position). `bpm` is the
        tempo the block runs at (the host's, or the standalone tempo). */
    TonvekMotionRecEngine::BlockOutput step (int numSamples, double sampleRate, double bpm, bool hosted,
                                             const HostPosition& host, const TonvekMotionRecEngine::LiveValues& live) noexcept;

    /** Where the standalone clock stands after the last block, in beats. Any thread. */
    double standalonePosition() const noexcept { return position.load(); }

private:
    TonvekMotionRecEngine& engine;

    std::atomic<double> position { 0.0 }; // written by the audio thread only
    unsigned restartsTaken;
    double lastHostPpq = 0.0;
    bool hasLastHostPpq = false;

    JUCE_DECLARE_NON_COPYABLE (MotionRecTransport)
};
} // namespace tonvek
