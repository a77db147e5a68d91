#include "detection/PitchDetector.h"

#include "core/Index.h"

#include <algorithm>
#include <cmath>

namespace
{
using tonvek::idx;

/** Pitch classes that belong with a root in a voting list: itself, its fifth,
    major third and minor seventh. */
bool isRelatedToRoot (int pc, int root) noexcept
{
    return pc == root || pc == (root + 7) % 12 || pc == (root + 4) % 12 || pc == (root + 10) % 12;
}

void addUniqueCandidate (KeyEstimate& estimate, int pitchClass, float confidence) noexcept
{
    if (estimate.candidateCount >= 3 || pitchClass < 0)
        return;
    for (int i = 0; i < estimate.candidateCount; ++i)
        if (estimate.candidates[idx (i)].pitchClass == pitchClass)
            return;
    estimate.candidates[idx (estimate.candidateCount++)] = { pitchClass, confidence };
}

/** How far a frame's fundamental lies from its pitch class, in semitones within -6 ... 6. */
double detuneFromPitchClass (double hz, int pitchClass) noexcept
{
    const auto d = 12.0 * std::log2 (hz / 440.0) + 69.0 - pitchClass;
    return d - 12.0 * std::round (d / 12.0);
}

constexpr double kHopSeconds = 0.08; ///< frames start every 80 ms (at least a quarter frame apart)
constexpr double kVoteOffset = 20.0; ///< frame scores (log magnitudes) reach down to about -20: every frame votes
constexpr double kMinVote = 0.05;    ///< ... and even the weakest counts a little
constexpr double kTuningReach = 0.6; ///< semitones: frames further from their pitch class are between notes
constexpr double kRankedFloor = 0.2; ///< the chosen class's score when it is ranked although it never won a vote
constexpr float kMinCandidateConfidence = 0.08f;
constexpr float kMaxAlternativeConfidence = 0.95f; ///< an alternative never looks as sure as the chosen note

/** A strong fifth below the winner usually means the winner is that note's third
    harmonic (or, an octave down, its second harmonic's fifth). */
constexpr double kThirdHarmonicLow = 2.7, kThirdHarmonicHigh = 3.4; ///< frequency ratios read as 3:1
constexpr double kFifthLow = 1.4, kFifthHigh = 1.6;                 ///< ... and as 3:2
constexpr double kHarmonicFifthShare = 0.22;                        ///< at a harmonic ratio, this share of the winner's votes takes over
constexpr double kLowerFifthShare = 0.72;                           ///< otherwise a lower fifth needs this share

/** The frames' votes per pitch class. */
struct Votes
{
    std::array<double, 12> sum {};
    std::array<double, 12> bestScore {};
    std::array<double, 12> bestHz {};
    // Each pitch class's tuning, averaged over every frame that voted for it: one frame's
    // refined peak still wanders by a few cents.
    std::array<double, 12> detune {}, detuneWeight {};
    PitchDetector::FrameScore newest; ///< alternatives of the last frame scored
    bool any = false;

    Votes() { bestScore.fill (-1.0e30); }

