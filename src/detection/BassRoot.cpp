// The bass-line half of the key detector: the lowest strong partial per frame,
// as observations for the stretch's bass histogram and weighed into a bass root.

#include "detection/KeyDetector.h"

#include "core/Index.h"

#include <algorithm>
#include <cmath>

namespace TonvekKeyDetect
{
namespace
{
    constexpr int kScaleMasks[4][12] = {
        { 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1 }, // maj
        { 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0 }, // nat
        { 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 0, 1 }, // har
        { 1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 1, 0 }, // dor
    };

    constexpr double kFourthRatio = 1.3348398; // 2^(5/12)

    using tonvek::toFloat;

    using tonvek::idx;

    constexpr double kLowestHz = kLowestNoteHz;
    constexpr double kLownessRange = 3.0; ///< the lowest note counts 1 + this times the top one

    /** Lower notes count more: 1 at the top of the bass range, 4 at A0. */
    struct LownessWeight
    {
        double upperHz;

        double operator() (double hz) const noexcept
        {
            const auto range = std::max (upperHz - kLowestHz, 1.0);
            const auto l = 1.0 - std::clamp ((hz - kLowestHz) / range, 0.0, 1.0);
            return kLownessRange * l * l + 1.0;
        }
    };

    int argMaxFirst (const std::array<double, 12>& values) noexcept
    {
        int best = 0;
        for (int i = 1; i < 12; ++i)
            if (values[idx (i)] > values[idx (best)])
                best = i;
        return best;
    }

    //==============================================================================
    // Stages of estimateBassRoot. Detector::Observation is private, so the
    // stages that read observations take their container as a template parameter.

    constexpr double kLowRegisterSpread = 0.35;     // share of the observed range that still counts as low
    constexpr double kBaseQuality = 0.85;           // candidate quality with no octave or raw-peak evidence
    constexpr double kOctaveQuality = 0.55;         // times the share of observations with their octave confirmed
    constexpr double kRawPeakQuality = 0.1;         // times the share of observations that are a plain loudest bin
    constexpr double kWeakShare = 0.4;              // below this share of the most frequent other class: rare
    constexpr double kNearEqualShare = 0.72;        // counts within this share of the largest are on a par
    constexpr double kWeakLimitDivisor = 6.0;       // rare means fewer than a sixth of the low observations,
    constexpr double kWeakLimitFloor = 4.0;         // unless that is under four,
    constexpr double kWeakLimitSmall = 3.0;         // when fewer than three is rare
    constexpr int kMaxSegments = 8;                 // time segments for long stretches
    constexpr int kFewSegments = 4;                 // time segments when there are few observations
    constexpr double kWeakScoreScale = 0.05;        // weak candidates keep a token score
    constexpr double kCandidateWeight = 3.2;        // candidate score against segment wins
    constexpr double kSegmentWinWeight = 1.35;      // weight of a stretch's lowest note
    constexpr double kSegmentAgreementBonus = 0.75; // extra when segments and candidates agree
    constexpr float kMidStart = 0.18f;              // the middle of the stretch, as a share of its length
    constexpr float kMidEnd = 0.82f;
    constexpr double kFitScoreSlope = 1.3; // how much scale fit scales a candidate's score
    constexpr double kFitScoreFloor = 0.45;
    constexpr double kConfidenceFitSlope = 0.55; // how much scale fit scales the confidence
    constexpr double kConfidenceFitFloor = 0.75;
    constexpr double kTrustedFit = 0.45;            // a root fitting at least this well brings its own mode
    constexpr double kMinConfidenceAgreeing = 0.16; // usable when the root is also the best candidate
    constexpr double kMinConfidenceOther = 0.22;    // usable otherwise
    constexpr double kLowShareWeight = 0.5;         // an unbalanced candidate's share: half of the low observations, half of all
    constexpr double kOutOfScaleWeight = 1.35;      // a note outside the scale counts against it more than one inside counts for it

