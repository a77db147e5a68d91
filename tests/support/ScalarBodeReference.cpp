/*
 * Reference Bode shifter that the vectorised one is checked against. prepare derives the smoothing
 * rates and the pole network from the sample rate. process runs each sample through a shift
 * smoother and a cutoff smoother, then two cascaded high-pass biquads, a twelve-pole complex
 * network and a rotation by the running phase. process rebuilds the network whenever the channel
 * count changes, and reset clears filter state and snaps the smoothed shift to the target.
 */
#include "support/ScalarBodeReference.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

/** Residue r_k and pole p_k of the network prototype, per row k. */
struct PrototypePole
{
    float residueRe, residueIm, poleRe, poleIm;
};

constexpr PrototypePole kPrototype[12] = {
    { -0.00022435209f, 0.0054349904f, -0.0049533597f, 0.009257988f },
    { 0.010750056f, -0.017389068f, -0.01785949f, 0.027349373f },
    { -0.045679588f, 0.022916693f, -0.04137144f, 0.07447569f },
    { 0.112825006f, 0.0027841367f, -0.088214844f, 0.17834967f },
    { -0.20806758f, -0.10462896f, -0.17922966f, 0.3960134f },
    { 0.28717837f, 0.3361924f, -0.3382618f, 0.82922953f },
    { -0.2546753f, -0.6830339f, -0.5576887f, 1.6129854f },
    { 0.048108183f, 0.95406157f, -0.7351577f, 2.799874f },
    { 0.22786136f, -0.89127356f, -0.7190574f, 4.163962f },
    { -0.36541185f, 0.5250883f, -0.517871f, 5.2972484f },
    { 0.28072906f, -0.1551312f, -0.28019747f, 5.995986f },
    { -0.09350618f, 0.0051224586f, -0.085275136f, 6.304849f },
};
} // namespace

void ScalarBodeReference::prepare (double newSampleRate, int numChannels)
{
    sampleRate = std::max (newSampleRate, 1.0);
    // One-pole coefficients with 20 ms and 45 ms time constants; at 48 kHz shiftSmoothing is 1 -
    // exp(-1/960), about 0.00104.
    shiftSmoothing = 1.0 - std::exp (-1.0 / (0.02 * sampleRate));
    cutoffSmoothing = 1.0 - std::exp (-1.0 / (0.045 * sampleRate));

    rebuildNetwork (numChannels);
    reset();
}

void ScalarBodeReference::rebuildNetwork (int count)
{
    count = std::max (count, 1);
    // The prototype is scaled by 20000 / sampleRate, capped at 0.46: about 0.417 at 48 kHz, 0.4535
    // at 44.1 kHz (uncapped), while 32 kHz (0.625) is capped.
    const float b = std::min (static_cast<float> (20000.0 / sampleRate), 0.46f);

    for (int k = 0; k < numPoles; ++k)
    {
        const auto& p = kPrototype[k];
        coefficients[k] = { 2.0f * b * p.residueRe, 2.0f * b * p.residueIm };

        const float re = b * p.poleRe;
        const float im = b * p.poleIm;
        if (im == 0.0f)
            poles[k] = { std::exp (re), 0.0f };
        else
            poles[k] = { std::exp (re) * std::cos (im), std::exp (re) * std::sin (im) };
    }

    directGain = 0.0010482288f * b;
    // Network states are always cleared, but the high-pass history survives a rebuild that keeps
    // the channel count.
    states.assign (count, {});

    if (count != channelCount)
        highPassStates.assign (count, {});

    channelCount = count;
}

void ScalarBodeReference::computeHighPass (double f)
{
    const float w = static_cast<float> (twoPi * f / sampleRate);
    // RBJ high-pass with Q = 1/sqrt(2), since alpha = sin(w) / (2Q); both biquads in process share
    // these coefficients, giving a fourth-order slope.
    const float alpha = std::sin (w) / std::sqrt (2.0f);
    const float a0 = 1.0f + alpha;

    b0 = (1.0f + std::cos (w)) / (2.0f * a0);
    b1 = -(1.0f + std::cos (w)) / a0;
    b2 = b0;
    a1 = -2.0f * std::cos (w) / a0;
    a2 = (1.0f - alpha) / a0;
}