    void add (const PitchDetector::FrameScore& frame) noexcept
    {
        const auto pc = idx (frame.pitchClass);
        const auto score = static_cast<double> (frame.score);
        const auto hz = static_cast<double> (frame.hz);
        const auto vote = std::max (score + kVoteOffset, kMinVote);
        any = true;
        sum[pc] += vote;
        if (const auto d = detuneFromPitchClass (hz, frame.pitchClass); std::abs (d) <= kTuningReach)
        {
            detune[pc] += vote * d;
            detuneWeight[pc] += vote;
        }
        if (score > bestScore[pc])
        {
            bestScore[pc] = score;
            bestHz[pc] = hz;
        }
        newest = frame;
    }
};

/** The pitch class with the most votes, unless it is the harmonic of a strong fifth
    below; -1 when no frame found a fundamental. */
int chooseRoot (const Votes& votes) noexcept
{
    const auto& sum = votes.sum;
    const auto& bestHz = votes.bestHz;
    int q = 0;
    for (int pc = 1; pc < 12; ++pc)
        if (sum[idx (pc)] > sum[idx (q)])
            q = pc;

    const auto r = (q + 5) % 12;
    if (sum[idx (r)] > 1.0e-6 && bestHz[idx (q)] > 1.0 && bestHz[idx (r)] > 1.0)
    {
        const auto ratio = bestHz[idx (q)] / bestHz[idx (r)];
        const auto harmonicRatio = (ratio >= kThirdHarmonicLow && ratio <= kThirdHarmonicHigh) || (ratio >= kFifthLow && ratio <= kFifthHigh);
        if (harmonicRatio)
        {
            if (sum[idx (r)] >= kHarmonicFifthShare * sum[idx (q)])
                q = r;
        }
        else if (sum[idx (r)] >= kLowerFifthShare * sum[idx (q)] && bestHz[idx (r)] < bestHz[idx (q)])
        {
            q = r;
        }
    }

    if (bestHz[idx (q)] <= 1.0)
    {
        int fallback = -1;
        for (int pc = 0; pc < 12; ++pc)
            if (bestHz[idx (pc)] > 1.0 && (fallback < 0 || sum[idx (pc)] > sum[idx (fallback)]))
                fallback = pc;
        q = fallback;
    }
    return q;
}

/** The root's frequency: its best frame's octave, with the tuning of all its frames. */
double tunedFrequency (const Votes& votes, int q) noexcept
{
    auto hz = votes.bestHz[idx (q)];
    if (const auto bestDetune = detuneFromPitchClass (hz, q); votes.detuneWeight[idx (q)] > 0.0 && std::abs (bestDetune) <= kTuningReach)
        hz *= std::exp2 ((votes.detune[idx (q)] / votes.detuneWeight[idx (q)] - bestDetune) / 12.0);
    return hz;
}

/** Up to three pitch classes, the root first, then the classes related to it by vote,
    then (when only the root voted) the newest frame's related alternatives. */
void rankCandidates (const Votes& votes, int q, PitchDetector::HpsResult& result) noexcept
{
    struct Ranked
    {
        int pc;
        double score;
    };
    std::array<Ranked, 13> ranking {};
    int numRanked = 0;
    for (int pc = 0; pc < 12; ++pc)
        if (votes.sum[idx (pc)] > 0.0)
            ranking[idx (numRanked++)] = { pc, votes.sum[idx (pc)] };
    std::stable_sort (ranking.begin(), ranking.begin() + numRanked, [] (const Ranked& a, const Ranked& b) { return a.score > b.score; });

    const auto qPos = std::find_if (ranking.begin(), ranking.begin() + numRanked, [q] (const Ranked& e) { return e.pc == q; });
    if (qPos != ranking.begin() + numRanked)
    {
        std::iter_swap (ranking.begin(), qPos);
    }
    else
    {
        std::copy_backward (ranking.begin(), ranking.begin() + numRanked, ranking.begin() + numRanked + 1);
        ranking[0] = { q, std::max (kRankedFloor, votes.sum[idx (q)]) };
        numRanked = std::min (numRanked + 1, 12);
    }

    const auto add = [&result] (int pc, double score) {
        if (result.topCount >= 3)
            return;
        for (int i = 0; i < result.topCount; ++i)
            if (result.topPitchClasses[idx (i)] == pc)
                return;
        result.topPitchClasses[idx (result.topCount)] = pc;
        result.topScores[idx (result.topCount)] = static_cast<float> (score);
        ++result.topCount;
    };

    add (ranking[0].pc, ranking[0].score);
    for (int i = 1; i < numRanked; ++i)
        if (isRelatedToRoot (ranking[idx (i)].pc, q))
            add (ranking[idx (i)].pc, ranking[idx (i)].score);

    if (result.topCount <= 1)
        for (int i = 0; i < votes.newest.altCount; ++i)
            if (isRelatedToRoot (votes.newest.altPitchClasses[idx (i)], q))
                add (votes.newest.altPitchClasses[idx (i)], static_cast<double> (votes.newest.altScores[idx (i)]));
}
} // namespace

PitchDetector::PitchDetector()
    : fftBuffer (static_cast<size_t> (2 * fftSize), 0.0f)
{
}

void PitchDetector::setCancelFlag (const std::atomic<bool>* flag) noexcept
{
    cancelFlag = flag;
    detector.setCancelFlag (flag);
}

