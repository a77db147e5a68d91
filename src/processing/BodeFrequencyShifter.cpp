#include "processing/BodeFrequencyShifter.h"

#include "core/ShiftMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace
{
/** Four floats in one vector register (SSE on x86-64). */
typedef float Float4 __attribute__ ((vector_size (16)));

constexpr int numPoles = 12;
constexpr int numGroups = numPoles / 4;

/** Samples whose shift, cutoff and oscillator are worked out ahead of the
    network, so that the network loop does nothing but filter. */
constexpr int chunkSize = 64;

/** Prototype of the analytic-signal network: residues r_k and poles p_k of
    a 12-pole complex IIR whose output keeps its real and imaginary parts
    90 degrees apart over the audio band once scaled by b = 20000 / fs. */
constexpr float kResidues[numPoles][2] = {
    { -0.00022435209f, 0.0054349904f },
    { 0.010750056f, -0.017389068f },
    { -0.045679588f, 0.022916693f },
    { 0.112825006f, 0.0027841367f },
    { -0.20806758f, -0.10462896f },
    { 0.28717837f, 0.3361924f },
    { -0.2546753f, -0.6830339f },
    { 0.048108183f, 0.95406157f },
    { 0.22786136f, -0.89127356f },
    { -0.36541185f, 0.5250883f },
    { 0.28072906f, -0.1551312f },
    { -0.09350618f, 0.0051224586f },
};

constexpr float kPoles[numPoles][2] = {
    { -0.0049533597f, 0.009257988f },
    { -0.01785949f, 0.027349373f },
    { -0.04137144f, 0.07447569f },
    { -0.088214844f, 0.17834967f },
    { -0.17922966f, 0.3960134f },
    { -0.3382618f, 0.82922953f },
    { -0.5576887f, 1.6129854f },
    { -0.7351577f, 2.799874f },
    { -0.7190574f, 4.163962f },
    { -0.517871f, 5.2972484f },
    { -0.28019747f, 5.995986f },
    { -0.085275136f, 6.304849f },
};

constexpr float kDirectGain = 0.0010482288f;

/** Above 20 kHz / 0.46 the top pole would pass Nyquist: the network then
    keeps its digital shape and covers 0.46 fs instead of 20 kHz. */
constexpr float kMaxScale = 0.46f;

constexpr double twoPi = juce::MathConstants<double>::twoPi;

inline Float4 broadcast (float x) noexcept
{
    return Float4 { x, x, x, x };
}

/** Lane 0: the sum of a's lanes, lane 1: the sum of b's lanes. */
inline Float4 horizontalSums (Float4 a, Float4 b) noexcept
{
    const Float4 pairs = Float4 { a[0], b[0], a[1], b[1] } + Float4 { a[2], b[2], a[3], b[3] };
    return pairs + Float4 { pairs[2], pairs[3], pairs[0], pairs[1] };
}

/** Two doubles in one vector register, and the matching 64-bit integers. */
typedef double Double2 __attribute__ ((vector_size (16)));
typedef long long Int2 __attribute__ ((vector_size (16)));

/** sin x and cos x of two phases at once, to double precision (error
    below 3e-16 for |x| up to 1e6): x = q pi/2 + r with |r| <= pi/4 by
    two-part Cody-Waite reduction, the fdlibm kernel polynomials on r,
    then the quadrant q mod 4 swaps and negates the pair. */
inline void sinCos (Double2 x, Double2& sinOut, Double2& cosOut) noexcept
{
    constexpr double roundingShifter = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
    constexpr double twoOverPi = 2.0 / juce::MathConstants<double>::pi;
    constexpr double halfPiHigh = 1.57079632673412561417e+00; // 33 bits: q * halfPiHigh is exact
    constexpr double halfPiLow = 6.07710050650619224932e-11;

    const Double2 shifted = x * twoOverPi + roundingShifter;
    const Double2 q = shifted - roundingShifter;
    const Double2 r = (x - q * halfPiHigh) - q * halfPiLow;
    const Double2 z = r * r;

    const Double2 sinR = r + r * z * (-1.66666666666666324348e-01 + z * (8.33333333332248946124e-03 + z * (-1.98412698298579493134e-04 + z * (2.75573137070700676789e-06 + z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)))));
    const Double2 cosR = 1.0 - 0.5 * z + z * z * (4.16666666666666019037e-02 + z * (-1.38888888888741095749e-03 + z * (2.48015872894767294178e-05 + z * (-2.75573143513906633035e-07 + z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));

    // The low bits of the shifted value are q mod 4: odd quadrants swap
    // sine and cosine, quadrants 2 and 3 negate the sine, 1 and 2 the cosine.
    // (Bit masks rather than compares: SSE2 has no 64-bit integer compare.)
    const auto quadrant = reinterpret_cast<Int2> (shifted);
    const Int2 odd = -(quadrant & 1);
    const auto sinBits = reinterpret_cast<Int2> (sinR);
    const auto cosBits = reinterpret_cast<Int2> (cosR);

    sinOut = reinterpret_cast<Double2> (((cosBits & odd) | (sinBits & ~odd)) ^ ((quadrant & 2) << 62));
    cosOut = reinterpret_cast<Double2> (((sinBits & odd) | (cosBits & ~odd)) ^ (((quadrant + 1) & 2) << 62));
}

/** cos and sin of phases[0 .. length) as floats, two at a time (an odd
    length writes one spare value past the end). */
inline void oscillatorFromPhases (const double* phases, int length, float* cosOut, float* sinOut) noexcept
{
    for (int j = 0; j < length; j += 2)
    {
        Double2 sinPhi, cosPhi;
        sinCos (Double2 { phases[j], phases[j + 1] }, sinPhi, cosPhi);
        cosOut[j] = static_cast<float> (cosPhi[0]);
        cosOut[j + 1] = static_cast<float> (cosPhi[1]);
        sinOut[j] = static_cast<float> (sinPhi[0]);
        sinOut[j + 1] = static_cast<float> (sinPhi[1]);
    }
}

/** cos and sin of phi0 + j step as floats for a fixed step: the first
    two exactly, the rest by turning that pair on by 2 step at a time.
    Over a chunk the rotation drifts by about 1e-14, far below what a
    float can show. (An odd length writes one spare value.) */
inline void oscillatorByRotation (double phi0, double step, int length, float* cosOut, float* sinOut) noexcept
{
    Double2 sinPhi, cosPhi, sinStep, cosStep;
    sinCos (Double2 { phi0, phi0 + step }, sinPhi, cosPhi);
    sinCos (Double2 { 2.0 * step, 2.0 * step }, sinStep, cosStep);

    for (int j = 0; j < length; j += 2)
    {
        cosOut[j] = static_cast<float> (cosPhi[0]);
        cosOut[j + 1] = static_cast<float> (cosPhi[1]);
        sinOut[j] = static_cast<float> (sinPhi[0]);
        sinOut[j + 1] = static_cast<float> (sinPhi[1]);

        const auto c = cosPhi * cosStep - sinPhi * sinStep;
        sinPhi = sinPhi * cosStep + cosPhi * sinStep;
        cosPhi = c;
    }
}
} // namespace

/** Coefficients c_k, poles q_k and direct gain d, and per channel the states
    s_k. Poles 0-3, 4-7 and 8-11 form three groups of four, real and imaginary
    parts apart, so that one vector operation updates four poles. */
struct BodeFrequencyShifter::HilbertNetwork
{
    /** One channel's 12 complex states: 12 real parts, then 12 imaginary parts. */
    struct ChannelState
    {
        Float4 re[numGroups] {};
        Float4 im[numGroups] {};
    };

    Float4 coeffRe[numGroups] {}, coeffIm[numGroups] {};
    Float4 poleRe[numGroups] {}, poleIm[numGroups] {};
    float directGain = 0.0f;
    std::vector<ChannelState> states;
};

/** What every channel of a chunk shares: the oscillator per sample, and the
    high-pass coefficients in runs where they stay the same. */
struct BodeFrequencyShifter::ControlChunk
{
    struct Segment
    {
        int start;
        std::array<float, 5> highPass;
    };

    int length = 0;
    int numSegments = 0;
    float cosPhi[chunkSize];
    float sinPhi[chunkSize];
    Segment segments[chunkSize];
};

BodeFrequencyShifter::BodeFrequencyShifter() = default;
BodeFrequencyShifter::~BodeFrequencyShifter() = default;

void BodeFrequencyShifter::prepare (double newSampleRate, int numChannels)
{
    sampleRate = std::max (newSampleRate, 1.0);
    shiftSmoothing = tonvek::ShiftMath::onePoleCoefficient (0.02, sampleRate);
    cutoffSmoothing = tonvek::ShiftMath::onePoleCoefficient (0.045, sampleRate);
    latency = std::max (1, static_cast<int> (tonvek::ShiftMath::roundHalfEven (sampleRate / 1260.0)));

    rebuildHilbert (numChannels);

    // A fresh start: high-pass memory from before a rate change is not kept either.
    reset();
}

void BodeFrequencyShifter::rebuildHilbert (int count)
{
    count = std::max (count, 1);

    auto next = std::make_unique<HilbertNetwork>();
    const auto b = std::min (static_cast<float> (20000.0 / sampleRate), kMaxScale);

    // c_k = 2 b r_k, q_k = exp (b p_k), d = 0.0010482288 b.
    for (int k = 0; k < numPoles; ++k)
    {
        const auto group = k / 4, lane = k % 4;
        const auto re = b * kPoles[k][0];
        const auto im = b * kPoles[k][1];
        const auto radius = std::exp (re);

        next->coeffRe[group][lane] = 2.0f * b * kResidues[k][0];
        next->coeffIm[group][lane] = 2.0f * b * kResidues[k][1];
        next->poleRe[group][lane] = im == 0.0f ? radius : radius * std::cos (im);
        next->poleIm[group][lane] = im == 0.0f ? 0.0f : radius * std::sin (im);
    }

    next->directGain = kDirectGain * b;
    next->states.resize (static_cast<std::size_t> (count));
    network = std::move (next);

    if (count != channelCount || static_cast<int> (highPassStates.size()) != count)
        highPassStates.assign (static_cast<std::size_t> (count), {});

    channelCount = count;
}

void BodeFrequencyShifter::setHighPassCutoff (double hz) noexcept
{
    // RBJ high-pass, Q = 1/sqrt 2, normalised to a0 = 1; 5 Hz at least (DC
    // guard), 0.45 fs at most.
    const auto f = std::min (0.45 * sampleRate, std::max (hz, 5.0));
    const auto w = static_cast<float> (twoPi * f / sampleRate);
    const auto cosW = std::cos (w);
    const auto alpha = std::sin (w) / std::sqrt (2.0f);
    const auto a0 = 1.0f + alpha;

    highPass[0] = (1.0f + cosW) / (2.0f * a0);
    highPass[1] = -(1.0f + cosW) / a0;
    highPass[2] = highPass[0];
    highPass[3] = -2.0f * cosW / a0;
    highPass[4] = (1.0f - alpha) / a0;
}

void BodeFrequencyShifter::resetStates() noexcept
{
    if (network != nullptr)
        std::fill (network->states.begin(), network->states.end(), HilbertNetwork::ChannelState {});

    std::fill (highPassStates.begin(), highPassStates.end(), BiquadState {});
}

void BodeFrequencyShifter::reset()
{
    resetStates();
    phase = 0.0;
    smoothedShift = targetShift;
    smoothedCutoff = 5.0;
    lastCutoff = 5.0;
    setHighPassCutoff (5.0);
}

void BodeFrequencyShifter::runControl (ControlChunk& chunk, int length) noexcept
{
    const auto radiansPerHz = twoPi / sampleRate;
    const auto maxCutoff = 0.45 * sampleRate;
    const auto target = static_cast<double> (targetShift);

    auto shift = smoothedShift;
    auto cutoff = smoothedCutoff;
    auto phi = phase;

    chunk.length = length;
    chunk.numSegments = 1;
    chunk.segments[0] = { 0, highPass };

    // Partials below a downward shift would fold through 0 Hz: from -5 Hz down
    // the high-pass follows |shift|; otherwise it stays a 5 Hz DC guard.
    const auto cutoffTargetFor = [maxCutoff] (double r) { return r <= -5.0 ? std::min (maxCutoff, -r) : 5.0; };

    // Once both one-poles have come to rest (a step no longer changes them)
    // and the coefficients are current, every sample of the chunk would take
    // the same values again: only the oscillator moves, by a fixed step.
    const auto atRest = shift + (target - shift) * shiftSmoothing == shift
                        && cutoff + (cutoffTargetFor (shift) - cutoff) * cutoffSmoothing == cutoff
                        && std::abs (cutoff - lastCutoff) <= 0.25;

    if (atRest)
    {
        const auto step = shift * radiansPerHz;
        oscillatorByRotation (phi, step, length, chunk.cosPhi, chunk.sinPhi);

        for (int j = 0; j < length; ++j)
            phi += step;
    }
    else
    {
        double phases[chunkSize + 1];

        for (int j = 0; j < length; ++j)
        {
            shift += (target - shift) * shiftSmoothing;
            cutoff += (cutoffTargetFor (shift) - cutoff) * cutoffSmoothing;

            if (std::abs (cutoff - lastCutoff) > 0.25)
            {
                lastCutoff = static_cast<float> (cutoff);
                setHighPassCutoff (cutoff);
                chunk.segments[j == 0 ? 0 : chunk.numSegments++] = { j, highPass };
            }

            phases[j] = phi;
            phi += shift * radiansPerHz;
        }

        phases[length] = phi;
        oscillatorFromPhases (phases, length, chunk.cosPhi, chunk.sinPhi);
    }

    // The phase is wrapped after each block; only a block of millions of
    // samples would carry it out of the range where sinCos is exact.
    if (std::abs (phi) > 1.0e5)
        phi = std::fmod (phi, twoPi);

    smoothedShift = shift;
    smoothedCutoff = cutoff;
    phase = phi;
}

template <std::size_t numGroupChannels>
void BodeFrequencyShifter::runNetwork (float* const* channels, int firstChannel, int offset, const ControlChunk& chunk) noexcept
{
    static_assert (numGroupChannels == 1 || numGroupChannels == 2, "channels go through in ones and twos");

    auto& net = *network;
    const auto d = net.directGain;

    // The high-pass states with one lane per channel; the network states per channel.
    float* io[numGroupChannels];
    Float4 u1 {}, u2 {}, w1 {}, w2 {};
    Float4 sRe[numGroupChannels][numGroups], sIm[numGroupChannels][numGroups];

    for (std::size_t c = 0; c < numGroupChannels; ++c)
    {
        const auto ch = static_cast<std::size_t> (firstChannel) + c;
        const auto& hp = highPassStates[ch];
        io[c] = channels[ch] + offset;
        u1[c] = hp.u1;
        u2[c] = hp.u2;
        w1[c] = hp.w1;
        w2[c] = hp.w2;

        for (int g = 0; g < numGroups; ++g)
        {
            sRe[c][g] = net.states[ch].re[g];
            sIm[c][g] = net.states[ch].im[g];
        }
    }

    for (int s = 0; s < chunk.numSegments; ++s)
    {
        const auto& segment = chunk.segments[s];
        const auto end = s + 1 < chunk.numSegments ? chunk.segments[s + 1].start : chunk.length;
        const auto b0 = broadcast (segment.highPass[0]);
        const auto b1 = broadcast (segment.highPass[1]);
        const auto b2 = broadcast (segment.highPass[2]);
        const auto a1 = broadcast (segment.highPass[3]);
        const auto a2 = broadcast (segment.highPass[4]);

        for (int j = segment.start; j < end; ++j)
        {
            const auto cosPhi = chunk.cosPhi[j];
            const auto sinPhi = chunk.sinPhi[j];

            Float4 x {};
            for (std::size_t c = 0; c < numGroupChannels; ++c)
                x[c] = io[c][j];

            // Two transposed direct form II sections.
            const auto v = b0 * x + u1;
            u1 = b1 * x - a1 * v + u2;
            u2 = b2 * x - a2 * v;
            const auto h = b0 * v + w1;
            w1 = b1 * v - a1 * h + w2;
            w2 = b2 * v - a2 * h;

            Float4 turned[2] {};
            for (std::size_t c = 0; c < numGroupChannels; ++c)
            {
                // s_k <- c_k h + q_k s_k, four poles at a time.
                const auto hc = h[c];
                for (int g = 0; g < numGroups; ++g)
                {
                    const auto re = sRe[c][g];
                    const auto im = sIm[c][g];
                    sRe[c][g] = net.coeffRe[g] * hc + (net.poleRe[g] * re - net.poleIm[g] * im);
                    sIm[c][g] = net.coeffIm[g] * hc + (net.poleRe[g] * im + net.poleIm[g] * re);
                }

                turned[c] = (sRe[c][0] + sRe[c][1] + sRe[c][2]) * cosPhi - (sIm[c][0] + sIm[c][1] + sIm[c][2]) * sinPhi;
            }

            // y = (d h + sum Re s_k) cos phi - (sum Im s_k) sin phi, a lane per channel.
            const auto y = d * h * cosPhi + horizontalSums (turned[0], turned[1]);
            for (std::size_t c = 0; c < numGroupChannels; ++c)
                io[c][j] = y[c];
        }
    }

    for (std::size_t c = 0; c < numGroupChannels; ++c)
    {
        const auto ch = static_cast<std::size_t> (firstChannel) + c;
        highPassStates[ch] = { u1[c], u2[c], w1[c], w2[c] };

        for (int g = 0; g < numGroups; ++g)
        {
            net.states[ch].re[g] = sRe[c][g];
            net.states[ch].im[g] = sIm[c][g];
        }
    }
}

void BodeFrequencyShifter::clearNonFiniteStates() noexcept
{
    // A NaN or infinity that reached the input would otherwise stay in the
    // recursive states and silence the channel until the next reset.
    for (std::size_t ch = 0; ch < highPassStates.size(); ++ch)
    {
        auto& hp = highPassStates[ch];
        auto& s = network->states[ch];
        auto finite = std::isfinite (hp.u1) && std::isfinite (hp.u2) && std::isfinite (hp.w1) && std::isfinite (hp.w2);

        for (int g = 0; g < numGroups; ++g)
            for (int lane = 0; lane < 4; ++lane)
                finite = finite && std::isfinite (s.re[g][lane]) && std::isfinite (s.im[g][lane]);

        if (! finite)
        {
            hp = {};
            s = {};
        }
    }
}

void BodeFrequencyShifter::process (float* const* channels, int numChannels, int numSamples)
{
    if (numChannels < 1 || numSamples < 1)
        return;

    if (network == nullptr || numChannels != channelCount)
        rebuildHilbert (numChannels);

    ControlChunk chunk;

    for (int offset = 0; offset < numSamples; offset += chunkSize)
    {
        runControl (chunk, std::min (chunkSize, numSamples - offset));

        int ch = 0;
        for (; ch + 2 <= numChannels; ch += 2)
            runNetwork<2> (channels, ch, offset, chunk);
        if (ch < numChannels)
            runNetwork<1> (channels, ch, offset, chunk);
    }

    phase = std::fmod (phase, twoPi);
    if (phase < 0.0)
        phase += twoPi;

    clearNonFiniteStates();
}
