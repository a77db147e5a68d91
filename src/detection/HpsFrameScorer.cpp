// One frame of the harmonic pitch tracker: the fundamental with the most
// harmonic support among the spectral peaks, with fifth and octave arbitration.

#include "detection/PitchDetector.h"

#include "core/Index.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kMaxPeaks = 16;
constexpr int kMaxTable = 48;

/** Fundamentals are searched up to C7 in every band: a note above a band's top must still
    be named by its own pitch class, not by whatever low rumble the band holds. */
constexpr double kFundamentalCeilingHz = 2100.0;

/** Harmonics used to refine the fundamental: the higher ones pin the frequency more
    finely, a bin's error divided by the harmonic number. */
constexpr int kRefineHarmonics = 8;

using tonvek::idx;

/** Within +-55 cents of one of the given whole ratios. */
bool nearRatio (double ratio, std::initializer_list<int> multiples) noexcept
{
    if (! (ratio > 0.0))
        return false;
    for (auto m : multiples)
        if (std::abs (1200.0 * std::log2 (ratio / m)) <= 55.0)
            return true;
    return false;
}

struct Peak
{
    int bin = 0;
    double magnitude = 0.0;
};

struct Entry
{
    double x = 0.0; ///< fractional bin of the fundamental
    double score = 0.0;
    int pitchClass = 0;
};
} // namespace

