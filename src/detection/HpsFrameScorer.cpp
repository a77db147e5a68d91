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

/** Harmonics used to refine the fundamental: only the lowest, since the upper partials of
    struck and plucked strings run sharp of whole multiples (a high piano note read 9 ... 17
    cents sharp from eight of them). */
constexpr int kRefineHarmonics = 4;

constexpr double kLowestHz = TonvekKeyDetect::kLowestNoteHz; // the lowest fundamental searched
constexpr double kSpectrumTopHz = 5000.0;                    // no bin above this is read
constexpr double kLowPeakHz = 100.0;                         // below this fundamentals are often weak
constexpr double kLowPeakRelative = 0.03;                    // peak threshold below kLowPeakHz, against the loudest bin
constexpr double kLowPeakOverMean = 1.02;                    // ... and against the mean
constexpr double kPeakRelative = 0.08;                       // peak threshold above kLowPeakHz, against the loudest bin
constexpr double kPeakOverMean = 1.35;                       // ... and against the mean
constexpr double kHighPeakKeepWeight = 0.25;                 // a full list gives up high peaks before low ones
constexpr double kLowPeakReplaceShare = 0.5;                 // a low peak replaces one up to twice as loud
constexpr double kLowTopOverMean = 4.0;                      // a top peak below the band this loud is a real note
constexpr double kStrongLowFloor = 0.0398107;                // -28 dB below the top peak, under kLowPeakHz
constexpr double kStrongFloor = 0.1258925;                   // -18 dB below the top peak, above it
constexpr double kRatioToleranceCents = 55.0;                // how near a whole ratio a harmonic must lie
constexpr double kSupportWeight = 2.0;                       // per supporting harmonic peak
constexpr double kSupportLogWeight = 0.15;                   // the supporting magnitude, logarithmic
constexpr double kSupportLowness = 0.5;                      // lower candidates win ties
constexpr double kLoneTopShare = 0.12;                       // an unsupported lowest peak this loud still counts
constexpr double kSmearHz = 90.0;                            // below this partials smear over two bins
constexpr double kHarmonicRelative = 0.04;                   // a harmonic counts from this share of the top peak
constexpr double kHarmonicOverMean = 1.05;                   // ... and this far over the mean
constexpr double kStrongRootRelative = 0.06;                 // a fundamental of its own from this share of the top peak
constexpr double kStrongRootOverMean = 1.1;                  // ... and this far over the mean
constexpr double kHarmonicCountWeight = 0.12;                // per counted harmonic
constexpr double kHarmonicTotalWeight = 0.35;                // the matched peak magnitude, logarithmic
constexpr double kLownessWeight = 0.15;                      // lower fundamentals win near ties
constexpr double kStrongRootBonus = 0.25;                    // the fundamental itself sounds
constexpr double kChosenBonus = 2.25;                        // the harmonically supported peak
constexpr double kLowTopBonus = 1.75;                        // a loud top peak below the band
constexpr double kBelowBandTopBonus = 1.25;                  // a top peak below the band, nearly as loud here
constexpr double kBelowBandTopShare = 0.85;
constexpr double kNearBins = 2.0;              // how close to the chosen or top bin a fundamental is it
constexpr double kPeakMatchBins = 1.5;         // how close a peak is to a harmonic or the top peak
constexpr int kMaxScoredHarmonic = 5;          // harmonics scored, and subharmonics tried per peak
constexpr double kSamePcMargin = 0.05;         // within this, a pitch class keeps its lower bin
constexpr double kSortTie = 0.08;              // scores this close sort lower bin first
constexpr double kArbitrationReach = 0.35;     // entries further below the best are not considered
constexpr double kFifthReach = 0.65;           // how far below the lower note of a fifth may score
constexpr double kClearlyBetter = 0.12;        // a higher entry that beats the best by this wins
constexpr double kLowerBinTie = 0.25;          // within this a lower bin wins
constexpr double kChosenScore = 10.0;          // the supported peak added when the table lacks it
constexpr double kToneHarmonicRelative = 0.06; // no harmonics: all three below this share of the top
constexpr double kToneHarmonicOverMean = 1.4;  // ... and below this over the mean
constexpr double kPureToneOverMean = 12.0;     // a lone top peak this loud is a pure tone
constexpr double kRefineReach = 0.02;          // search around each harmonic: 2% of its bin
constexpr double kRefineToleranceCents = 60.0; // harmonic estimates further off are not partials
constexpr int kMaxAlternatives = 3;
constexpr double kMinBestAltScore = 0.25; // the best entry is always listed with at least this
constexpr double kAltReach = 0.6;         // alternatives score within this of the best
constexpr double kAltTopBins = 1.75;      // or have a harmonic on the top peak

