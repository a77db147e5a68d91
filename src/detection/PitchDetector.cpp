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

/** Frames further than this from their pitch class (semitones) are between notes, and
    left out of the note's tuning. */
constexpr double kTuningReach = 0.6;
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
    HpsResult result;
    const auto sampleRate = hpsRate();
    const auto count = static_cast<int> (samples.size());
    if (count < 512 || sampleRate < 1.0)
        return result;

    std::array<double, 12> bestScore, bestHz {}, sumScore {};
    // Each pitch class's tuning, averaged over every frame that voted for it: one frame's
    // refined peak still wanders by a few cents.
    std::array<double, 12> sumDetune {}, sumDetuneWeight {};
    bestScore.fill (-1.0e30);

    const auto frameLen = std::min (count, fftSize);
    const auto hop = std::max (static_cast<int> (TonvekKeyDetect::roundHalfEven (0.08 * sampleRate)), frameLen / 4);

    std::array<int, 3> frameAltPcs { -1, -1, -1 };
    std::array<float, 3> frameAltScores {};
    int frameAltCount = 0;
    bool anyScored = false;

    const auto scoreFrame = [&] (int start) {
        float hz = 0.0f, score = 0.0f;
        int pc = 0;
        std::array<int, 3> altPcs { -1, -1, -1 };
        std::array<float, 3> altScores {};
        int altCount = 0;
        if (! scoreHpsFrame (samples.data() + start, frameLen, band, hz, pc, score, altPcs.data(), altScores.data(), &altCount))
            return;

        anyScored = true;
        const auto vote = std::max (static_cast<double> (score) + 20.0, 0.05);
        sumScore[idx (pc)] += vote;
        if (const auto detune = detuneFromPitchClass (static_cast<double> (hz), pc); std::abs (detune) <= kTuningReach)
        {
            sumDetune[idx (pc)] += vote * detune;
            sumDetuneWeight[idx (pc)] += vote;
        }
        if (static_cast<double> (score) > bestScore[idx (pc)])
        {
            bestScore[idx (pc)] = static_cast<double> (score);
            bestHz[idx (pc)] = static_cast<double> (hz);
        }
        frameAltPcs = altPcs;
        frameAltScores = altScores;
        frameAltCount = altCount;
    };

    for (int start = 0; start + frameLen <= count; start += hop)
    {
        if (isCancelled())
            return {};
        scoreFrame (start);
    }
    scoreFrame (count - frameLen); // the newest samples always get a frame

    if (! anyScored || isCancelled())
        return {};

    int q = 0;
    for (int pc = 1; pc < 12; ++pc)
        if (sumScore[idx (pc)] > sumScore[idx (q)])
            q = pc;

    // A strong fifth below usually means q is the third harmonic of that note.
    const auto r = (q + 5) % 12;
    if (sumScore[idx (r)] > 1.0e-6 && bestHz[idx (q)] > 1.0 && bestHz[idx (r)] > 1.0)
    {
        const auto ratio = bestHz[idx (q)] / bestHz[idx (r)];
        const auto harmonicRatio = (ratio >= 2.7 && ratio <= 3.4) || (ratio >= 1.4 && ratio <= 1.6);
        if (harmonicRatio)
        {
            if (sumScore[idx (r)] >= 0.22 * sumScore[idx (q)])
                q = r;
        }
        else if (sumScore[idx (r)] >= 0.72 * sumScore[idx (q)] && bestHz[idx (r)] < bestHz[idx (q)])
        {
            q = r;
        }
    }

    if (bestHz[idx (q)] <= 1.0)
    {
        int fallback = -1;
        for (int pc = 0; pc < 12; ++pc)
            if (bestHz[idx (pc)] > 1.0 && (fallback < 0 || sumScore[idx (pc)] > sumScore[idx (fallback)]))
                fallback = pc;
        if (fallback < 0)
            return {};
        q = fallback;
    }

    auto hz = bestHz[idx (q)];
    if (const auto bestDetune = detuneFromPitchClass (hz, q); sumDetuneWeight[idx (q)] > 0.0 && std::abs (bestDetune) <= kTuningReach)
        hz *= std::exp2 ((sumDetune[idx (q)] / sumDetuneWeight[idx (q)] - bestDetune) / 12.0);
    result.hz = static_cast<float> (hz);
    result.valid = true;

    // Ranking by votes, with q in front.
    struct Ranked
    {
        int pc;
        double score;
    };
    std::array<Ranked, 13> ranking {};
    int numRanked = 0;
    for (int pc = 0; pc < 12; ++pc)
        if (sumScore[idx (pc)] > 0.0)
            ranking[idx (numRanked++)] = { pc, sumScore[idx (pc)] };
    std::stable_sort (ranking.begin(), ranking.begin() + numRanked, [] (const Ranked& a, const Ranked& b) { return a.score > b.score; });

    const auto qPos = std::find_if (ranking.begin(), ranking.begin() + numRanked, [q] (const Ranked& e) { return e.pc == q; });
    if (qPos != ranking.begin() + numRanked)
    {
        std::iter_swap (ranking.begin(), qPos);
    }
    else
    {
        std::copy_backward (ranking.begin(), ranking.begin() + numRanked, ranking.begin() + numRanked + 1);
        ranking[0] = { q, std::max (0.2, sumScore[idx (q)]) };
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
        for (int i = 0; i < frameAltCount; ++i)
            if (isRelatedToRoot (frameAltPcs[idx (i)], q))
                add (frameAltPcs[idx (i)], static_cast<double> (frameAltScores[idx (i)]));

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
        addUniqueCandidate (estimate, hps.topPitchClasses[idx (i)], std::clamp (hps.topScores[idx (i)] / maxScore, 0.08f, 0.95f));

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