void ScalarBodeReference::clearStates()
{
    for (auto& channel : states)
        channel.fill ({});
    std::fill (highPassStates.begin(), highPassStates.end(), Biquads {});
}

void ScalarBodeReference::reset()
{
    clearStates();
    phase = 0.0;
    smoothedShift = targetShift;
    smoothedCutoff = 5.0;
    lastCutoff = 5.0;
    // The min keeps the 5 Hz cutoff below 0.45 fs even at sample rates under about 11 Hz.
    computeHighPass (std::min (0.45 * sampleRate, 5.0));
}

void ScalarBodeReference::process (float* const* channels, int numChannels, int numSamples)
{
    if (numChannels < 1 || numSamples < 1)
        return;

    if (numChannels != channelCount)
        rebuildNetwork (numChannels);

    for (int j = 0; j < numSamples; ++j)
    {
        smoothedShift = smoothedShift + (targetShift - smoothedShift) * shiftSmoothing;

        double cutoffTarget = 5.0;
        // Cutoff target is 5 Hz unless the shift is below -5 Hz, then the shift's magnitude capped
        // at 0.45 fs; a shift of -120 Hz targets 120 Hz.
        if (smoothedShift < -1.0)
            cutoffTarget = smoothedShift > -5.0 ? 5.0 : std::min (0.45 * sampleRate, -smoothedShift);
        smoothedCutoff = smoothedCutoff + (cutoffTarget - smoothedCutoff) * cutoffSmoothing;

        // Coefficients are recomputed only after a move of more than 0.25 Hz; lastCutoff holds the
        // value they were last computed from.
        if (std::abs (smoothedCutoff - lastCutoff) > 0.25)
        {
            lastCutoff = static_cast<float> (smoothedCutoff);
            computeHighPass (smoothedCutoff < 5.0 ? 5.0 : std::min (0.45 * sampleRate, smoothedCutoff));
        }

        const float cosPhi = static_cast<float> (std::cos (phase));
        const float sinPhi = static_cast<float> (std::sin (phase));

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& f = highPassStates[ch];
            const float x = channels[ch][j];

            // Two transposed direct-form II biquads in series: u1 and u2 hold the first section's
            // state, w1 and w2 the second's.
            const float v = b0 * x + f.u1;
            f.u1 = b1 * x - a1 * v + f.u2;
            f.u2 = b2 * x - a2 * v;

            const float h = b0 * v + f.w1;
            f.w1 = b1 * v - a1 * h + f.w2;
            f.w2 = b2 * v - a2 * h;

            auto& s = states[ch];
            float re = directGain * h;
            float im = 0.0f;
            for (int k = 0; k < numPoles; ++k)
            {
                // s_k = c_k h + q_k s_k, the complex product written out.
                const auto c = coefficients[k], q = poles[k], old = s[k];
                s[k] = { c.real() * h + (q.real() * old.real() - q.imag() * old.imag()),
                         c.imag() * h + (q.real() * old.imag() + q.imag() * old.real()) };
                re += s[k].real();
                im += s[k].imag();
            }

            // Real part of the complex network output times e^(i phi), which moves its spectrum by
            // the smoothed shift.
            channels[ch][j] = re * cosPhi - im * sinPhi;
        }

        // The phase advances only after every channel has used it, so all channels in one sample
        // share one rotation.
        phase = phase + twoPi * smoothedShift / sampleRate;
    }

    // Wrapped once per block; fmod keeps the sign of its argument, so a downward shift needs the
    // extra 2 pi.
    phase = std::fmod (phase, twoPi);
    if (phase < 0.0)
        phase += twoPi;
}
