#include "processing/BodeFrequencyShifter.h"

#include "processing/ShiftMath.h"

#include <cmath>
#include <complex>

namespace
{
    constexpr int numPoles = 12;

    /** Prototype of the analytic-signal network: residues r_k and poles p_k of
        a 12-pole complex IIR whose real and imaginary outputs stay 90 degrees
        apart over the audio band (for b = 20000 / fs). */
    constexpr float kResidues[numPoles][2] = {
        { -0.00022435209f, 0.0054349904f }, { 0.010750056f, -0.017389068f },  { -0.045679588f, 0.022916693f },
        { 0.112825006f, 0.0027841367f },    { -0.20806758f, -0.10462896f },   { 0.28717837f, 0.3361924f },
        { -0.2546753f, -0.6830339f },       { 0.048108183f, 0.95406157f },    { 0.22786136f, -0.89127356f },
        { -0.36541185f, 0.5250883f },       { 0.28072906f, -0.1551312f },     { -0.09350618f, 0.0051224586f },
    };

    constexpr float kPoles[numPoles][2] = {
        { -0.0049533597f, 0.009257988f }, { -0.01785949f, 0.027349373f }, { -0.04137144f, 0.07447569f },
        { -0.088214844f, 0.17834967f },   { -0.17922966f, 0.3960134f },   { -0.3382618f, 0.82922953f },
        { -0.5576887f, 1.6129854f },      { -0.7351577f, 2.799874f },     { -0.7190574f, 4.163962f },
        { -0.517871f, 5.2972484f },       { -0.28019747f, 5.995986f },    { -0.085275136f, 6.304849f },
    };

    constexpr float kDirectGain = 0.0010482288f;
    constexpr double twoPi = 6.283185307179586476925286766559;
} // namespace

/** Coefficients c_k, poles q_k, direct gain d and per-channel states s_k. */
struct BodeFrequencyShifter::HilbertNetwork
{
    std::complex<float> coefficients[numPoles];
    std::complex<float> poles[numPoles];
    float directGain = 0.0f;
    std::vector<std::complex<float>> states; ///< numPoles per channel
};

BodeFrequencyShifter::BodeFrequencyShifter() = default;
BodeFrequencyShifter::~BodeFrequencyShifter() = default;

void BodeFrequencyShifter::prepare (double newSampleRate, int numChannels)
{
    sampleRate = std::max (newSampleRate, 1.0);
    shiftSmoothing = TonvekShiftMath::onePoleCoefficient (0.02, sampleRate);
    cutoffSmoothing = TonvekShiftMath::onePoleCoefficient (0.045, sampleRate);
    latency = std::max (1, static_cast<int> (TonvekShiftMath::roundHalfEven (sampleRate / 1260.0)));

    rebuildHilbert (numChannels);
    reset();
}

void BodeFrequencyShifter::rebuildHilbert (int count)
{
    count = std::max (count, 1);

    auto next = std::make_unique<HilbertNetwork>();
    const auto b = std::min (static_cast<float> (20000.0 / sampleRate), 0.46f);

    for (int k = 0; k < numPoles; ++k)
    {
        next->coefficients[k] = { 2.0f * b * kResidues[k][0], 2.0f * b * kResidues[k][1] };
        const auto re = b * kPoles[k][0];
        const auto im = b * kPoles[k][1];
        next->poles[k] = im == 0.0f ? std::complex<float> (std::exp (re), 0.0f)
                                    : std::exp (re) * std::complex<float> (std::cos (im), std::sin (im));
    }

    next->directGain = kDirectGain * b;
    next->states.assign (static_cast<size_t> (count * numPoles), {});
    network = std::move (next);

    if (count != channelCount || static_cast<int> (highPassStates.size()) != count)
        highPassStates.assign (static_cast<size_t> (count), {});

    channelCount = count;
}

void BodeFrequencyShifter::setHighPassCutoff (double hz) noexcept
{
    // RBJ high-pass, Q = 1/sqrt 2, normalised to a0 = 1.
    const auto f = hz < 5.0 ? 5.0 : std::min (0.45 * sampleRate, hz);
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
        std::fill (network->states.begin(), network->states.end(), std::complex<float> {});

    std::fill (highPassStates.begin(), highPassStates.end(), BiquadState {});
}

void BodeFrequencyShifter::reset()
{
    resetStates();
    phase = 0.0;
    smoothedShift = targetShift;
    smoothedCutoff = 5.0;
    lastCutoff = 5.0;
    setHighPassCutoff (std::min (0.45 * sampleRate, 5.0));
}

void BodeFrequencyShifter::process (float* const* channels, int numChannels, int numSamples)
{
    if (numChannels < 1 || numSamples < 1)
        return;

    if (network == nullptr || numChannels != channelCount)
        rebuildHilbert (numChannels);

    auto& net = *network;
    const auto twoPiOverRate = twoPi / sampleRate;
    const auto maxCutoff = 0.45 * sampleRate;

    for (int j = 0; j < numSamples; ++j)
    {
        smoothedShift += (static_cast<double> (targetShift) - smoothedShift) * shiftSmoothing;

        // Partials below a downward shift would fold through 0 Hz: the
        // high-pass follows |shift| (with a 5 Hz floor as DC guard).
        const auto cutoffTarget = smoothedShift < -1.0 ? (smoothedShift > -5.0 ? 5.0 : std::min (maxCutoff, -smoothedShift)) : 5.0;
        smoothedCutoff += (cutoffTarget - smoothedCutoff) * cutoffSmoothing;

        if (std::abs (smoothedCutoff - lastCutoff) > 0.25)
        {
            lastCutoff = static_cast<float> (smoothedCutoff);
            setHighPassCutoff (smoothedCutoff);
        }

        const auto cosPhi = static_cast<float> (std::cos (phase));
        const auto sinPhi = static_cast<float> (std::sin (phase));
        const auto [b0, b1, b2, a1, a2] = highPass;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& hp = highPassStates[static_cast<size_t> (ch)];
            const auto x = channels[ch][j];

            const auto v = b0 * x + hp.u1;
            hp.u1 = b1 * x - a1 * v + hp.u2;
            hp.u2 = b2 * x - a2 * v;

            const auto h = b0 * v + hp.w1;
            hp.w1 = b1 * v - a1 * h + hp.w2;
            hp.w2 = b2 * v - a2 * h;

            auto* s = net.states.data() + ch * numPoles;
            float re = net.directGain * h, im = 0.0f;
            for (int k = 0; k < numPoles; ++k)
            {
                s[k] = net.coefficients[k] * h + net.poles[k] * s[k];
                re += s[k].real();
                im += s[k].imag();
            }

            channels[ch][j] = re * cosPhi - im * sinPhi;
        }

        phase += twoPiOverRate * smoothedShift;
    }

    phase = std::fmod (phase, twoPi);
    if (phase < 0.0)
        phase += twoPi;
}