using tonvek::idx;

/** Within +-55 cents of one of the given whole ratios. */
bool nearRatio (double ratio, std::initializer_list<int> multiples) noexcept
{
    if (! (ratio > 0.0))
        return false;
    for (auto m : multiples)
        if (std::abs (1200.0 * std::log2 (ratio / m)) <= kRatioToleranceCents)
            return true;
    return false;
}

struct Peak
{
    int bin = 0;
    double magnitude = 0.0;
};

struct PeakList
{
    std::array<Peak, kMaxPeaks> peaks {};
    int count = 0;
};

struct Entry
{
    double x = 0.0; ///< fractional bin of the fundamental
    double score = 0.0;
    int pitchClass = 0;
};

struct ScoreTable
{
    std::array<Entry, kMaxTable> entries {};
    int size = 0;
};

/** One frame's magnitudes and the search range over them. */
struct Spectrum
{
    const float* magnitudes = nullptr; // bins 0 ... numBins
    int numBins = 0;
    double binHz = 0.0;
    int kLo = 0, kHi = 0;
    double mean = 0.0, peakMag = 0.0;

    double mag (int k) const noexcept { return static_cast<double> (magnitudes[idx (k)]); }
    double hzOf (int k) const noexcept { return k * binHz; }

    /** Largest magnitude within a bin or two of d (two below 90 Hz, where partials smear). */
    double windowed (double d) const noexcept
    {
        if (! (d >= 1.0 && d < numBins)) // also NaN, which must never reach the int cast
            return 0.0;
        const auto centre = static_cast<int> (std::floor (d));
        const auto reach = d * binHz < kSmearHz ? 2 : 1;
        double e = 0.0;
        for (int k = std::max (0, centre - reach); k <= std::min (numBins, centre + reach); ++k)
            e = std::max (e, mag (k));
        return e;
    }
};

/** What the whole frame says about its fundamental before any candidate is scored. */
struct FrameFacts
{
    int topBin = 0;
    double topMag = 0.0;
    bool topBelowBand = false;
    bool lowTop = false; // the top peak lies below the band and is loud
    int chosen = -1;     // the peak with the most harmonic support, or -1
};

/** Peaks: a lower threshold below 100 Hz, where fundamentals are often weak,
    and the low peaks are kept in preference when the list is full. Loudest first. */
PeakList findPeaks (const Spectrum& s)
{
    PeakList list;
    auto& peaks = list.peaks;
    auto& numPeaks = list.count;
    for (int k = s.kLo + 1; k < s.kHi; ++k)
    {
        const auto m = s.mag (k);
        const auto low = s.hzOf (k) < kLowPeakHz;
        const auto threshold = low ? std::max (kLowPeakRelative * s.peakMag, kLowPeakOverMean * s.mean)
                                   : std::max (kPeakRelative * s.peakMag, kPeakOverMean * s.mean);
        if (m < threshold || m < s.mag (k - 1) || m < s.mag (k + 1))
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
                const auto weighted = p.magnitude * (s.hzOf (p.bin) < kLowPeakHz ? 1.0 : kHighPeakKeepWeight);
                if (victim < 0 || weighted < smallest)
                {
                    victim = i;
                    smallest = weighted;
                }
            }
            if (victim >= 0 && ! (m > kLowPeakReplaceShare * peaks[idx (victim)].magnitude))
                victim = -1;
        }
        else
        {
            for (int i = 0; i < kMaxPeaks; ++i)
            {
                const auto& p = peaks[idx (i)];
                if (s.hzOf (p.bin) >= kLowPeakHz && (victim < 0 || p.magnitude < peaks[idx (victim)].magnitude))
                    victim = i;
            }
            if (victim >= 0 && ! (m > peaks[idx (victim)].magnitude))
                victim = -1;
        }

        if (victim >= 0)
            peaks[idx (victim)] = { k, m };
    }

    std::stable_sort (peaks.begin(), peaks.begin() + numPeaks, [] (const Peak& a, const Peak& b) { return a.magnitude > b.magnitude; });
    return list;
}