    // Observations, frame by frame.
    constexpr double kObservationHopSeconds = 0.1; // a frame every 100 ms (at least a quarter frame apart)
    constexpr double kBassRmsFloor = 0.002;        // quieter frames (-54 dBFS RMS) hold no bass note
    constexpr int kMaxBassBin = 511;               // the harmonic product reads up to 3 x this, within the magnitudes
    constexpr double kPartialFloor = 0.03;         // a partial of its own peaks within -30 dB of the frame (window sidelobes: -31 dB)
    constexpr double kMissingTwelfth = 0.15;       // a missing twelfth counts as this share of the mean: two-partial basses still score
    constexpr double kHarmonicOverMean = 1.25;     // the harmonic product's bin stands this far over the band's mean
    constexpr double kRawPeakOverMean = 2.0;       // a plain loudest bin must be twice the mean
    constexpr int kOctaveCheckMaxBin = 1024;       // the octave is read while twice the bin lies inside the magnitudes
    constexpr double kOctaveOverMean = 1.15;       // an octave partial this far over the mean ...
    constexpr double kOctaveShare = 0.12;          // ... and this loud against its fundamental confirms it

    /** The low register: everything up to a fourth above the 10th-percentile
        frequency, or further when the observed range is wide. */
    template <typename Observations>
    double lowRegisterThreshold (const Observations& observations)
    {
        const auto numObs = static_cast<int> (observations.size());
        std::vector<float> sorted;
        sorted.reserve (observations.size());
        for (const auto& o : observations)
            sorted.push_back (o.hz);
        std::sort (sorted.begin(), sorted.end());

        const auto lowRef = static_cast<double> (sorted[idx (std::min (numObs - 1, numObs / 10))]);
        const auto highest = static_cast<double> (sorted.back());
        return std::max (lowRef + kLowRegisterSpread * (highest - lowRef), kFourthRatio * lowRef);
    }

    template <typename Observations>
    int lowestPitchClass (const Observations& observations)
    {
        const auto lowest = std::min_element (observations.begin(), observations.end(),
                                              [] (const auto& a, const auto& b) { return a.hz < b.hz; });
        return lowest->pitchClass;
    }

    struct PcStats
    {
        int count = 0, lowCount = 0, octaveConfirmedCount = 0, rawPeakCount = 0;
        double sumHz = 0.0, sumLowHz = 0.0, sumStrength = 0.0, sumLowStrength = 0.0;
    };

    template <typename Observations>
    std::array<PcStats, 12> gatherPitchClassStats (const Observations& observations, double threshold)
    {
        std::array<PcStats, 12> stats {};
        for (const auto& o : observations)
        {
            auto& s = stats[idx (o.pitchClass)];
            ++s.count;
            s.sumHz += static_cast<double> (o.hz);
            s.sumStrength += static_cast<double> (o.strength);
            s.octaveConfirmedCount += o.octaveConfirmed ? 1 : 0;
            s.rawPeakCount += o.fromRawPeak ? 1 : 0;
            if (static_cast<double> (o.hz) <= threshold)
            {
                ++s.lowCount;
                s.sumLowHz += static_cast<double> (o.hz);
                s.sumLowStrength += static_cast<double> (o.strength);
            }
        }
        return stats;
    }

    int totalLowCount (const std::array<PcStats, 12>& stats) noexcept
    {
        int total = 0;
        for (const auto& s : stats)
            total += s.lowCount;
        return total;
    }

    struct BassCandidate
    {
        int pitchClass = 0, lowCount = 0, count = 0;
        double meanHz = 0.0, meanStrength = 0.0, quality = 0.0, score = 0.0;
        bool weak = false;
    };

    struct CandidateTable
    {
        std::array<BassCandidate, 12> candidates {};
        int count = 0;
    };

