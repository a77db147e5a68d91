#include "processing/TempoEstimator.h"

#include <algorithm>
#include <cmath>

namespace tonvek
{

void TempoEstimator::reset() noexcept
{
    sampleCounter = 0;
    envelope = 0.0f;
    smoothedEnvelope = 0.0f;
    history.fill (0.0f);
    historyWriteIndex = 0;
    historyCount = 0;
}

void TempoEstimator::followEnvelope (const float* left, const float* right, int numSamples, double sampleRate) noexcept
{
    // ~105 Hz one-pole follower (2 pi * 105 = 659.7), run on every fourth sample.
    const auto a = std::clamp (1.0f - std::exp (-659.7345f / static_cast<float> (sampleRate)), 0.0005f, 0.45f);

    for (int i = 0; i < numSamples; i += 4)
    {
        const auto x = right != nullptr ? std::abs ((left[i] + right[i]) * 0.5f) : std::abs (left[i]);
        envelope += (x - envelope) * a;
        smoothedEnvelope = 0.97f * smoothedEnvelope + 0.03f * envelope;
    }

    // One NaN or infinite input sample would otherwise stick in both followers
    // and silence the estimate until the next prepareToPlay.
    if (! std::isfinite (envelope) || ! std::isfinite (smoothedEnvelope))
    {
        envelope = 0.0f;
        smoothedEnvelope = 0.0f;
    }
}

std::optional<double> TempoEstimator::process (const float* left, const float* right, int numSamples,
                                               double sampleRate, double currentBpm) noexcept
{
    if (left == nullptr || numSamples <= 0 || ! (sampleRate > 0.0))
        return std::nullopt;

    followEnvelope (left, right, numSamples, sampleRate);

    history[static_cast<size_t> (historyWriteIndex)] = smoothedEnvelope;
    historyWriteIndex = (historyWriteIndex + 1) % historySize;
    historyCount = std::min (historyCount + 1, historySize);
    sampleCounter += numSamples;

    if (historyCount < 160)
        return std::nullopt;

    const auto bpm = estimateBpm (numSamples / sampleRate);
    if (! bpm)
        return std::nullopt;

    return std::clamp (0.28 * currentBpm + 0.72 * *bpm, 72.0, 180.0);
}

std::optional<double> TempoEstimator::estimateBpm (double dt) const noexcept
{
    if (dt <= 0.0)
        return std::nullopt;

    const auto count = historyCount;
    const auto maxLag = std::min (static_cast<int> (std::floor (60.0 / (70.0 * dt))), count - 2);
    const auto shortest = static_cast<int> (std::ceil (60.0 / (186.0 * dt)));
    const auto minLag = shortest < 2 ? 2 : std::min (shortest, count - 3);

    if (maxLag < minLag + 2)
        return std::nullopt;

    // Oldest first, normalised to zero mean and unit variance.
    std::array<double, historySize> v {};
    const auto start = (historyWriteIndex - count + historySize) % historySize;
    double mean = 0.0;
    for (int i = 0; i < count; ++i)
    {
        v[static_cast<size_t> (i)] = static_cast<double> (history[static_cast<size_t> ((start + i) % historySize)]);
        mean += v[static_cast<size_t> (i)];
    }
    mean /= count;

    double variance = 0.0;
    for (int i = 0; i < count; ++i)
        variance += (v[static_cast<size_t> (i)] - mean) * (v[static_cast<size_t> (i)] - mean);
    variance /= (count < 3 ? 1 : count - 1);

    if (variance <= 1.0e-18)
        return std::nullopt; // a flat history, e.g. silence

    const auto sigma = std::sqrt (variance);
    for (int i = 0; i < count; ++i)
        v[static_cast<size_t> (i)] = (v[static_cast<size_t> (i)] - mean) / sigma;

    const auto r = [&] (int lag)
    {
        if (lag < 0 || lag > count - 1)
            return -1.0e30;
        double sum = 0.0;
        for (int i = 0; i < count - lag; ++i)
            sum += v[static_cast<size_t> (i)] * v[static_cast<size_t> (i + lag)];
        return sum / (count - lag);
    };

    // Every lag looked at below lies within [minLag, maxLag]: score each once.
    std::array<double, historySize> scores {};
    for (int lag = minLag; lag <= maxLag; ++lag)
        scores[static_cast<size_t> (lag)] = r (lag);
    const auto score = [&scores] (int lag) { return scores[static_cast<size_t> (lag)]; };

    auto best = minLag;
    auto bestScore = score (minLag);
    for (int lag = minLag + 1; lag <= maxLag; ++lag)
    {
        if (score (lag) > bestScore)
        {
            best = lag;
            bestScore = score (lag);
        }
    }

    const auto r0 = r (0);
    if (r0 > 1.0e-9 && bestScore / r0 < 0.12)
        return std::nullopt; // no clear beat

    // The history holds one envelope value per block, so a beat period that is
    // not a whole number of blocks splits its pulses between two neighbouring
    // lags while twice the period may line up almost exactly (2.5 Hz at 512
    // samples: 34.45 blocks, against 69). Take the shorter period when it
    // correlates at least half as well.
    {
        const auto half = best / 2;
        auto halfBest = -1;
        for (auto lag : { half, half + 1 })
            if (lag >= minLag && lag <= maxLag && (halfBest < 0 || score (lag) > score (halfBest)))
                halfBest = lag;

        if (halfBest > 0 && halfBest < best)
        {
            const auto halfScore = score (halfBest);
            if (halfScore >= 0.5 * bestScore)
            {
                best = halfBest;
                bestScore = halfScore;
            }
        }
    }

    auto lag = static_cast<double> (best);
    if (best > minLag && best < maxLag)
    {
        const auto below = score (best - 1);
        const auto above = score (best + 1);
        const auto d = below - 2.0 * bestScore + above;
        if (std::abs (d) > 1.0e-7)
            lag = best + 0.5 * (below - above) / d;
    }

    if (dt * lag <= 0.0)
        return std::nullopt;

    auto bpm = 60.0 / (dt * lag);
    while (bpm > 190.0)
        bpm *= 0.5;
    while (bpm < 65.0)
        bpm *= 2.0;

    return std::clamp (bpm, 70.0, 179.0);
}
} // namespace tonvek