/** Strong peaks (-28 dB below 100 Hz, -18 dB above), lowest first. */
PeakList strongPeaks (const Spectrum& s, const PeakList& peaks, double topMag)
{
    PeakList strong;
    for (int i = 0; i < peaks.count && strong.count < kMaxPeaks; ++i)
    {
        const auto& p = peaks.peaks[idx (i)];
        const auto floor = s.hzOf (p.bin) < kLowPeakHz ? topMag * kStrongLowFloor : topMag * kStrongFloor;
        if (p.magnitude >= floor)
            strong.peaks[idx (strong.count++)] = p;
    }
    std::stable_sort (strong.peaks.begin(), strong.peaks.begin() + strong.count, [] (const Peak& a, const Peak& b) { return a.bin < b.bin; });
    return strong;
}

/** Harmonic support: the strong peak with the most other strong peaks on its 2nd ... 6th
    harmonic; the lowest strong peak wins when another sits on its 2nd ... 4th. */
int harmonicallySupportedBin (const Spectrum& s, const PeakList& strongList, double topMag)
{
    const auto& strong = strongList.peaks;
    const auto numStrong = strongList.count;
    int chosen = -1;
    int bestSupport = -1;
    double bestScore = -1.0e300;
    const auto uMax = std::max (1.0, kFundamentalCeilingHz);
    for (int i = 0; i < numStrong; ++i)
    {
        const auto& cand = strong[idx (i)];
        const auto f = s.hzOf (cand.bin);
        if (f < kLowestHz || f > uMax)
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

        if (support == 0 && ! (i == 0 && cand.magnitude >= kLoneTopShare * topMag))
            continue;

        const auto candScore = kSupportWeight * support + kSupportLogWeight * std::log (supportSum + cand.magnitude + 1.0e-12)
                               + kSupportLowness * (1.0 - f / uMax);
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
                return lowest;
    }
    return chosen;
}

/** How well fractional bin x explains the spectrum as a fundamental; below -1e20 when
    it cannot be one. */
double harmonicScore (const Spectrum& s, const PeakList& peaks, const FrameFacts& facts, double x)
{
    if (x < s.kLo || x > s.kHi)
        return -1.0e30;

    int counted = 0;
    double sum = 0.0, total = 0.0;
    for (int j = 1; j <= kMaxScoredHarmonic; ++j)
    {
        const auto d = j * x;
        if (d >= s.numBins)
            break;
        const auto e = s.windowed (d);
        if (e < std::max (kHarmonicRelative * facts.topMag, kHarmonicOverMean * s.mean))
            continue;

        ++counted;
        const auto rootJ = std::sqrt (static_cast<double> (j));
        sum += std::log (e + 1.0e-12) / rootJ;
        for (int i = 0; i < peaks.count; ++i)
            if (std::abs (peaks.peaks[idx (i)].bin - d) <= kPeakMatchBins)
                total += peaks.peaks[idx (i)].magnitude / rootJ;
    }

    const auto e0 = s.windowed (x);
    const auto isStrong = e0 >= std::max (kStrongRootRelative * facts.topMag, kStrongRootOverMean * s.mean);
    if (! isStrong && counted < 2)
        return -1.0e30;

    const auto low = kLownessWeight * (1.0 - (x - s.kLo) / std::max (1, s.kHi - s.kLo));

    double bonus = 0.0;
    if (facts.chosen > 0 && std::abs (x - facts.chosen) <= kNearBins)
        bonus = kChosenBonus;
    else if (std::abs (x - facts.topBin) <= kNearBins && facts.lowTop)
        bonus = kLowTopBonus;
    else if (std::abs (x - facts.topBin) <= kNearBins && facts.topBelowBand && e0 >= kBelowBandTopShare * facts.topMag)
        bonus = kBelowBandTopBonus;

    return kHarmonicCountWeight * counted + kHarmonicTotalWeight * std::log (total + 1.0e-12) + sum + low + bonus
           + (isStrong ? kStrongRootBonus : 0.0);
}