    /** A candidate per pitch class heard in the low register, plus the lowest
        note's class even when it only sounds above it. */
    CandidateTable buildCandidates (const std::array<PcStats, 12>& stats, int lowestPc) noexcept
    {
        CandidateTable table;
        for (int pc = 0; pc < 12; ++pc)
        {
            const auto& s = stats[idx (pc)];
            BassCandidate c;
            c.pitchClass = pc;
            c.count = s.count;

            if (s.lowCount >= 1)
            {
                c.lowCount = s.lowCount;
                c.meanHz = s.sumLowHz / s.lowCount;
                c.meanStrength = s.sumLowStrength / s.lowCount;
            }
            else if (pc == lowestPc && s.count >= 1)
            {
                c.lowCount = s.count;
                c.meanHz = s.sumHz / s.count;
                c.meanStrength = s.sumStrength / s.count;
            }
            else
            {
                continue;
            }

            c.quality = kBaseQuality + kOctaveQuality * s.octaveConfirmedCount / s.count + kRawPeakQuality * s.rawPeakCount / s.count;
            table.candidates[idx (table.count++)] = c;
        }
        return table;
    }

    /** Rare pitch classes that are neither the lowest note nor the lowest on average are weak. */
    void markWeakCandidates (CandidateTable& table, double totalLow, int lowestPc) noexcept
    {
        int lowestMeanPc = -1;
        double lowestMean = 1.0e300;
        for (int i = 0; i < table.count; ++i)
            if (table.candidates[idx (i)].meanHz < lowestMean)
            {
                lowestMean = table.candidates[idx (i)].meanHz;
                lowestMeanPc = table.candidates[idx (i)].pitchClass;
            }

        int overallLargestLow = 0;
        for (int i = 0; i < table.count; ++i)
            overallLargestLow = std::max (overallLargestLow, table.candidates[idx (i)].lowCount);

        const auto weakLimit = totalLow / kWeakLimitDivisor >= kWeakLimitFloor ? totalLow / kWeakLimitDivisor : kWeakLimitSmall;
        for (int i = 0; i < table.count; ++i)
        {
            auto& c = table.candidates[idx (i)];
            int maxOther = 0;
            for (int j = 0; j < table.count; ++j)
                if (j != i)
                    maxOther = std::max (maxOther, table.candidates[idx (j)].lowCount);
            if (maxOther < 1)
                maxOther = overallLargestLow;

            c.weak = static_cast<double> (c.lowCount) / std::max (maxOther, 1) < kWeakShare
                     && c.lowCount < weakLimit
                     && c.pitchClass != lowestPc
                     && c.pitchClass != lowestMeanPc;
        }
    }

    /** Whether several strong candidates sound about equally often. */
    bool isBalanced (const CandidateTable& table) noexcept
    {
        int maxLow = 0, minLow = 0, numStrong = 0;
        for (int i = 0; i < table.count; ++i)
        {
            const auto& c = table.candidates[idx (i)];
            if (c.weak)
                continue;
            maxLow = numStrong == 0 ? c.lowCount : std::max (maxLow, c.lowCount);
            minLow = numStrong == 0 ? c.lowCount : std::min (minLow, c.lowCount);
            ++numStrong;
        }
        return minLow >= kNearEqualShare * maxLow && numStrong > 1 && maxLow > 0;
    }

    struct CandidateScores
    {
        std::array<double, 12> pcScore {};
        int bestCandidate = -1; // the strong candidate with the highest score, or -1
    };

    /** Lowness, frequency and strength give each candidate its score. */
    CandidateScores scoreCandidates (CandidateTable& table, const LownessWeight& w, bool balanced, double totalLow, int numObs) noexcept
    {
        CandidateScores result;
        double bestCandidateScore = 0.0;
        for (int i = 0; i < table.count; ++i)
        {
            auto& c = table.candidates[idx (i)];
            const auto wm = w (c.meanHz);
            if (c.weak)
                c.score = wm * c.lowCount * c.meanStrength * kWeakScoreScale;
            else if (balanced)
                c.score = (c.lowCount + 1) * wm * wm * c.meanStrength * c.quality;
            else
                c.score = (kLowShareWeight * c.lowCount / totalLow + kLowShareWeight * c.lowCount / numObs) * c.lowCount * wm * c.meanStrength * c.quality;

            result.pcScore[idx (c.pitchClass)] += kCandidateWeight * c.score;
            if (! c.weak && (result.bestCandidate < 0 || c.score > bestCandidateScore))
            {
                result.bestCandidate = c.pitchClass;
                bestCandidateScore = c.score;
            }
        }
        return result;
    }