bool PitchDetector::scoreHpsFrame (const float* samples, int count, TonvekKeyDetect::DetectBand band,
                                   float& hz, int& pitchClass, float& score,
                                   int* altPitchClasses, float* altScores, int* altCount)
{
    const auto sampleRate = getSampleRate();
    if (samples == nullptr || count <= 0 || sampleRate < 1.0)
        return false;

    // Magnitudes of bins 0 ... 8192; a frame below the RMS floor scores nothing.
    if (! TonvekKeyDetect::hannMagnitudes (fft, fftBuffer, samples, std::min (count, fftSize), 0.003))
        return false;

    const auto mag = [this] (int k) { return static_cast<double> (fftBuffer[idx (k)]); };

    const auto limits = TonvekKeyDetect::bandLimits (band);
    const auto lowerEdge = static_cast<double> (limits.lowHz);
    const auto binHz = sampleRate / fftSize;
    const auto upper = kFundamentalCeilingHz;

    const auto kLo = std::max (1, static_cast<int> (std::ceil (27.5 / binHz)));
    const auto kHi = std::min ({ static_cast<int> (std::floor (5000.0 / binHz)), static_cast<int> (std::floor (upper / binHz)), numBins });
    if (kHi <= kLo)
        return false;

    double mean = 0.0, peakMag = 0.0;
    for (int k = kLo; k <= kHi; ++k)
    {
        mean += mag (k);
        peakMag = std::max (peakMag, mag (k));
    }
    mean /= (kHi - kLo + 1);
    if (peakMag < 1.0e-12 || kLo + 1 >= kHi)
        return false;

    // Peaks: a lower threshold below 100 Hz, where fundamentals are often weak,
    // and the low peaks are kept in preference when the list is full.
    std::array<Peak, kMaxPeaks> peaks {};
    int numPeaks = 0;
    for (int k = kLo + 1; k < kHi; ++k)
    {
        const auto m = mag (k);
        const auto low = k * binHz < 100.0;
        const auto threshold = low ? std::max (0.03 * peakMag, 1.02 * mean) : std::max (0.08 * peakMag, 1.35 * mean);
        if (m < threshold || m < mag (k - 1) || m < mag (k + 1))
            continue;

        if (numPeaks < kMaxPeaks)
        {
            peaks[idx (numPeaks++)] = { k, m };
            continue;
        }

        int victim = -1;
        if (low)
        {
            double smallest = 0.0;
            for (int i = 0; i < kMaxPeaks; ++i)
            {
                const auto& p = peaks[idx (i)];
                const auto weighted = p.magnitude * (p.bin * binHz < 100.0 ? 1.0 : 0.25);
                if (victim < 0 || weighted < smallest)
                {
                    victim = i;
                    smallest = weighted;
                }
            }
            if (victim >= 0 && ! (m > 0.5 * peaks[idx (victim)].magnitude))
                victim = -1;
        }
        else
        {
            for (int i = 0; i < kMaxPeaks; ++i)
            {
                const auto& p = peaks[idx (i)];
                if (p.bin * binHz >= 100.0 && (victim < 0 || p.magnitude < peaks[idx (victim)].magnitude))
                    victim = i;
            }
            if (victim >= 0 && ! (m > peaks[idx (victim)].magnitude))
                victim = -1;
        }

        if (victim >= 0)
            peaks[idx (victim)] = { k, m };
    }

    if (numPeaks == 0)
        return false;

    std::stable_sort (peaks.begin(), peaks.begin() + numPeaks, [] (const Peak& a, const Peak& b) { return a.magnitude > b.magnitude; });
    const auto topBin = peaks[0].bin;
    const auto topMag = peaks[0].magnitude;
    const auto topBelowBand = topBin * binHz < lowerEdge;
    const auto lowTop = topBelowBand && topMag >= 4.0 * mean;

    // Strong peaks (-28 dB below 100 Hz, -18 dB above), lowest first.
    std::array<Peak, kMaxPeaks> strong {};
    int numStrong = 0;
    for (int i = 0; i < numPeaks && numStrong < kMaxPeaks; ++i)
    {
        const auto& p = peaks[idx (i)];
        const auto floor = p.bin * binHz < 100.0 ? topMag * 0.0398107 : topMag * 0.1258925;
        if (p.magnitude >= floor)
            strong[idx (numStrong++)] = p;
    }
    std::stable_sort (strong.begin(), strong.begin() + numStrong, [] (const Peak& a, const Peak& b) { return a.bin < b.bin; });

    // Harmonic support: how many other strong peaks sit on its 2nd ... 6th harmonic.
    int chosen = -1;
    {
        int bestSupport = -1;
        double bestScore = -1.0e300;
        const auto uMax = std::max (1.0, upper);
        for (int i = 0; i < numStrong; ++i)
        {
            const auto& cand = strong[idx (i)];
            const auto f = cand.bin * binHz;
            if (f < 27.5 || f > uMax)
                continue;

            int support = 0;
            double supportSum = 0.0;
            for (int j = 0; j < numStrong; ++j)
            {
                if (j == i)
                    continue;
                if (nearRatio (static_cast<double> (strong[idx (j)].bin) / cand.bin, { 2, 3, 4, 5, 6 }))
                {
                    ++support;
                    supportSum += strong[idx (j)].magnitude;
                }
            }

            if (support == 0 && ! (i == 0 && cand.magnitude >= 0.12 * topMag))
                continue;

            const auto candScore = 2.0 * support + 0.15 * std::log (supportSum + cand.magnitude + 1.0e-12) + 0.5 * (1.0 - f / uMax);
            if (support > bestSupport || (support == bestSupport && candScore > bestScore))
            {
                bestSupport = support;
                bestScore = candScore;
                chosen = cand.bin;
            }

            if (i == 0 && support > 0)
                break;
        }

        if (numStrong >= 2)
        {
            const auto lowest = strong[0].bin;
            for (int j = 1; j < numStrong; ++j)
                if (nearRatio (static_cast<double> (strong[idx (j)].bin) / lowest, { 2, 3, 4 }))
                {
                    chosen = lowest;
                    break;
                }
        }
    }

    // Largest magnitude within a bin or two of d (two below 90 Hz, where partials smear).
    const auto windowed = [&] (double d) {
        if (! (d >= 1.0 && d < numBins)) // also NaN, which must never reach the int cast
            return 0.0;
        const auto centre = static_cast<int> (std::floor (d));
        const auto reach = d * binHz < 90.0 ? 2 : 1;
        double e = 0.0;
        for (int k = std::max (0, centre - reach); k <= std::min (numBins, centre + reach); ++k)
            e = std::max (e, mag (k));
        return e;
    };

    const auto harmonicScore = [&] (double x) {
        if (x < kLo || x > kHi)
            return -1.0e30;

        int counted = 0;
        double sum = 0.0, total = 0.0;
        for (int j = 1; j <= 5; ++j)
        {
            const auto d = j * x;
            if (d >= numBins)
                break;
            const auto e = windowed (d);
            if (e < std::max (0.04 * topMag, 1.05 * mean))
                continue;

            ++counted;
            const auto rootJ = std::sqrt (static_cast<double> (j));
            sum += std::log (e + 1.0e-12) / rootJ;
            for (int i = 0; i < numPeaks; ++i)
                if (std::abs (peaks[idx (i)].bin - d) <= 1.5)
                    total += peaks[idx (i)].magnitude / rootJ;
        }

        const auto e0 = windowed (x);
        const auto isStrong = e0 >= std::max (0.06 * topMag, 1.1 * mean);
        if (! isStrong && counted < 2)
            return -1.0e30;

        const auto low = 0.15 * (1.0 - (x - kLo) / std::max (1, kHi - kLo));

        double bonus = 0.0;
        if (chosen > 0 && std::abs (x - chosen) <= 2.0)
            bonus = 2.25;
        else if (std::abs (x - topBin) <= 2.0 && lowTop)
            bonus = 1.75;
        else if (std::abs (x - topBin) <= 2.0 && topBelowBand && e0 >= 0.85 * topMag)
            bonus = 1.25;

        return 0.12 * counted + 0.35 * std::log (total + 1.0e-12) + sum + low + bonus + (isStrong ? 0.25 : 0.0);
    };

    // One entry per pitch class: the better score, or the lower bin when the scores are close.
    std::array<Entry, kMaxTable> table {};
    int tableSize = 0;
    const auto insert = [&] (double x) {
        if (x < kLo || x > kHi)
            return;
        const auto s = harmonicScore (x);
        if (s < -1.0e20)
            return;

        const auto pc = TonvekKeyDetect::pitchClassOfFrequency (x * binHz);
        for (int i = 0; i < tableSize; ++i)
        {
            auto& e = table[idx (i)];
            if (e.pitchClass != pc)
                continue;
            if (s > e.score + 0.05 || (std::abs (s - e.score) <= 0.05 && x < e.x))
                e = { x, s, pc };
            return;
        }
        if (tableSize < kMaxTable)
            table[idx (tableSize++)] = { x, s, pc };
    };

    for (int i = 0; i < numPeaks; ++i)
        for (int divisor = 1; divisor <= 5; ++divisor)
            insert (static_cast<double> (peaks[idx (i)].bin) / divisor);

    int loudestBin = kLo;
    for (int k = kLo + 1; k <= kHi; ++k)
        if (mag (k) > mag (loudestBin))
            loudestBin = k;
    insert (loudestBin);
    if (chosen > 0)
        insert (chosen);

    if (tableSize == 0)
        return false;

    // Scores within 0.08 count as equal and the lower bin goes first. That
    // order is not transitive, so a plain insertion sort keeps it well defined.
    const auto before = [] (const Entry& a, const Entry& b) {
        if (std::abs (a.score - b.score) <= 0.08)
            return a.x < b.x;
        return a.score > b.score;
    };
    for (int i = 1; i < tableSize; ++i)
    {
        const auto e = table[idx (i)];
        auto j = i;
        while (j > 0 && before (e, table[idx (j - 1)]))
        {
            table[idx (j)] = table[idx (j - 1)];
            --j;
        }
        table[idx (j)] = e;
    }

    // Fifth and octave arbitration: prefer the lower note of a fifth, and a
    // lower bin among near-equal scores.
    int best = 0;
    for (int i = 1; i < tableSize; ++i)
    {
        const auto& e = table[idx (i)];
        const auto& b = table[idx (best)];
        if (e.score < b.score - 0.35)
            continue;

        if ((e.pitchClass + 7) % 12 == b.pitchClass && b.x > e.x && e.score >= b.score - 0.65)
        {
            best = i;
            continue;
        }
        if ((b.pitchClass + 7) % 12 == e.pitchClass && e.x > b.x)
            continue;
        if (e.score > b.score + 0.12 || (std::abs (e.score - b.score) <= 0.25 && e.x < b.x))
            best = i;
    }

    if (chosen > 0)
    {
        int near = -1;
        for (int i = 0; i < tableSize; ++i)
            if (std::abs (table[idx (i)].x - chosen) <= 2.0 && (near < 0 || table[idx (i)].score > table[idx (near)].score))
                near = i;

        if (near >= 0)
        {
            best = near;
        }
        else if (tableSize < kMaxTable)
        {
            table[idx (tableSize)] = { static_cast<double> (chosen), 10.0, TonvekKeyDetect::pitchClassOfFrequency (chosen * binHz) };
            best = tableSize++;
        }
    }
    else
    {
        const auto harmonicFloor = std::max (0.06 * topMag, 1.4 * mean);
        const auto noHarmonics = windowed (2.0 * topBin) < harmonicFloor && windowed (3.0 * topBin) < harmonicFloor
                                 && windowed (4.0 * topBin) < harmonicFloor;
        if (lowTop || (noHarmonics && topMag > 12.0 * mean))
        {
            for (int i = 0; i < tableSize; ++i)
                if (std::abs (table[idx (i)].x - topBin) <= 1.5)
                {
                    best = i;
                    break;
                }
        }
    }

    // Refinement: each harmonic's peak located between bins (a parabola through the log
    // magnitudes, nearly unbiased for a Hann window) and divided by its number; the
    // estimates are averaged with their magnitudes as weights.
    auto x = table[idx (best)].x;
    {
        const auto logMag = [&] (int k) { return std::log (mag (k) + 1.0e-12); };
        double weighted = 0.0, weights = 0.0;
        for (int h = 1; h <= kRefineHarmonics; ++h)
        {
            const auto centre = h * x;
            if (! (centre >= 2.0 && centre < numBins - 2))
                break;
            auto k = static_cast<int> (std::lround (centre));
            const auto reach = std::max (1, static_cast<int> (std::ceil (0.02 * centre)));
            for (int j = std::max (2, k - reach); j <= std::min (numBins - 2, k + reach); ++j)
                if (mag (j) > mag (k))
                    k = j;
            if (mag (k) < std::max (0.04 * topMag, 1.05 * mean) || mag (k) < mag (k - 1) || mag (k) < mag (k + 1))
                continue;
            const auto a = logMag (k - 1), b = logMag (k), c = logMag (k + 1);
            const auto d = a - 2.0 * b + c;
            const auto offset = std::abs (d) > 1.0e-12 ? std::clamp (0.5 * (a - c) / d, -0.5, 0.5) : 0.0;
            const auto estimate = (k + offset) / h;
            if (std::abs (1200.0 * std::log2 (estimate / x)) > 60.0)
                continue;
            const auto w = mag (k) * h;
            weighted += w * estimate;
            weights += w;
        }
        if (weights > 0.0)
            x = weighted / weights;
    }

    hz = static_cast<float> (x * binHz);
    pitchClass = table[idx (best)].pitchClass;
    score = static_cast<float> (table[idx (best)].score);

    if (altPitchClasses != nullptr && altScores != nullptr && altCount != nullptr)
    {
        const auto bestEntry = table[idx (best)];
        int listed = 0;
        const auto offer = [&] (int pc, double s) {
            if (listed >= 3)
                return;
            for (int i = 0; i < listed; ++i)
                if (altPitchClasses[i] == pc)
                    return;
            altPitchClasses[listed] = pc;
            altScores[listed] = static_cast<float> (s);
            ++listed;
        };

        offer (bestEntry.pitchClass, std::max (0.25, bestEntry.score));
        for (int i = 0; i < tableSize && listed < 3; ++i)
        {
            if (i == best)
                continue;
            const auto& e = table[idx (i)];
            auto qualifies = (e.pitchClass == (bestEntry.pitchClass + 7) % 12) || e.score >= bestEntry.score - 0.6;
            for (int m = 1; m <= 4 && ! qualifies; ++m)
                qualifies = std::abs (m * e.x - topBin) <= 1.75;
            if (qualifies)
                offer (e.pitchClass, e.score);
        }

        const auto topPc = TonvekKeyDetect::pitchClassOfFrequency (topBin * binHz);
        if (topPc != bestEntry.pitchClass)
            offer (topPc, std::log (topMag + 1.0e-12));

        *altCount = listed;
    }

    return true;
}
