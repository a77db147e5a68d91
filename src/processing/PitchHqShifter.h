#pragma once

#include "processing/RetimedOutputFifo.h"

#include <memory>
#include <vector>

namespace RubberBand
{
    class RubberBandStretcher;
}

/** Pitch engine of Pitchshifters mode: multiplies every frequency by one
    ratio, r = max(T + S, 20) / S with S = max(f0, 20), clamped to 0.25 ... 4,
    so that the system key f0 lands where a shift of T hertz would put it.

    The spectral work is Rubber Band's finer (R3) engine in real-time mode.
    Its output per call varies and its own lag depends on the ratio (and
    drifts a little with the history of ratio changes), so a tonvek::RetimedOutputFifo
    sits behind it: primed in reset() so that it never runs dry at any ratio
    and block size, and re-timed whenever the ratio changes, so that the
    total lag stays at one constant latency, the one the pipeline reports.

    After reset() the stretcher starts with its preferred start pad and a
    10 ms fade-in of the new passage, so a passage neither loses its first
    half window nor starts with a step.

    Until it is prepared the engine passes audio through unchanged and
    reports no latency. Allocates only in prepare(); blocks longer than the
    prepared size are processed in pieces of that size.
*/
class PitchHqShifter
{
public:
    PitchHqShifter();
    ~PitchHqShifter();

    /** Configures the engine for a sample rate, block size and channel count. */
    void prepare (double sampleRate, int blockSize, int numChannels);

    /** Turns exactly m input samples into m output samples, in place. */
    void process (float* const* channels, int numChannels, int numSamples, float shiftHz, float systemKeyHz);

    /** Clears the engine's history; used when the pipeline switches to it. */
    void reset();

    int getLatency() const noexcept { return latency; }
    float getRatio() const noexcept { return ratio; }
    bool isPrepared() const noexcept { return prepared; }

    /** Samples the FIFO had to fill with silence since the last reset (0 in
        correct operation). */
    long long getUnderrunCount() const noexcept { return fifo.getUnderrunCount(); }

    /** The pitch ratio for a shift of shiftHz around a system key at systemKeyHz. */
    static float computeRatio (float shiftHz, float systemKeyHz) noexcept;

private:
    void updateRatio (float shiftHz, float systemKeyHz) noexcept;
    void applyRatio() noexcept;
    void drainStretcher() noexcept;
    void applyOnsetRamp (float* const* channels, int numChannels, int offset, int numSamples) noexcept;
    void warmUp();
    int measureLagAtUnity();
    void applyScaleForPrepare (double scale);

    /** How much later material comes out of the stretcher's output stream
        than it went into its input stream, at the applied scale. */
    int stretcherLag() const noexcept;

    /** FIFO delay that, added to the stretcher's lag at the applied scale,
        makes the constant latency. */
    int fifoDelayForAppliedScale() const noexcept;

    /** The pitch scale closest to r that the stretcher can take without
        growing its resampler tables. */
    double representableScale (double r) const noexcept;

    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;
    tonvek::RetimedOutputFifo fifo;

    std::vector<float> silence;
    std::vector<float> onsetRamp;
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
    std::vector<float*> writePointers;

    double sampleRate = 44100.0;
    float ratio = 1.0f;
    double appliedScale = 1.0;
    int numStretchChannels = 2;
    int capacity = 512;
    int latency = 0;
    int fractionLimit = 66152;
    int resamplerLagAtUnity = 0;
    int samplesSinceReset = 0;
    bool prepared = false;
};
