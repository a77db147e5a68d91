#pragma once

#include <array>
#include <complex>
#include <vector>

/** The Bode frequency shifter written the plain way: one sample, one channel
    and one pole at a time, every value where the algorithm names it. The
    vectorised BodeFrequencyShifter must produce the same output.

    Per sample: R += (T - R) a_R; the high-pass cutoff C follows |R| below
    -5 Hz (else 5 Hz) with its own one-pole, and the two RBJ sections are
    recomputed when C has moved more than 0.25 Hz; then per channel
    h = highPass(x), s_k = c_k h + q_k s_k, re = d h + sum Re s_k,
    im = sum Im s_k, y = re cos(phi) - im sin(phi); phi += 2 pi R / fs,
    wrapped to 0 ... 2 pi after each block.
*/
class ScalarBodeReference
{
public:
    void prepare (double sampleRate, int numChannels);
    void setTargetShift (float hz) { targetShift = hz; }
    void process (float* const* channels, int numChannels, int numSamples);
    void reset();

    double getPhase() const { return phase; }
    double getSmoothedShift() const { return smoothedShift; }
    double getSmoothedCutoff() const { return smoothedCutoff; }

private:
    static constexpr int numPoles = 12;

    struct Biquads
    {
        float u1 = 0.0f, u2 = 0.0f, w1 = 0.0f, w2 = 0.0f;
    };

    void rebuildNetwork (int count);
    void computeHighPass (double cutoffHz);
    void clearStates();

    std::array<std::complex<float>, numPoles> coefficients {};
    std::array<std::complex<float>, numPoles> poles {};
    float directGain = 0.0f;
    std::vector<std::array<std::complex<float>, numPoles>> states;
    std::vector<Biquads> highPassStates;
    int channelCount = 0;

    double sampleRate = 44100.0;
    double shiftSmoothing = 0.01;
    double cutoffSmoothing = 0.005;
    double phase = 0.0;
    double smoothedShift = 0.0;
    double smoothedCutoff = 5.0;
    double lastCutoff = -1.0;
    float targetShift = 0.0f;
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};