//==============================================================================
PitchDetector::HpsResult PitchDetector::analyseHps (const std::vector<float>& samples, TonvekKeyDetect::DetectBand band)
{
    const auto sampleRate = hpsRate();
    const auto count = static_cast<int> (samples.size());
    if (count < 512 || sampleRate < 1.0)
        return {};

    const auto frameLen = std::min (count, fftSize);
    const auto hop = std::max (static_cast<int> (TonvekKeyDetect::roundHalfEven (kHopSeconds * sampleRate)), frameLen / 4);

    Votes votes;
    const auto scoreFrame = [&] (int start) {
        if (const auto frame = scoreHpsFrame (samples.data() + start, frameLen, band))
            votes.add (*frame);
    };
    for (int start = 0; start + frameLen <= count; start += hop)
    {
        if (isCancelled())
            return {};
        scoreFrame (start);
    }
    scoreFrame (count - frameLen); // the newest samples always get a frame

    if (! votes.any || isCancelled())
        return {};

    const auto q = chooseRoot (votes);
    if (q < 0)
        return {};

    HpsResult result;
    result.hz = static_cast<float> (tunedFrequency (votes, q));
    result.valid = true;
    rankCandidates (votes, q, result);
    return result;
}

//==============================================================================
KeyEstimate PitchDetector::estimateFromHps (const HpsResult& hps) const
{
    KeyEstimate estimate;
    const auto hz = static_cast<double> (hps.hz);
    const auto pc = TonvekKeyDetect::pitchClassOfFrequency (hz);
    const auto m = 12.0 * std::log2 (hz / 440.0) + 69.0;

    estimate.pitchClass = pc;
    estimate.hz = TonvekKeyDetect::octave3FrequencyOfPitchClass (pc);
    estimate.cents = static_cast<float> (100.0 * (m - TonvekKeyDetect::roundHalfEven (m)));
    estimate.valid = true;
    estimate.centsValid = true;
    addUniqueCandidate (estimate, pc, 1.0f);

    float maxScore = 1.0e-12f;
    for (int i = 0; i < hps.topCount; ++i)
        maxScore = std::max (maxScore, hps.topScores[idx (i)]);
    for (int i = 0; i < hps.topCount; ++i)
        addUniqueCandidate (estimate, hps.topPitchClasses[idx (i)], std::clamp (hps.topScores[idx (i)] / maxScore, kMinCandidateConfidence, kMaxAlternativeConfidence));

    return estimate;
}

KeyEstimate PitchDetector::detectKeyFromRecent (double seconds, bool keyFromBass, TonvekKeyDetect::MaterialMode material,
                                                TonvekKeyDetect::DetectBand band)
{
    using namespace TonvekKeyDetect;

    const auto sampleRate = getSampleRate();
    const auto ringSize = recent.size();
    if (ringSize <= 0 || recent.getCapturedCount() < static_cast<int> (0.2 * sampleRate))
        return {};

    const auto wanted = roundHalfEven (sampleRate * std::max (seconds, 0.0));
    const auto n = static_cast<int> (std::min (wanted, static_cast<double> (ringSize)));
    if (n < 512 || sampleRate < 1.0)
        return {};

    analysisSamples.resize (static_cast<size_t> (n));
    const auto copied = recent.copyRecent (analysisSamples.data(), n);
    analysisSamples.resize (static_cast<size_t> (copied));
    if (copied < 512)
        return {};

    const auto factor = tonvek::AnalysisDecimator::factorFor (sampleRate);
    decimator.decimate (analysisSamples, factor);
    const juce::ScopedValueSetter<double> useRate (analysisRate, sampleRate / factor);
    if (isCancelled())
        return {};

    if (material == MaterialMode::singleNote)
    {
        const auto hps = analyseHps (analysisSamples, band);
        if (hps.valid && hps.hz > 1.0f && ! isCancelled())
            return estimateFromHps (hps);
        return {};
    }

    // A loop's key is the key of its chords over the whole stretch: a limited band narrows
    // what the key detector listens to, but the pitch tracker's loudest note never replaces it.
    const auto result = detector.analyse (analysisSamples.data(), static_cast<int> (analysisSamples.size()), analysisRate, keyFromBass, material, band);

    if (! result.valid || isCancelled())
        return {};

    KeyEstimate estimate;
    estimate.pitchClass = result.root;
    estimate.hz = octave3FrequencyOfPitchClass (result.root);
    estimate.valid = true;
    estimate.cents = 0.0f;
    estimate.centsValid = true;
    for (int i = 0; i < std::min (result.candidateCount, 3); ++i)
        estimate.candidates[idx (i)] = { result.candidates[idx (i)].root, result.candidates[idx (i)].confidence };
    estimate.candidateCount = std::min (result.candidateCount, 3);
    if (estimate.candidateCount == 0)
        addUniqueCandidate (estimate, result.root, std::max (result.confidence, 0.06f));

    return estimate;
}