/** One entry per pitch class: the better score, or the lower bin when the scores are close. */
void insertCandidate (ScoreTable& table, const Spectrum& s, const PeakList& peaks, const FrameFacts& facts, double x)
{
    if (x < s.kLo || x > s.kHi)
        return;
    const auto score = harmonicScore (s, peaks, facts, x);
    if (score < -1.0e20)
        return;

    const auto pc = TonvekKeyDetect::pitchClassOfFrequency (x * s.binHz);
    for (int i = 0; i < table.size; ++i)
    {
        auto& e = table.entries[idx (i)];
        if (e.pitchClass != pc)
            continue;
        if (score > e.score + kSamePcMargin || (std::abs (score - e.score) <= kSamePcMargin && x < e.x))
            e = { x, score, pc };
        return;
    }
    if (table.size < kMaxTable)
        table.entries[idx (table.size++)] = { x, score, pc };
}

/** Every peak and its subharmonics, the loudest bin and the supported peak, scored. */
ScoreTable buildScoreTable (const Spectrum& s, const PeakList& peaks, const FrameFacts& facts)
{
    ScoreTable table;
    for (int i = 0; i < peaks.count; ++i)
        for (int divisor = 1; divisor <= kMaxScoredHarmonic; ++divisor)
            insertCandidate (table, s, peaks, facts, static_cast<double> (peaks.peaks[idx (i)].bin) / divisor);

    int loudestBin = s.kLo;
    for (int k = s.kLo + 1; k <= s.kHi; ++k)
        if (s.mag (k) > s.mag (loudestBin))
            loudestBin = k;
    insertCandidate (table, s, peaks, facts, loudestBin);
    if (facts.chosen > 0)
        insertCandidate (table, s, peaks, facts, facts.chosen);
    return table;
}

/** Scores within 0.08 count as equal and the lower bin goes first. That
    order is not transitive, so a plain insertion sort keeps it well defined. */
void sortTable (ScoreTable& table) noexcept
{
    const auto before = [] (const Entry& a, const Entry& b) {
        if (std::abs (a.score - b.score) <= kSortTie)
            return a.x < b.x;
        return a.score > b.score;
    };
    for (int i = 1; i < table.size; ++i)
    {
        const auto e = table.entries[idx (i)];
        auto j = i;
        while (j > 0 && before (e, table.entries[idx (j - 1)]))
        {
            table.entries[idx (j)] = table.entries[idx (j - 1)];
            --j;
        }
        table.entries[idx (j)] = e;
    }
}

/** Fifth and octave arbitration: prefer the lower note of a fifth, and a
    lower bin among near-equal scores. */
int arbitrateFifthsAndOctaves (const ScoreTable& table) noexcept
{
    int best = 0;
    for (int i = 1; i < table.size; ++i)
    {
        const auto& e = table.entries[idx (i)];
        const auto& b = table.entries[idx (best)];
        if (e.score < b.score - kArbitrationReach)
            continue;

        if ((e.pitchClass + 7) % 12 == b.pitchClass && b.x > e.x && e.score >= b.score - kFifthReach)
        {
            best = i;
            continue;
        }
        if ((b.pitchClass + 7) % 12 == e.pitchClass && e.x > b.x)
            continue;
        if (e.score > b.score + kClearlyBetter || (std::abs (e.score - b.score) <= kLowerBinTie && e.x < b.x))
            best = i;
    }
    return best;
}

