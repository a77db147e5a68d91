#pragma once

/** Pitch engine of Pitchshifters mode: multiplies every frequency by one
    ratio, r = max(T + S, 20) / S with S = max(f0, 20), clamped to 0.25 ... 4,
    so that the system key f0 lands where a shift of T hertz would put it.

    Until it is prepared the engine passes audio through unchanged and
    reports no latency.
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

    /** The pitch ratio for a shift of shiftHz around a system key at systemKeyHz. */
    static float computeRatio (float shiftHz, float systemKeyHz) noexcept;

private:
    void updateRatio (float shiftHz, float systemKeyHz) noexcept;

    float ratio = 1.0f;
    int latency = 0;
    bool prepared = false;
};
