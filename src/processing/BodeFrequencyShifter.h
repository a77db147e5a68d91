#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

/** Single-sideband ("Bode") frequency shifter: adds the same number of hertz
    to every partial.

    Each channel passes a steep high-pass (two RBJ sections, Q = 1/sqrt 2)
    whose cutoff follows the magnitude of a downward shift, then a 12-pole
    complex IIR Hilbert network that makes it analytic; the analytic pair is
    turned by a complex oscillator at the shift frequency:
        y = re * cos(phi) - im * sin(phi),   phi += 2 pi R / fs.

    The shift R follows the target with a 20 ms one-pole, the high-pass cutoff
    C follows |R| (for R below -5 Hz, else 5 Hz) with a 45 ms one-pole.

    Allocates only in prepare() and when the channel count changes. A NaN or
    infinity in the input spoils at most the block it arrives in: the states
    of that channel are cleared after the block.
*/
class BodeFrequencyShifter
{
public:
    BodeFrequencyShifter();
    ~BodeFrequencyShifter();

    /** Sets the sample rate, smoothing, latency and channel count, and clears
        every state; the smoothed shift starts at the current target. */
    void prepare (double sampleRate, int numChannels);

    /** Builds a new network for max(count, 1) channels with zeroed states;
        the high-pass states are cleared when the count changes. */
    void rebuildHilbert (int count);

    /** The effective shift in hertz; the pipeline sets it before each block.
        A value that is not finite is ignored (it would stay in the smoothing
        and the phase for good). */
    void setTargetShift (float hz) noexcept
    {
        if (std::isfinite (hz))
            targetShift = hz;
    }

    /** Shifts n channels of m samples in place. Rebuilds the network first
        when the channel count differs from the prepared one. */
    void process (float* const* channels, int numChannels, int numSamples);

    /** Clears every filter state and restarts the oscillator; used when the
        pipeline switches back to this engine. */
    void reset();

    int getLatency() const noexcept { return latency; }
    int getNumChannels() const noexcept { return channelCount; }

    double getPhase() const noexcept { return phase; }
    double getSmoothedShift() const noexcept { return smoothedShift; }
    double getSmoothedCutoff() const noexcept { return smoothedCutoff; }
    float getTargetShift() const noexcept { return targetShift; }

    /** The cutoff the high-pass coefficients were last computed for. */
    double getHighPassCutoff() const noexcept { return lastCutoff; }

private:
    struct HilbertNetwork;
    struct BiquadState
    {
        float u1 = 0.0f, u2 = 0.0f, w1 = 0.0f, w2 = 0.0f;
    };
    struct ControlChunk;

    void setHighPassCutoff (double hz) noexcept;
    void resetStates() noexcept;
    void clearNonFiniteStates() noexcept;
    void runControl (ControlChunk& chunk, int length) noexcept;

    template <std::size_t numGroupChannels>
    void runNetwork (float* const* channels, int firstChannel, int offset, const ControlChunk& chunk) noexcept;

    std::unique_ptr<HilbertNetwork> network;
    std::vector<BiquadState> highPassStates;
    int channelCount = 2;
    int latency = 35;
    double sampleRate = 44100.0;
    double phase = 0.0;
    double shiftSmoothing = 0.01;
    double cutoffSmoothing = 0.005;
    double smoothedShift = 0.0;
    double smoothedCutoff = 5.0;
    double lastCutoff = -1.0;
    float targetShift = 0.0f;
    std::array<float, 5> highPass { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f }; ///< b0, b1, b2, a1, a2
};