    struct SegmentAward
    {
        int pitchClass = 0;
        double amount = 0.0;
    };

    struct SegmentAwards
    {
        std::array<SegmentAward, kMaxSegments> awards {};
        int count = 0; // in segment order
    };

    /** Time segments: the lowest note of each stretch wins it. */
    template <typename Observations>
    SegmentAwards winSegments (const Observations& observations, const LownessWeight& w, int numObs)
    {
        SegmentAwards result;
        const auto numSegments = numObs < kMaxSegments ? kFewSegments : std::min (numObs / 2, kMaxSegments);
        for (int s = 0; s < numSegments; ++s)
        {
            const auto from = static_cast<double> (s) / numSegments;
            const auto to = static_cast<double> (s + 1) / numSegments;

            double lowest = 1.0e300;
            bool any = false;
            for (const auto& o : observations)
            {
                const auto t = static_cast<double> (o.time);
                if (t >= from && t < to)
                {
                    lowest = std::min (lowest, static_cast<double> (o.hz));
                    any = true;
                }
            }
            if (! any)
                continue;

            std::array<int, 12> counts {};
            std::array<double, 12> sumHz {}, sumStrength {};
            for (const auto& o : observations)
            {
                const auto t = static_cast<double> (o.time);
                if (t >= from && t < to && static_cast<double> (o.hz) <= kFourthRatio * lowest)
                {
                    ++counts[idx (o.pitchClass)];
                    sumHz[idx (o.pitchClass)] += static_cast<double> (o.hz);
                    sumStrength[idx (o.pitchClass)] += static_cast<double> (o.strength);
                }
            }

            const auto c = *std::max_element (counts.begin(), counts.end());
            int winner = -1;
            double winnerValue = 0.0;
            for (int pc = 0; pc < 12; ++pc)
            {
                const auto n = counts[idx (pc)];
                if (n <= 0 || ! (c < 3 || 2 * n >= c))
                    continue;
                const auto wm = w (sumHz[idx (pc)] / n);
                const auto value = wm * (n >= kNearEqualShare * c ? wm : static_cast<double> (n)) * (sumStrength[idx (pc)] / n);
                if (winner < 0 || value > winnerValue)
                {
                    winner = pc;
                    winnerValue = value;
                }
            }

            if (winner >= 0)
                result.awards[idx (result.count++)] = { winner, w (sumHz[idx (winner)] / counts[idx (winner)]) * sumStrength[idx (winner)] * kSegmentWinWeight };
        }
        return result;
    }

    struct MidProfile
    {
        PitchWeights profile {};
        double total = 0.0;
    };

    /** What sounds in the middle of the stretch tells whether a root fits a scale. */
    template <typename Observations>
    MidProfile midStretchProfile (const Observations& observations, const LownessWeight& w)
    {
        MidProfile mid;
        for (const auto& o : observations)
        {
            if (o.time >= kMidStart && o.time <= kMidEnd)
            {
                const auto v = w (static_cast<double> (o.hz)) * static_cast<double> (o.strength);
                mid.profile[idx (o.pitchClass)] += v;
                mid.total += v;
            }
        }
        return mid;
    }

