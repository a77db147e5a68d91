#include "processing/TempoEstimator.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace tonvek
{
namespace
{
    constexpr double lowBandHz = 150.0;        ///< kick and bass below
    constexpr double midBandHz = 2500.0;       ///< snare body between, hats and clicks above
    constexpr double periodicityFloor = 0.2;   ///< below this normalised correlation there is no clear beat (a pad's swell reaches 0.14)
    constexpr double onsetToLevelFloor = 0.03; ///< a held tone rises far less than this per frame, relative to its level
    /** A beat puts most of its rise into a few frames (the hits): grooves put 0.5 ... 0.8 of
        the onset sum into their loudest tenth of frames, the swells, vibrato and sample loops
        of held strings, pads and voices 0.32 ... 0.45. */
    constexpr double beatOnsetShare = 0.475;
    constexpr int loudestFramesDivisor = 10;
    constexpr double halfBeatRatio = 0.47; ///< half periods of slow grooves correlate below 0.43 of the period, of fast ones above 0.5

    /** Weights of the correlation at one, two, three and four beat periods: the beat counts most,
        the bar confirms it. */
    constexpr double combWeights[] = { 1.0, 0.6, 0.4, 0.5 };

    /** Centre and width (in octaves) of the gentle preference for moderate tempi that settles
        the beat-or-half-beat ambiguity a groove always leaves. */
    constexpr double preferredBpm = 115.0;
    constexpr double preferenceOctaves = 1.2;

    constexpr double bpmStep = 0.25;   ///< the grid the candidate tempi are scored on
    constexpr double sameTempo = 0.06; ///< within 6 % a new measurement refines the published tempo
    constexpr double blendNew = 0.5;   ///< how far one refinement moves it

    float onePoleCoefficient (double cutoffHz, double sampleRate) noexcept
    {
        return static_cast<float> (1.0 - std::exp (-2.0 * 3.14159265358979 * cutoffHz / sampleRate));
    }
} // namespace

void TempoEstimator::reset() noexcept
{
    lowState = midState = 0.0f;
    bandEnergy.fill (0.0);
    previousAmplitude.fill (0.0);
    levels.fill (0.0);
    samplesInFrame = 0;
    onsets.fill (0.0f);
    writeIndex = 0;
    framesSeen = 0;
    framesSinceEstimate = 0;
    pendingBpm = 0.0;
    measured = false;
}

void TempoEstimator::setSampleRate (double sampleRate) noexcept
{
    rate = sampleRate;
    frameLength = std::max (1, static_cast<int> (std::lround (frameSeconds * sampleRate)));
    lowCoefficient = onePoleCoefficient (lowBandHz, sampleRate);
    midCoefficient = onePoleCoefficient (std::min (midBandHz, 0.4 * sampleRate), sampleRate);
    reset();
}

void TempoEstimator::endFrame() noexcept
{
    // Onset strength: the summed rise of the bands' amplitudes (a fall is no onset). Amplitude
    // rather than log energy keeps a soft off-beat smaller than the beat it falls between.
    double strength = 0.0, level = 0.0;
    for (size_t b = 0; b < bandEnergy.size(); ++b)
    {
        const auto amplitude = std::sqrt (bandEnergy[b] / frameLength);
        strength += std::max (0.0, amplitude - previousAmplitude[b]);
        level += amplitude;
        previousAmplitude[b] = amplitude;
        bandEnergy[b] = 0.0;
    }
    samplesInFrame = 0;

    onsets[static_cast<size_t> (writeIndex)] = strength;
    levels[static_cast<size_t> (writeIndex)] = level;
    writeIndex = (writeIndex + 1) % historySize;
    framesSeen = std::min (framesSeen + 1, historySize);
    ++framesSinceEstimate;
}

std::optional<double> TempoEstimator::process (const float* left, const float* right, int numSamples,
                                               double sampleRate, double currentBpm) noexcept
{
    if (left == nullptr || numSamples <= 0 || ! (sampleRate > 0.0))
        return std::nullopt;
    if (sampleRate != rate)
        setSampleRate (sampleRate);

    // Frame by frame within the block: the filters and sums run in float on a tight loop,
    // and a non-finite input sample is caught once per frame rather than once per sample.
    for (int i = 0; i < numSamples;)
    {
        const auto run = std::min (numSamples - i, frameLength - samplesInFrame);
        auto low = lowState, mid = midState;
        float lowSum = 0.0f, midSum = 0.0f, highSum = 0.0f;
        for (int n = i; n < i + run; ++n)
        {
            const auto x = right != nullptr ? 0.5f * (left[n] + right[n]) : left[n];
            low += (x - low) * lowCoefficient;
            mid += (x - mid) * midCoefficient;
            const auto m = mid - low, h = x - mid;
            lowSum += low * low;
            midSum += m * m;
            highSum += h * h;
        }
        if (std::isfinite (lowSum + midSum + highSum) && std::isfinite (low) && std::isfinite (mid))
        {
            lowState = low;
            midState = mid;
            bandEnergy[0] += static_cast<double> (lowSum);
            bandEnergy[1] += static_cast<double> (midSum);
            bandEnergy[2] += static_cast<double> (highSum);
        }
        else
        {
            lowState = midState = 0.0f;
        }
        samplesInFrame += run;
        i += run;
        if (samplesInFrame >= frameLength)
            endFrame();
    }

    if (framesSeen < framesBeforeFirstEstimate || framesSinceEstimate < estimateEveryFrames)
        return std::nullopt;
    framesSinceEstimate = 0;

    if (const auto bpm = estimateBpm())
        return publish (*bpm, currentBpm);
    return std::nullopt;
}

std::optional<double> TempoEstimator::estimateBpm() noexcept
{
    const auto count = framesSeen;
    double mean = 0.0, level = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const auto slot = static_cast<size_t> ((writeIndex - count + i + historySize) % historySize);
        ordered[static_cast<size_t> (i)] = onsets[slot];
        mean += onsets[slot];
        level += levels[slot];
    }
    if (! (mean > onsetToLevelFloor * level))
        return std::nullopt;
    mean /= count;

    // A held tone rises a little in every frame (vibrato, a pad's swell, a sample's loop),
    // often periodically enough to pass for a slow groove; a beat rises in its hits.
    if (loudestOnsetShare (count) < beatOnsetShare)
        return std::nullopt;

    // Autocorrelation of the mean-free onset strengths, each lag averaged over its overlap.
    // Four running sums let the products overlap instead of waiting on one another (this
    // loop is most of the estimator's cost).
    for (int i = 0; i < count; ++i)
        ordered[static_cast<size_t> (i)] -= mean;
    const auto lags = std::min (maxLag, count - 2);
    for (int lag = 0; lag <= lags; ++lag)
    {
        const auto* a = ordered.data();
        const auto* b = ordered.data() + lag;
        const auto n = count - lag;
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            s0 += a[i] * b[i];
            s1 += a[i + 1] * b[i + 1];
            s2 += a[i + 2] * b[i + 2];
            s3 += a[i + 3] * b[i + 3];
        }
        for (; i < n; ++i)
            s0 += a[i] * b[i];
        correlation[static_cast<size_t> (lag)] = ((s0 + s1) + (s2 + s3)) / n;
    }
    const auto energy = correlation[0];
    if (! (energy > 1.0e-12))
        return std::nullopt;

    const auto at = [&] (double lag) {
        const auto k = static_cast<int> (lag);
        if (k + 1 > lags)
            return 0.0;
        const auto f = lag - k;
        return ((1.0 - f) * correlation[static_cast<size_t> (k)] + f * correlation[static_cast<size_t> (k + 1)]) / energy;
    };

    const auto framesPerMinute = 60.0 / frameSeconds;
    double bestScore = -1.0e30, bestBpm = 0.0;
    for (auto bpm = minBpm; bpm <= maxBpm + 1.0e-9; bpm += bpmStep)
    {
        const auto period = framesPerMinute / bpm;
        double score = 0.0;
        for (int k = 1; k <= 4; ++k)
            score += combWeights[k - 1] * at (k * period);
        const auto octaves = std::log2 (bpm / preferredBpm) / preferenceOctaves;
        score *= std::exp (-0.5 * octaves * octaves);
        if (score > bestScore)
        {
            bestScore = score;
            bestBpm = bpm;
        }
    }

    if (at (framesPerMinute / bestBpm) < periodicityFloor && at (2.0 * framesPerMinute / bestBpm) < periodicityFloor)
        return std::nullopt;

    // The comb cannot tell a fast groove from its half tempo (both see every beat); the
    // half period can: off-beats are softer than beats, the beats of a fast groove are not.
    if (2.0 * bestBpm <= maxBpm)
    {
        const auto slow = framesPerMinute / bestBpm;
        if (at (slow) > periodicityFloor && at (0.5 * slow) >= halfBeatRatio * at (slow))
            bestBpm *= 2.0;
    }
    const auto period = framesPerMinute / bestBpm;

    // Parabolic refinement of the beat period on the correlation itself.
    const auto k = static_cast<int> (std::lround (period));
    if (k > 1 && k < lags)
    {
        const auto a = correlation[static_cast<size_t> (k - 1)], b = correlation[static_cast<size_t> (k)],
                   c = correlation[static_cast<size_t> (k + 1)];
        const auto d = a - 2.0 * b + c;
        if (b >= a && b >= c && std::abs (d) > 1.0e-12)
        {
            const auto refined = k + 0.5 * (a - c) / d;
            if (std::abs (refined - period) < 1.0)
                return std::clamp (framesPerMinute / refined, minBpm, maxBpm);
        }
    }
    return bestBpm;
}

