// The bass-line half of the key detector: the lowest strong partial per
// frame becomes a bass root, which is then reconciled with the profile result.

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

    /** Lower notes count more: 1 at the top of the bass range, 4 at 27.5 Hz. */
    struct LownessWeight
    {
        double upperHz;

        double operator() (double hz) const noexcept
        {
            const auto range = std::max (upperHz - 27.5, 1.0);
            const auto l = 1.0 - std::clamp ((hz - 27.5) / range, 0.0, 1.0);
            return 3.0 * l * l + 1.0;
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

    return in / (1.35 * out + in + 1.0e-18);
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
    // Each call replaces the previous frame list, so observations always describe only the latest
    // signal.
    observations.clear();

    // With fewer samples than fftSize, a single frame spans the whole signal; otherwise frames hop
    // by at least 0.1 s or a quarter frame, whichever is longer (4410 samples at 44.1 kHz).
    const auto binHz = sampleRate / fftSize;
    const auto frameLen = std::min (count, fftSize);
    const auto hop = std::max (static_cast<int> (roundHalfEven (0.1 * sampleRate)), frameLen / 4);
    // kLo is the first bin at or above 27.5 Hz and never bin 0; kHi is the last bin at or below
    // upperHz, capped at 511.
    const auto kLo = std::max (1, static_cast<int> (std::ceil (27.5 / binHz)));
    const auto kHi = std::min (static_cast<int> (std::floor (static_cast<double> (upperHz) / binHz)), 511);
    if (kLo >= kHi)
        return; // no bin of the bass range at this rate, so no observations

    // Divides frame starts so that o.time runs from 0 for the first frame to 1 for a frame ending
    // at the last sample; the floor of 1 covers a single frame, which gets time 0.
    const auto timeScale = static_cast<double> (std::max (1, count - frameLen));

    const auto mag = [this] (int k) { return static_cast<double> (fftBuffer[idx (k)]); };

    // The spectral peak that bin k belongs to, read between bins at the vertex of
    // a parabola through it and its neighbours (a bin is 10.8 Hz wide at 44.1 kHz,
    // more than a semitone below 190 Hz). Negative when k lies on the skirt of a
    // partial above the bass range or the peak is too faint to be a partial of
    // its own (window sidelobes sit 31 dB down, rounding noise far lower).
    const auto bassPartialBin = [&] (int k, double frameMax) {
        // Hill-climbs from k to the local maximum, first downward and then upward, so a bin on
        // either flank of a peak lands on that peak.
        while (k > 1 && mag (k - 1) > mag (k))
            --k;
        while (k < numBins - 1 && mag (k + 1) > mag (k))
            ++k;

        if (k < kLo || k > kHi || mag (k) < 0.03 * frameMax)
            return -1.0;

        const auto a = mag (k - 1), b = mag (k), c = mag (k + 1);
        const auto d = a - 2.0 * b + c;
        // d is the second difference, negative at a true peak; for a=1, b=3, c=2, d=-3 and the
        // vertex is k+0.167, leaning toward the larger neighbour. A flat top keeps k.
        return std::abs (d) > 1.0e-12 ? k + 0.5 * (a - c) / d : static_cast<double> (k);
    };

    for (int start = 0; start + frameLen <= count; start += hop)
    {
        // Cancellation keeps the frames gathered so far, but the caller checks isCancelled again
        // and discards them.
        if (isCancelled())
            return;

        if (! hannMagnitudes (fft, fftBuffer, samples + start, frameLen, 0.002))
            continue;

        double mean = 0.0;
        for (int k = kLo; k <= kHi; ++k)
            mean += mag (k);
        // The mean over the bass range is the reference that the acceptance tests below scale
        // against.
        mean /= (kHi - kLo + 1);

        // Harmonic product (fundamental x octave x twelfth) against the plain loudest bin.
        int harmonicBin = kLo, loudestBin = kLo;
        double product = -1.0, loudest = -1.0;
        for (int k = kLo; k <= kHi; ++k)
        {
            // The floor of 0.15 times the mean on the third factor keeps a missing twelfth from
            // zeroing the product of an otherwise strong fundamental and octave.
            const auto p = mag (k) * mag (2 * k) * std::max (0.15 * mean, mag (3 * k));
            // The strict comparison keeps the lowest bin when products tie, favouring the lower
            // reading.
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
        // The harmonic pick is preferred; a bare loudest bin must stand twice the mean, not 1.25
        // times, because nothing supports it.
        if (harmonicBin > 0 && product > 1.0e-18 && mag (harmonicBin) >= 1.25 * mean)
        {
            bin = harmonicBin;
        }
        else if (loudestBin >= 1 && loudest >= 2.0 * mean)
        {
            bin = loudestBin;
            // Squaring puts a raw peak's strength on the scale of two multiplied magnitudes,
            // roughly comparable with harmonic products.
            product = loudest * loudest;
            fromRawPeak = true;
        }

        if (bin < 0)
            continue;

        // The frame maximum excludes bin 0 and covers the full spectrum, so a loud partial above
        // the bass range can still make a bass peak too faint.
        const auto frameMax = static_cast<double> (*std::max_element (fftBuffer.begin() + 1, fftBuffer.begin() + numBins + 1));
        const auto partialBin = bassPartialBin (bin, frameMax);
        if (partialBin < 0.0)
            continue;

        const auto octave = mag (2 * bin);
        // An octave counts as confirming only for harmonic picks, and only when it rises above the
        // bass-range mean and reaches 12% of the fundamental.
        const auto octaveConfirmed = ! fromRawPeak && bin <= 1024 && octave >= 1.15 * mean && octave >= 0.12 * mag (bin);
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

bool Detector::estimateBassRoot (const float* samples, int count, double sampleRate, int& root, float& confidence, bool* minor)
{
    if (samples == nullptr || count < 1 || sampleRate < 1.0)
        return false;

    // The bass range reaches at least 250 Hz and extends only when active limits set a higher top.
    const auto upperHz = limits.limited ? std::max (250.0f, limits.highHz) : 250.0f;
    const LownessWeight w { static_cast<double> (upperHz) };

    collectBassObservations (samples, count, sampleRate, upperHz);
    if (observations.empty() || isCancelled())
        return false;

    const auto numObs = static_cast<int> (observations.size());

    // The low register: everything up to a fourth above the 10th-percentile
    // frequency, or further when the observed range is wide.
    std::vector<float> sorted;
    sorted.reserve (observations.size());
    for (const auto& o : observations)
        sorted.push_back (o.hz);
    std::sort (sorted.begin(), sorted.end());

    // For fewer than ten observations this is the lowest frequency; otherwise the value one tenth
    // of the way up. Example: lowRef 55 Hz, highest 220 Hz gives max(112.75, 73.4) = 112.75 Hz.
    const auto lowRef = static_cast<double> (sorted[idx (std::min (numObs - 1, numObs / 10))]);
    const auto highest = static_cast<double> (sorted.back());
    const auto threshold = std::max (lowRef + 0.35 * (highest - lowRef), kFourthRatio * lowRef);

    const auto lowestObs = std::min_element (observations.begin(), observations.end(),
                                             [] (const Observation& a, const Observation& b) { return a.hz < b.hz; });
    // std::min_element returns the first of equal frequencies, so ties go to the earliest frame.
    const auto lowestPc = lowestObs->pitchClass;

    struct PcStats
    {
        int count = 0, lowCount = 0, octaveConfirmedCount = 0, rawPeakCount = 0;
        double sumHz = 0.0, sumLowHz = 0.0, sumStrength = 0.0, sumLowStrength = 0.0;
    };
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

    int totalLowCount = 0;
    for (const auto& s : stats)
        totalLowCount += s.lowCount;
    // The floor of 1 only guards the divisions that use totalLow.
    const auto totalLow = static_cast<double> (std::max (1, totalLowCount));

    struct BassCandidate
    {
        int pitchClass = 0, lowCount = 0, count = 0;
        double meanHz = 0.0, meanStrength = 0.0, quality = 0.0, score = 0.0;
        bool weak = false;
    };
    std::array<BassCandidate, 12> candidates {};
    int numCandidates = 0;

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

        // Quality runs from 0.85 with no octave support up to 1.4 when every frame is
        // octave-confirmed; raw peaks add at most 0.1, so half confirmed and none raw gives 1.125.
        c.quality = 0.85 + 0.55 * s.octaveConfirmedCount / s.count + 0.1 * s.rawPeakCount / s.count;
        candidates[idx (numCandidates++)] = c;
    }

    // Rare pitch classes that are neither the lowest note nor the lowest on average are weak.
    int lowestMeanPc = -1;
    {
        double lowestMean = 1.0e300;
        for (int i = 0; i < numCandidates; ++i)
            if (candidates[idx (i)].meanHz < lowestMean)
            {
                lowestMean = candidates[idx (i)].meanHz;
                lowestMeanPc = candidates[idx (i)].pitchClass;
            }
    }

    int overallLargestLow = 0;
    for (int i = 0; i < numCandidates; ++i)
        overallLargestLow = std::max (overallLargestLow, candidates[idx (i)].lowCount);

    // The weak cutoff is totalLow/6 once that reaches 4, else 3; with 30 low observations it is 5.
    const auto weakLimit = totalLow / 6.0 >= 4.0 ? totalLow / 6.0 : 3.0;
    for (int i = 0; i < numCandidates; ++i)
    {
        auto& c = candidates[idx (i)];
        int maxOther = 0;
        for (int j = 0; j < numCandidates; ++j)
            if (j != i)
                maxOther = std::max (maxOther, candidates[idx (j)].lowCount);
        // A lone candidate has no rival, so it compares with its own count, gets ratio 1 and is
        // never weak.
        if (maxOther < 1)
            maxOther = overallLargestLow;

        // All four tests must hold: under 40% of the best rival, under the cutoff, and neither the
        // lowest note nor the lowest on average.
        c.weak = static_cast<double> (c.lowCount) / std::max (maxOther, 1) < 0.4
                 && c.lowCount < weakLimit
                 && c.pitchClass != lowestPc
                 && c.pitchClass != lowestMeanPc;
    }

    int maxLow = 0, minLow = 0, numStrong = 0;
    for (int i = 0; i < numCandidates; ++i)
    {
        const auto& c = candidates[idx (i)];
        if (c.weak)
            continue;
        maxLow = numStrong == 0 ? c.lowCount : std::max (maxLow, c.lowCount);
        minLow = numStrong == 0 ? c.lowCount : std::min (minLow, c.lowCount);
        ++numStrong;
    }
    // Balanced means every strong candidate has at least 72% of the largest low count and there
    // are at least two of them.
    const auto balanced = minLow >= 0.72 * maxLow && numStrong > 1 && maxLow > 0;

    std::array<double, 12> pcScore {};
    int bestCandidate = -1;
    double bestCandidateScore = 0.0;
    for (int i = 0; i < numCandidates; ++i)
    {
        auto& c = candidates[idx (i)];
        // Balanced scores use the lowness weight twice and the count linearly, so register
        // decides; otherwise the count enters roughly squared through its share, so the most
        // frequent root dominates.
        const auto wm = w (c.meanHz);
        if (c.weak)
            c.score = wm * c.lowCount * c.meanStrength * 0.05;
        else if (balanced)
            c.score = (c.lowCount + 1) * wm * wm * c.meanStrength * c.quality;
        else
            c.score = (0.5 * c.lowCount / totalLow + 0.5 * c.lowCount / numObs) * c.lowCount * wm * c.meanStrength * c.quality;

        pcScore[idx (c.pitchClass)] += 3.2 * c.score;
        // Only strong candidates can be bestCandidate; on equal scores the lower pitch class is
        // kept.
        if (! c.weak && (bestCandidate < 0 || c.score > bestCandidateScore))
        {
            bestCandidate = c.pitchClass;
            bestCandidateScore = c.score;
        }
    }

    // Time segments: the lowest note of each stretch wins it.
    std::array<double, 12> segmentWins {};
    // Fewer than eight observations give four segments; otherwise half the observation count, at
    // most eight, so ten observations give five.
    const auto numSegments = numObs < 8 ? 4 : std::min (numObs / 2, 8);
    for (int s = 0; s < numSegments; ++s)
    {
        const auto from = static_cast<double> (s) / numSegments;
        const auto to = static_cast<double> (s + 1) / numSegments;

        double lowest = 1.0e300;
        bool any = false;
        for (const auto& o : observations)
        {
            const auto t = static_cast<double> (o.time);
            // The half-open interval leaves an observation at time exactly 1 out of every segment.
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
            // Only notes within a fourth of the segment's lowest compete, so an upper voice in the
            // same stretch cannot win it.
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
            // Once the top count reaches 3, a pitch class needs at least half of it to compete;
            // below that every present class competes.
            if (n <= 0 || ! (c < 3 || 2 * n >= c))
                continue;
            const auto wm = w (sumHz[idx (pc)] / n);
            // Classes with at least 72% of the top count multiply by the lowness weight again,
            // others by their count, then by mean strength.
            const auto value = wm * (n >= 0.72 * c ? wm : static_cast<double> (n)) * (sumStrength[idx (pc)] / n);
            if (winner < 0 || value > winnerValue)
            {
                winner = pc;
                winnerValue = value;
            }
        }

        if (winner >= 0)
        {
            // The award is the winner's lowness weight times its summed strength in the segment,
            // added to both the tally and the running score.
            const auto x = w (sumHz[idx (winner)] / counts[idx (winner)]) * sumStrength[idx (winner)] * 1.35;
            segmentWins[idx (winner)] += x;
            pcScore[idx (winner)] += x;
        }
    }

    if (bestCandidate >= 0)
    {
        const auto mostWins = argMaxFirst (segmentWins);
        // The bonus applies only when the segment tally and the candidate scoring agree;
        // argMaxFirst resolves tally ties to the lower pitch class.
        if (mostWins == bestCandidate && segmentWins[idx (mostWins)] > 0.0)
            pcScore[idx (bestCandidate)] += 0.75 * segmentWins[idx (mostWins)];
    }

    // What sounds in the middle of the stretch tells whether a root fits a scale.
    PitchWeights midProfile {};
    double midTotal = 0.0;
    for (const auto& o : observations)
    {
        // Only the middle part of the time span, 0.18 to 0.82, feeds the scale profile, weighted
        // by lowness times strength.
        if (o.time >= 0.18f && o.time <= 0.82f)
        {
            const auto v = w (static_cast<double> (o.hz)) * static_cast<double> (o.strength);
            midProfile[idx (o.pitchClass)] += v;
            midTotal += v;
        }
    }

    const auto fitOf = [&] (int pc, bool& isMinor) {
        if (midTotal <= 1.0e-18)
        {
            isMinor = false;
            // With no weight in the middle span the fit is neutral 0.5 and the mode defaults to
            // major.
            return 0.5;
        }
        return scaleFitAgainstWeights (midProfile, pc, isMinor);
    };

    bool rememberedMinor = false;
    double bestFit = -1.0;
    for (int i = 0; i < numCandidates; ++i)
    {
        const auto& c = candidates[idx (i)];
        if (c.weak)
            continue;
        bool candidateMinor = false;
        const auto fit = fitOf (c.pitchClass, candidateMinor);
        // Each strong candidate's score is scaled by 1.3 times its fit plus 0.45; a fit of 0.5
        // multiplies it by 1.1.
        pcScore[idx (c.pitchClass)] *= 1.3 * fit + 0.45;
        if (fit > bestFit)
        {
            bestFit = fit;
            // Keeps the mode of the best-fitting strong candidate for use when the chosen root
            // fits poorly.
            rememberedMinor = candidateMinor;
        }
    }

    double sum = 0.0;
    for (auto v : pcScore)
        sum += v;
    if (sum <= 1.0e-18)
        return false;

    int chosen = -1;
    for (int i = 0; i < numCandidates; ++i)
    {
        const auto& c = candidates[idx (i)];
        if (! c.weak && (chosen < 0 || pcScore[idx (c.pitchClass)] > pcScore[idx (chosen)]))
            chosen = c.pitchClass;
    }
    if (chosen < 0)
        chosen = argMaxFirst (pcScore);

    bool rootMinor = false;
    const auto rootFit = fitOf (chosen, rootMinor);
    // Confidence is the root's share of all score times a fit factor; share 0.4 with fit 0.6 gives
    // 0.4 * 1.08 = 0.432, clamped to [0,1].
    const auto rootConfidence = std::clamp (pcScore[idx (chosen)] / sum * (0.55 * rootFit + 0.75), 0.0, 1.0);

    root = chosen;
    confidence = toFloat (rootConfidence);
    if (minor != nullptr)
        *minor = rootFit >= 0.45 ? rootMinor : rememberedMinor;

    // root, confidence and minor are written even when this returns false; a root other than
    // bestCandidate needs 0.22 rather than 0.16.
    return rootConfidence >= (chosen == bestCandidate ? 0.16 : 0.22);
}

//==============================================================================
Detector::FusedRoot Detector::resolveTonicFromPitchCollection (const PitchWeights& weights, int b, float bassConfidence, bool& minor) noexcept
{
    // minor is read here as the incoming mode and written again by whichever rule decides.
    const auto c = bassConfidence;
    const auto m = minor;

    std::array<double, 12> majFit {}, minFit {};
    for (int j = 0; j < 12; ++j)
    {
        majFit[idx (j)] = tonicFit (weights, j, Scale::maj);
        minFit[idx (j)] = minorFamilyFit (weights, j);
    }
    const auto bestMinor = argMaxFirst (minFit);
    const auto bestMajor = argMaxFirst (majFit);
    // The relative major lies three semitones up, so pitch class 9 maps to 0.
    const auto relMajor = [] (int pc) { return (pc + 3) % 12; };

    const auto accept = [&] (bool flag) {
        minor = flag;
        // Accepting the bass raises its confidence by 0.15, capped at 1.
        return FusedRoot { b, std::min (1.0f, c + 0.15f) };
    };

    // Rule A: the bass is a minor tonic that the collection supports about as
    // well as its relative major.
    if (c >= 0.1f && minFit[idx (b)] >= 0.4 && std::abs (minFit[idx (b)] - majFit[idx (relMajor (b))]) <= 0.12)
    {
        // Any one of these keeps the bass as a minor tonic: it is the best minor, its relative
        // major is the best major, or neither best beats it by more than 0.06.
        if (b == bestMinor || relMajor (b) == bestMajor
            || minFit[idx (bestMinor)] <= minFit[idx (b)] + 0.06
            || majFit[idx (bestMajor)] <= majFit[idx (relMajor (b))] + 0.06)
            return accept (true);
    }

    int profileTonic = -1;
    bool ruleFlag = false;

    // Rule B: the collection itself reads as a minor key.
    if (std::abs (minFit[idx (bestMinor)] - majFit[idx (relMajor (bestMinor))]) <= 0.1 && minFit[idx (bestMinor)] >= 0.42)
    {
        if (b == bestMinor)
            return accept (true);

        // A weak bass or a bass on the relative major hands the tonic to the collection's best
        // minor; any other bass falls through to Rule C.
        if (c < 0.12f || b == relMajor (bestMinor))
        {
            profileTonic = bestMinor;
            ruleFlag = true;
        }
    }

    // Rule C: a confident bass that fits nearly as well as the best scale stands.
    if (profileTonic < 0)
    {
        if (c >= 0.12f && std::max (majFit[idx (b)], minFit[idx (b)]) + 0.05 >= std::max (minFit[idx (bestMinor)], majFit[idx (bestMajor)]))
            return accept (minFit[idx (b)] >= majFit[idx (b)]);

        // Without a standing bass the better of the best minor and best major tonic is proposed,
        // ties going to minor.
        if (minFit[idx (bestMinor)] >= majFit[idx (bestMajor)])
        {
            profileTonic = bestMinor;
            ruleFlag = true;
        }
        else
        {
            profileTonic = bestMajor;
            ruleFlag = false;
        }
    }

    const auto t = profileTonic;
    if (t == b)
        return accept (ruleFlag);

    bool mb = false, mt = false;
    const auto fb = scaleFitAgainstWeights (weights, b, mb);
    const auto ft = scaleFitAgainstWeights (weights, t, mt);

    // A relative major and minor share one diatonic collection, so their fits
    // tie up to spectral leakage and the bass decides between them. The tonic
    // of the collection replaces the bass only when it fits clearly better
    // (a raised seventh, say), whether or not it is the bass's relative key.
    if (ft >= fb + 0.04)
    {
        minor = ruleFlag;
        // Switching to the collection's tonic keeps at least the bass confidence and rises to that
        // tonic's fit, capped at 1.
        return { t, std::min (1.0f, std::max (c, toFloat (ft))) };
    }

    // Reached only when the tonic fits less than 0.04 better, so the bass keeps its root and
    // confidence and its mode comes from its own scale fit.
    minor = ft <= fb + 0.06 ? mb : m;
    return { b, c };
}

Result Detector::fuseBassWithProfile (const Chroma& chroma, const Result& profile, int fusedRoot,
                                      float fusedConfidence, bool fusedMinor) const noexcept
{
    const auto F = fusedRoot;
    const auto cPrime = fusedConfidence;
    const auto mPrime = fusedMinor;

    // Major evidence is the correlation with profile 0; minor evidence is the best of profiles 1
    // to 3, each at offset 3*F.
    const auto majorCorrelation = correlate (chroma, 0, 3 * F);
    const auto minorCorrelation = std::max ({ correlate (chroma, 1, 3 * F), correlate (chroma, 2, 3 * F), correlate (chroma, 3, 3 * F) });
    const auto cf = toFloat (std::max (majorCorrelation, minorCorrelation));
    const auto correlationMinor = minorCorrelation >= majorCorrelation;

    Result fused;
    fused.root = F;
    // The bass mode is trusted only when the correlation is usable and the bass confidence reaches
    // 0.25; otherwise the correlation decides.
    fused.minor = (cf > 0.05f && cPrime >= 0.25f) ? mPrime : correlationMinor;
    fused.confidence = cf;
    // Margin is the major-minor gap relative to the winner: 0.6 against 0.45 gives 0.25.
    fused.margin = toFloat (std::abs (majorCorrelation - minorCorrelation) / std::max (static_cast<double> (cf), 1.0e-9));
    fused.valid = cf > 0.05f;

    Result result;
    // The three branches below decide which result carries the candidate list and confidence; the
    // root and mode are overwritten further down.
    if (F == profile.root)
    {
        result = profile;
        result.minor = cf > 0.05f ? fused.minor : mPrime;
        // Agreement adds up to 0.05 on top of the stronger of the two confidences.
        result.confidence = std::max (cf, profile.confidence) + 0.05f * cPrime;
    }
    else if (cf > 0.05f)
    {
        result = fused;
        pushAllCandidates (result, profile);
    }
    else
    {
        result = profile;
        result.root = F;
        result.minor = mPrime;
        result.confidence = std::max (cPrime, 0.12f);
        result.valid = true;
    }

    if (cf > 0.05f)
        pushCandidate (result, F, fused.minor, std::max (0.08f, cf * (0.35f * cPrime + 0.65f)));
    else
        pushCandidate (result, F, mPrime, std::max (0.08f, 0.45f * cPrime));
    pushCandidate (result, result.root, result.minor, std::max (0.06f, result.confidence));
    ensurePrimaryCandidate (result);

    // With a usable bass the fused root is the detected root.
    result.root = F;
    result.minor = mPrime;
    result.confidence = std::max (result.confidence, cPrime);
    result.valid = true;
    // Repeats the push with the final mode so the returned root and mode are among the candidates
    // before the primary is ensured again.
    pushCandidate (result, F, mPrime, std::max (cPrime, 0.14f));
    ensurePrimaryCandidate (result);
    return result;
}
} // namespace TonvekKeyDetect