    /** The strong candidate with the highest score, else the highest score of all. */
    int chooseRoot (const CandidateTable& table, const std::array<double, 12>& pcScore) noexcept
    {
        int chosen = -1;
        for (int i = 0; i < table.count; ++i)
        {
            const auto& c = table.candidates[idx (i)];
            if (! c.weak && (chosen < 0 || pcScore[idx (c.pitchClass)] > pcScore[idx (chosen)]))
                chosen = c.pitchClass;
        }
        return chosen >= 0 ? chosen : argMaxFirst (pcScore);
    }
} // namespace

double tonicFit (const PitchWeights& weights, int tonic, Scale scale) noexcept
{
    double in = 0.0, out = 0.0;
    for (int i = 0; i < 12; ++i)
    {
        const auto degree = ((i - tonic) % 12 + 12) % 12;
        (kScaleMasks[static_cast<int> (scale)][degree] != 0 ? in : out) += weights[idx (i)];
    }

    if (in + out <= 1.0e-18)
        return 0.5;

    return in / (kOutOfScaleWeight * out + in + 1.0e-18);
}

double minorFamilyFit (const PitchWeights& weights, int tonic) noexcept
{
    return std::max ({ tonicFit (weights, tonic, Scale::nat),
                       tonicFit (weights, tonic, Scale::har),
                       tonicFit (weights, tonic, Scale::dor) });
}

//==============================================================================
void Detector::collectBassObservations (const float* samples, int count, double sampleRate, float upperHz)
{
    observations.clear();

    const auto binHz = sampleRate / fftSize;
    const auto frameLen = std::min (count, fftSize);
    const auto hop = std::max (static_cast<int> (roundHalfEven (kObservationHopSeconds * sampleRate)), frameLen / 4);
    const auto kLo = std::max (1, static_cast<int> (std::ceil (kLowestHz / binHz)));
    const auto kHi = std::min (static_cast<int> (std::floor (static_cast<double> (upperHz) / binHz)), kMaxBassBin);
    if (kLo >= kHi)
        return; // no bin of the bass range at this rate, so no observations

    const auto timeScale = static_cast<double> (std::max (1, count - frameLen));

    const auto mag = [this] (int k) { return static_cast<double> (fftBuffer[idx (k)]); };

    // The spectral peak that bin k belongs to, read between bins at the vertex of
    // a parabola through it and its neighbours (a bin is 10.8 Hz wide at 44.1 kHz,
    // more than a semitone below 190 Hz). Negative when k lies on the skirt of a
    // partial above the bass range or the peak is too faint to be a partial of
    // its own (window sidelobes sit 31 dB down, rounding noise far lower).
    const auto bassPartialBin = [&] (int k, double frameMax) {
        while (k > 1 && mag (k - 1) > mag (k))
            --k;
        while (k < numBins - 1 && mag (k + 1) > mag (k))
            ++k;

        if (k < kLo || k > kHi || mag (k) < kPartialFloor * frameMax)
            return -1.0;

        const auto a = mag (k - 1), b = mag (k), c = mag (k + 1);
        const auto d = a - 2.0 * b + c;
        return std::abs (d) > 1.0e-12 ? k + 0.5 * (a - c) / d : static_cast<double> (k);
    };

    for (int start = 0; start + frameLen <= count; start += hop)
    {
        if (isCancelled())
            return;

        if (! hannMagnitudes (fft, fftBuffer, samples + start, frameLen, kBassRmsFloor))
            continue;

        double mean = 0.0;
        for (int k = kLo; k <= kHi; ++k)
            mean += mag (k);
        mean /= (kHi - kLo + 1);

        // Harmonic product (fundamental x octave x twelfth) against the plain loudest bin.
        int harmonicBin = kLo, loudestBin = kLo;
        double product = -1.0, loudest = -1.0;
        for (int k = kLo; k <= kHi; ++k)
        {
            const auto p = mag (k) * mag (2 * k) * std::max (kMissingTwelfth * mean, mag (3 * k));
            if (p > product)
            {
                product = p;
                harmonicBin = k;
            }
            if (mag (k) > loudest)
            {
                loudest = mag (k);
                loudestBin = k;
            }
        }

        int bin = -1;
        bool fromRawPeak = false;
        if (harmonicBin > 0 && product > 1.0e-18 && mag (harmonicBin) >= kHarmonicOverMean * mean)
        {
            bin = harmonicBin;
        }
        else if (loudestBin >= 1 && loudest >= kRawPeakOverMean * mean)
        {
            bin = loudestBin;
            product = loudest * loudest;
            fromRawPeak = true;
        }

        if (bin < 0)
            continue;

        const auto frameMax = static_cast<double> (*std::max_element (fftBuffer.begin() + 1, fftBuffer.begin() + numBins + 1));
        const auto partialBin = bassPartialBin (bin, frameMax);
        if (partialBin < 0.0)
            continue;

        const auto octave = mag (2 * bin);
        const auto octaveConfirmed = ! fromRawPeak && bin <= kOctaveCheckMaxBin && octave >= kOctaveOverMean * mean && octave >= kOctaveShare * mag (bin);
        const auto hz = partialBin * binHz;

        Observation o;
        o.hz = toFloat (hz);
        o.strength = toFloat (product);
        o.time = toFloat (start / timeScale);
        o.pitchClass = pitchClassOfFrequency (hz);
        o.octaveConfirmed = octaveConfirmed;
        o.fromRawPeak = fromRawPeak;
        observations.push_back (o);
    }
}

Detector::BassEstimate Detector::estimateBassRoot (const float* samples, int count, double sampleRate)
{
    if (samples == nullptr || count < 1 || sampleRate < 1.0)
        return {};

    const auto upperHz = limits.limited ? std::max (kBassCeilingHz, limits.highHz) : kBassCeilingHz;
    const LownessWeight w { static_cast<double> (upperHz) };

    collectBassObservations (samples, count, sampleRate, upperHz);
    if (observations.empty() || isCancelled())
        return {};

    const auto numObs = static_cast<int> (observations.size());
    const auto lowestPc = lowestPitchClass (observations);
    const auto stats = gatherPitchClassStats (observations, lowRegisterThreshold (observations));
    const auto totalLow = static_cast<double> (std::max (1, totalLowCount (stats)));

    auto table = buildCandidates (stats, lowestPc);
    markWeakCandidates (table, totalLow, lowestPc);

    auto scores = scoreCandidates (table, w, isBalanced (table), totalLow, numObs);
    auto& pcScore = scores.pcScore;

    std::array<double, 12> segmentWins {};
    const auto segments = winSegments (observations, w, numObs);
    for (int i = 0; i < segments.count; ++i)
    {
        const auto& award = segments.awards[idx (i)];
        segmentWins[idx (award.pitchClass)] += award.amount;
        pcScore[idx (award.pitchClass)] += award.amount;
    }

    const auto bestCandidate = scores.bestCandidate;
    if (bestCandidate >= 0)
    {
        const auto mostWins = argMaxFirst (segmentWins);
        if (mostWins == bestCandidate && segmentWins[idx (mostWins)] > 0.0)
            pcScore[idx (bestCandidate)] += kSegmentAgreementBonus * segmentWins[idx (mostWins)];
    }

    const auto mid = midStretchProfile (observations, w);
    const auto fitOf = [&mid] (int pc) {
        if (mid.total <= 1.0e-18)
            return ScaleFit {}; // nothing in the middle to judge by: a neutral fit, major
        return scaleFitAgainstWeights (mid.profile, pc);
    };

    // Scale fit scales each strong candidate; the best-fitting one's mode is
    // the fallback when the chosen root fits poorly.
    bool rememberedMinor = false;
    double bestFit = -1.0;
    for (int i = 0; i < table.count; ++i)
    {
        const auto& c = table.candidates[idx (i)];
        if (c.weak)
            continue;
        const auto f = fitOf (c.pitchClass);
        pcScore[idx (c.pitchClass)] *= kFitScoreSlope * f.fit + kFitScoreFloor;
        if (f.fit > bestFit)
        {
            bestFit = f.fit;
            rememberedMinor = f.minor;
        }
    }

    double sum = 0.0;
    for (auto v : pcScore)
        sum += v;
    if (sum <= 1.0e-18)
        return {};

    const auto chosen = chooseRoot (table, pcScore);
    const auto rootFit = fitOf (chosen);
    const auto rootConfidence = std::clamp (pcScore[idx (chosen)] / sum * (kConfidenceFitSlope * rootFit.fit + kConfidenceFitFloor), 0.0, 1.0);

    BassEstimate bass;
    bass.root = chosen;
    bass.confidence = toFloat (rootConfidence);
    bass.minor = rootFit.fit >= kTrustedFit ? rootFit.minor : rememberedMinor;
    bass.usable = rootConfidence >= (chosen == bestCandidate ? kMinConfidenceAgreeing : kMinConfidenceOther);
    return bass;
}

} // namespace TonvekKeyDetect