/** The harmonically supported peak overrides the arbitration, and is added when the
    table lacks it; without one, a loud low top peak or a pure tone does. */
int applyFrameEvidence (ScoreTable& table, int best, const Spectrum& s, const FrameFacts& facts)
{
    if (facts.chosen > 0)
    {
        int near = -1;
        for (int i = 0; i < table.size; ++i)
            if (std::abs (table.entries[idx (i)].x - facts.chosen) <= kNearBins
                && (near < 0 || table.entries[idx (i)].score > table.entries[idx (near)].score))
                near = i;

        if (near >= 0)
            return near;
        if (table.size < kMaxTable)
        {
            table.entries[idx (table.size)] = { static_cast<double> (facts.chosen), kChosenScore,
                                                TonvekKeyDetect::pitchClassOfFrequency (facts.chosen * s.binHz) };
            return table.size++;
        }
        return best;
    }

    const auto harmonicFloor = std::max (kToneHarmonicRelative * facts.topMag, kToneHarmonicOverMean * s.mean);
    const auto noHarmonics = s.windowed (2.0 * facts.topBin) < harmonicFloor && s.windowed (3.0 * facts.topBin) < harmonicFloor
                             && s.windowed (4.0 * facts.topBin) < harmonicFloor;
    if (facts.lowTop || (noHarmonics && facts.topMag > kPureToneOverMean * s.mean))
    {
        for (int i = 0; i < table.size; ++i)
            if (std::abs (table.entries[idx (i)].x - facts.topBin) <= kPeakMatchBins)
                return i;
    }
    return best;
}

/** Refinement: each harmonic's peak located between bins (a parabola through the log
    magnitudes, nearly unbiased for a Hann window) and divided by its number; the
    estimates are averaged with their magnitudes as weights, so the pitch heard (the strong
    low partials) decides rather than a weak, stretched upper one. */
double refineFundamental (const Spectrum& s, double x, double topMag)
{
    const auto logMag = [&s] (int k) { return std::log (s.mag (k) + 1.0e-12); };
    const auto numBins = s.numBins;
    double weighted = 0.0, weights = 0.0;
    for (int h = 1; h <= kRefineHarmonics; ++h)
    {
        const auto centre = h * x;
        if (! (centre >= 2.0 && centre < numBins - 2))
            break;
        auto k = static_cast<int> (std::lround (centre));
        const auto reach = std::max (1, static_cast<int> (std::ceil (kRefineReach * centre)));
        for (int j = std::max (2, k - reach); j <= std::min (numBins - 2, k + reach); ++j)
            if (s.mag (j) > s.mag (k))
                k = j;
        if (s.mag (k) < std::max (kHarmonicRelative * topMag, kHarmonicOverMean * s.mean) || s.mag (k) < s.mag (k - 1)
            || s.mag (k) < s.mag (k + 1))
            continue;
        const auto a = logMag (k - 1), b = logMag (k), c = logMag (k + 1);
        const auto d = a - 2.0 * b + c;
        const auto offset = std::abs (d) > 1.0e-12 ? std::clamp (0.5 * (a - c) / d, -0.5, 0.5) : 0.0;
        const auto estimate = (k + offset) / h;
        if (std::abs (1200.0 * std::log2 (estimate / x)) > kRefineToleranceCents)
            continue;
        const auto w = s.mag (k);
        weighted += w * estimate;
        weights += w;
    }
    return weights > 0.0 ? weighted / weights : x;
}

/** Up to three pitch classes: the best, then its fifth, near scores and entries with a
    harmonic on the top peak, then the top peak's own class. */