double TempoEstimator::loudestOnsetShare (int count) noexcept
{
    std::copy (ordered.begin(), ordered.begin() + count, loudest.begin());
    const auto top = std::max (1, count / loudestFramesDivisor);
    std::nth_element (loudest.begin(), loudest.begin() + (top - 1), loudest.begin() + count, std::greater<>());
    double topSum = 0.0, sum = 0.0;
    for (int i = 0; i < count; ++i)
        (i < top ? topSum : sum) += loudest[static_cast<size_t> (i)];
    sum += topSum;
    return sum > 0.0 ? topSum / sum : 0.0;
}

std::optional<double> TempoEstimator::publish (double measuredBpm, double currentBpm) noexcept
{
    const auto near = [] (double a, double b) { return std::abs (a / b - 1.0) <= sameTempo; };

    // The first measurement replaces the start tempo (which nothing measured); later ones
    // refine it, and a jump elsewhere needs two measurements in a row to agree.
    if (! measured || ! (currentBpm > 0.0))
    {
        measured = true;
        pendingBpm = 0.0;
        return measuredBpm;
    }
    if (near (measuredBpm, currentBpm))
    {
        pendingBpm = 0.0;
        return std::clamp ((1.0 - blendNew) * currentBpm + blendNew * measuredBpm, minBpm, maxBpm);
    }
    if (pendingBpm > 0.0 && near (measuredBpm, pendingBpm))
    {
        pendingBpm = 0.0;
        return measuredBpm;
    }
    pendingBpm = measuredBpm;
    return std::nullopt;
}
} // namespace tonvek
