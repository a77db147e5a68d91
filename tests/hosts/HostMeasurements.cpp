/*
 * Sample statistics and a delay estimate for host test output. accumulate folds samples into a
 * running SampleHealth, which inspect starts from zero for a set of channels. measureDelay
 * cross-correlates two signals through JUCE's FFT to find the lag at which they line up.
 */
#include "HostMeasurements.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>

namespace HostMeasurements
{
void accumulate (SampleHealth& health, const float* samples, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = samples[i];
        if (! std::isfinite (x))
        {
            ++health.nonFinite;
            // Non-finite samples are counted but kept out of both the subnormal count and the
            // peak.
            continue;
        }
        if (std::fpclassify (x) == FP_SUBNORMAL)
            ++health.subnormal;
        health.peak = std::max (health.peak, std::abs (x));
    }
}

SampleHealth inspect (const std::vector<std::vector<float>>& channels)
{
    SampleHealth health;
    for (const auto& c : channels)
        accumulate (health, c.data(), static_cast<int> (c.size()));
    return health;
}

std::vector<float> tail (const std::vector<float>& samples, int count)
{
    // A negative count yields no samples; a count above the size yields all of them.
    const auto n = std::min (samples.size(), static_cast<size_t> (std::max (count, 0)));
    return { samples.end() - static_cast<std::ptrdiff_t> (n), samples.end() };
}

int measureDelay (const std::vector<float>& input, const std::vector<float>& output, int maxLag)
{
    const auto n = std::min (input.size(), output.size());
    if (n == 0 || maxLag < 0)
        return -1;

    // Zero-padded to at least twice the length, so no lag wraps onto another.
    int order = 1;
    // For example, n = 1000 and maxLag = 100 need 2100, so order becomes 12 and the size 4096.
    while ((size_t { 1 } << order) < 2 * n + static_cast<size_t> (maxLag))
        ++order;
    const auto size = size_t { 1 } << order;

    juce::dsp::FFT fft (order);
    std::vector<juce::dsp::Complex<float>> x (size), y (size), spectrumX (size), spectrumY (size), correlation (size);
    for (size_t i = 0; i < n; ++i)
    {
        x[i] = { input[i], 0.0f };
        y[i] = { output[i], 0.0f };
    }
    fft.perform (x.data(), spectrumX.data(), false);
    fft.perform (y.data(), spectrumY.data(), false);
    for (size_t i = 0; i < size; ++i)
        spectrumY[i] *= std::conj (spectrumX[i]);
    fft.perform (spectrumY.data(), correlation.data(), true);

    int best = 0;
    // Absolute real parts are compared, so an inverted output still peaks at its delay. On a tie
    // the smaller lag stays, and lag 0 is returned when no other lag beats it.
    for (int lag = 1; lag <= maxLag && static_cast<size_t> (lag) < size; ++lag)
        if (std::abs (correlation[static_cast<size_t> (lag)].real()) > std::abs (correlation[static_cast<size_t> (best)].real()))
            best = lag;
    return best;
}
} // namespace HostMeasurements