void listAlternatives (const ScoreTable& table, int best, const Spectrum& s, const FrameFacts& facts,
                       PitchDetector::FrameScore& frame)
{
    const auto bestEntry = table.entries[idx (best)];
    int listed = 0;
    const auto offer = [&] (int pc, double score) {
        if (listed >= kMaxAlternatives)
            return;
        for (int i = 0; i < listed; ++i)
            if (frame.altPitchClasses[idx (i)] == pc)
                return;
        frame.altPitchClasses[idx (listed)] = pc;
        frame.altScores[idx (listed)] = static_cast<float> (score);
        ++listed;
    };

    offer (bestEntry.pitchClass, std::max (kMinBestAltScore, bestEntry.score));
    for (int i = 0; i < table.size && listed < kMaxAlternatives; ++i)
    {
        if (i == best)
            continue;
        const auto& e = table.entries[idx (i)];
        auto qualifies = (e.pitchClass == (bestEntry.pitchClass + 7) % 12) || e.score >= bestEntry.score - kAltReach;
        for (int m = 1; m <= 4 && ! qualifies; ++m)
            qualifies = std::abs (m * e.x - facts.topBin) <= kAltTopBins;
        if (qualifies)
            offer (e.pitchClass, e.score);
    }

    const auto topPc = TonvekKeyDetect::pitchClassOfFrequency (facts.topBin * s.binHz);
    if (topPc != bestEntry.pitchClass)
        offer (topPc, std::log (facts.topMag + 1.0e-12));

    frame.altCount = listed;
}
} // namespace

std::optional<PitchDetector::FrameScore> PitchDetector::scoreHpsFrame (const float* samples, int count, TonvekKeyDetect::DetectBand band)
{
    const auto sampleRate = hpsRate();
    if (samples == nullptr || count <= 0 || sampleRate < 1.0)
        return std::nullopt;

    // Magnitudes of bins 0 ... 8192; a frame below the RMS floor scores nothing.
    if (! TonvekKeyDetect::hannMagnitudes (fft, fftBuffer, samples, std::min (count, fftSize), 0.003))
        return std::nullopt;

    const auto limits = TonvekKeyDetect::bandLimits (band);
    const auto lowerEdge = static_cast<double> (limits.lowHz);

    Spectrum s;
    s.magnitudes = fftBuffer.data();
    s.numBins = numBins;
    s.binHz = sampleRate / fftSize;
    s.kLo = std::max (1, static_cast<int> (std::ceil (kLowestHz / s.binHz)));
    s.kHi = std::min ({ static_cast<int> (std::floor (kSpectrumTopHz / s.binHz)), static_cast<int> (std::floor (kFundamentalCeilingHz / s.binHz)), numBins });
    if (s.kHi <= s.kLo)
        return std::nullopt;

    for (int k = s.kLo; k <= s.kHi; ++k)
    {
        s.mean += s.mag (k);
        s.peakMag = std::max (s.peakMag, s.mag (k));
    }
    s.mean /= (s.kHi - s.kLo + 1);
    if (s.peakMag < 1.0e-12 || s.kLo + 1 >= s.kHi)
        return std::nullopt;

    const auto peaks = findPeaks (s);
    if (peaks.count == 0)
        return std::nullopt;

    FrameFacts facts;
    facts.topBin = peaks.peaks[0].bin;
    facts.topMag = peaks.peaks[0].magnitude;
    facts.topBelowBand = s.hzOf (facts.topBin) < lowerEdge;
    facts.lowTop = facts.topBelowBand && facts.topMag >= kLowTopOverMean * s.mean;
    facts.chosen = harmonicallySupportedBin (s, strongPeaks (s, peaks, facts.topMag), facts.topMag);

    auto table = buildScoreTable (s, peaks, facts);
    if (table.size == 0)
        return std::nullopt;

    sortTable (table);
    const auto best = applyFrameEvidence (table, arbitrateFifthsAndOctaves (table), s, facts);
    const auto& bestEntry = table.entries[idx (best)];

    FrameScore frame;
    frame.hz = static_cast<float> (refineFundamental (s, bestEntry.x, facts.topMag) * s.binHz);
    frame.pitchClass = bestEntry.pitchClass;
    frame.score = static_cast<float> (bestEntry.score);
    listAlternatives (table, best, s, facts, frame);
    return frame;
}
