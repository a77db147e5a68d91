/*
 * Decimates analysis audio in place with a windowed-sinc low-pass evaluated only at the kept
 * positions. factorFor picks the factor from the rate. decimate rebuilds the taps only when the
 * factor differs from the last call and reuses the work buffer, so calls that alternate factors
 * rebuild each time.
 */
#include "detection/AnalysisDecimator.h"

#include "core/Index.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace tonvek
{
namespace
{
    constexpr double kLowestAnalysisRate = 44100.0;
    constexpr double kPassBand = 0.85; ///< of the new Nyquist frequency: 20.4 kHz at 48 kHz
    constexpr int kTapsPerFactor = 32; ///< the transition band narrows as the factor grows
} // namespace

int AnalysisDecimator::factorFor (double sampleRate) noexcept
{
    // The negated test also sends a NaN rate to 1; 88200 gives 2, 176400 gives 4.
    if (! (sampleRate >= 2.0 * kLowestAnalysisRate))
        return 1;
    return sampleRate >= 4.0 * kLowestAnalysisRate ? 4 : 2;
}

void AnalysisDecimator::decimate (std::vector<float>& samples, int factor)
{
    if (factor <= 1 || samples.empty())
        return;

    if (tapsFactor != factor)
    {
        // Blackman-windowed sinc: about 75 dB of stop band, enough that folded-down air
        // sits far below the partials the analysis reads.
        const auto length = kTapsPerFactor * factor + 1;
        // e.g. factor 2: 65 taps, centre 32, cutoff 0.425.
        const auto centre = 0.5 * (length - 1);
        const auto cutoff = kPassBand / factor; // of the input's Nyquist frequency
        taps.assign (idx (length), 0.0f);
        double sum = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const auto t = i - centre;
            // At t = 0 the sinc takes its limit, the cutoff.
            const auto sinc = t == 0.0 ? cutoff : std::sin (juce::MathConstants<double>::pi * cutoff * t) / (juce::MathConstants<double>::pi * t);
            const auto phase = 2.0 * juce::MathConstants<double>::pi * i / (length - 1);
            const auto window = 0.42 - 0.5 * std::cos (phase) + 0.08 * std::cos (2.0 * phase);
            taps[idx (i)] = static_cast<float> (sinc * window);
            sum += sinc * window;
        }
        // Normalising by the sum gives unity gain at DC.
        for (auto& tap : taps)
            tap = static_cast<float> (static_cast<double> (tap) / sum);
        tapsFactor = factor;
    }

    const auto count = static_cast<int> (samples.size());
    const auto length = static_cast<int> (taps.size());
    const auto half = length / 2;
    // One output per factor inputs, rounded up: 1001 samples at factor 2 give 501.
    filtered.resize (idx ((count + factor - 1) / factor));
    int out = 0;
    for (int centreIndex = 0; centreIndex < count; centreIndex += factor)
    {
        const auto first = centreIndex - half;
        double acc = 0.0;
        // Taps beyond either end of the block are skipped, as if the signal were zero there.
        for (int k = std::max (0, -first); k < length && first + k < count; ++k)
            acc += static_cast<double> (taps[idx (k)]) * static_cast<double> (samples[idx (first + k)]);
        filtered[idx (out++)] = static_cast<float> (acc);
    }
    samples.assign (filtered.begin(), filtered.begin() + out);
}
} // namespace tonvek
