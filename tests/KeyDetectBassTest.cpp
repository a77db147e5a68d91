// Bass-root estimation and its fusion with the profile result.

#include "support/DetectionFixtures.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

using namespace TonvekKeyDetect;

namespace
{
constexpr double sampleRate = 44100.0;

/** A bass line of one note per second: the given MIDI notes as harmonic tones. */
std::vector<float> bassLine (std::initializer_list<int> notes)
{
    std::vector<float> out;
    for (auto note : notes)
    {
        const auto segment = DetectionFixtures::chord ({ note }, sampleRate, static_cast<int> (sampleRate), 0.3f);
        out.insert (out.end(), segment.begin(), segment.end());
    }
    return out;
}

PitchWeights weightsOf (std::initializer_list<int> pitchClasses, double weight = 1.0)
{
    PitchWeights w {};
    for (auto pc : pitchClasses)
        w[static_cast<size_t> (pc)] = weight;
    return w;
}

struct BassEstimate
{
    bool usable = false;
    int root = -1;
    float confidence = 0.0f;
    bool minor = false;
};

BassEstimate estimateBass (Detector& detector, const std::vector<float>& audio)
{
    BassEstimate e;
    e.root = 0;
    e.usable = detector.estimateBassRoot (audio.data(), static_cast<int> (audio.size()), sampleRate, e.root, e.confidence, &e.minor);
    return e;
}
} // namespace

TEST (KeyDetectBass, NoEnergyBelowTheBassRangeGivesNoRoot)
{
    // C major chords two octaves up: nothing below 250 Hz but window skirts and rounding noise.
    Detector detector;
    std::vector<float> audio;
    for (int root : { 72, 77, 79, 72 })
    {
        const auto segment = DetectionFixtures::chord ({ root, root + 4, root + 7 }, sampleRate, static_cast<int> (sampleRate));
        audio.insert (audio.end(), segment.begin(), segment.end());
    }
    EXPECT_FALSE (estimateBass (detector, audio).usable);

    // So Key from Bass changes nothing.
    const auto plain = detector.analyse (audio.data(), static_cast<int> (audio.size()), sampleRate, false, MaterialMode::automatic, DetectBand::full);
    const auto withBass = detector.analyse (audio.data(), static_cast<int> (audio.size()), sampleRate, true, MaterialMode::automatic, DetectBand::full);
    ASSERT_TRUE (plain.valid);
    EXPECT_EQ (withBass.root, plain.root);
    EXPECT_EQ (withBass.confidence, plain.confidence);
    EXPECT_EQ (withBass.candidateCount, plain.candidateCount);
}

TEST (KeyDetectBass, SingleFrameIsTheOnlyCandidate)
{
    // 4096 samples: one frame, one observation; it is its own 10th percentile and highest value.
    Detector detector;
    const auto audio = TestSignals::harmonicTone (110.0, sampleRate, 4096, { 1.0f, 0.5f, 0.3f });
    const auto e = estimateBass (detector, audio);
    EXPECT_TRUE (e.usable);
    EXPECT_EQ (e.root, 9);
    EXPECT_FLOAT_EQ (e.confidence, 1.0f); // the whole score, times (0.55 * 0.5 + 0.75), clamped
}

TEST (KeyDetectBass, BassLinesInEveryKey)
{
    // Tonic, subdominant, dominant, tonic, in octaves 2 and 3: the tonic is the root.
    Detector detector;
    int correctLow = 0;
    for (int key = 0; key < 12; ++key)
    {
        SCOPED_TRACE (key);
        const auto high = estimateBass (detector, bassLine ({ 48 + key, 53 + key, 55 + key, 48 + key }));
        EXPECT_TRUE (high.usable);
        EXPECT_EQ (high.root, key);

        const auto low = estimateBass (detector, bassLine ({ 36 + key, 41 + key, 43 + key, 36 + key }));
        correctLow += low.root == key ? 1 : 0;
    }
    // Octave 2 lies 4 ... 7 Hz per semitone on 10.8 Hz bins; read between bins it still comes out right mostly.
    EXPECT_GE (correctLow, 10);
}

TEST (KeyDetectBass, AutoFallbackPrefersTheNoteTheDominantIsTheFifthOf)
{
    // G dominates and C, a fifth below, has 40 % of its weight: the root is C with G second.
    auto w = weightsOf ({ 2, 4, 9 }, 0.05);
    w[7] = 1.0;
    w[0] = 0.4;
    auto r = Detector::rootFromDominantPitchClass (w);
    ASSERT_TRUE (r.valid);
    EXPECT_EQ (r.root, 0);
    ASSERT_GE (r.candidateCount, 2);
    EXPECT_EQ (r.candidates[0].root, 0);
    EXPECT_EQ (r.candidates[1].root, 7);

    // Below 35 % the dominant itself is the root, and C follows it.
    w[0] = 0.3;
    r = Detector::rootFromDominantPitchClass (w);
    EXPECT_EQ (r.root, 7);
    EXPECT_EQ (r.candidates[0].root, 7);
    EXPECT_EQ (r.candidates[1].root, 0);
    EXPECT_NEAR (r.confidence, 1.0 / (1.0 + 0.3 + 0.15), 1.0e-6);

    // A strong runner-up that is not a fifth below does not take over.
    w[0] = 0.0;
    w[2] = 0.9;
    EXPECT_EQ (Detector::rootFromDominantPitchClass (w).root, 7);
}

TEST (KeyDetectFusion, BassOnTheTonicOfADiatonicCollectionStands)
{
    // Every major key with its tonic in the bass stays major on that tonic, although the
    // same collection fits its relative minor exactly as well.
    for (int key = 0; key < 12; ++key)
    {
        SCOPED_TRACE (key);
        PitchWeights w {};
        for (int degree : { 0, 2, 4, 5, 7, 9, 11 })
            w[static_cast<size_t> ((key + degree) % 12)] = 1.0;

        bool minor = true;
        const auto fused = Detector::resolveTonicFromPitchCollection (w, key, 0.5f, minor);
        EXPECT_EQ (fused.root, key);
        EXPECT_FALSE (minor);
        EXPECT_GE (fused.confidence, 0.5f);

        // Its relative minor in the bass is taken as the minor tonic.
        const auto relative = (key + 9) % 12;
        minor = false;
        const auto fusedMinor = Detector::resolveTonicFromPitchCollection (w, relative, 0.5f, minor);
        EXPECT_EQ (fusedMinor.root, relative);
        EXPECT_TRUE (minor);
    }
}

TEST (KeyDetectFusion, ClearlyBetterScaleMovesTheRoot)
{
    // A harmonic-minor collection (G# raised) over its relative major in the bass: the minor
    // tonic fits clearly better and replaces the bass, with the fit as confidence.
    const auto w = weightsOf ({ 9, 11, 0, 2, 4, 5, 8 });
    bool minor = false;
    const auto fused = Detector::resolveTonicFromPitchCollection (w, 0, 0.3f, minor);
    EXPECT_EQ (fused.root, 9);
    EXPECT_TRUE (minor);
    EXPECT_FLOAT_EQ (fused.confidence, 1.0f);
}

TEST (KeyDetectFusion, FusedRootReplacesTheProfileRoot)
{
    Detector detector;

    // A C major chroma; the profile said G with its own candidates.
    Chroma chroma {};
    for (int pc : { 0, 4, 7 })
        chroma[static_cast<size_t> (3 * pc)] = 1.0;
    Result profile;
    profile.valid = true;
    profile.root = 7;
    profile.confidence = 0.95f;
    profile.margin = 0.3f;
    Detector::pushCandidate (profile, 7, false, 0.95f);
    Detector::pushCandidate (profile, 2, false, 0.9f);
    Detector::pushCandidate (profile, 4, true, 0.85f);

    const auto r = detector.fuseBassWithProfile (chroma, profile, 0, 0.6f, false);
    EXPECT_TRUE (r.valid);
    EXPECT_EQ (r.root, 0);
    EXPECT_FALSE (r.minor);
    EXPECT_LE (r.candidateCount, 3);
    EXPECT_EQ (r.candidates[0].root, 0);
    int keptProfileCandidates = 0;
    for (int i = 1; i < r.candidateCount; ++i)
        for (int root : { 7, 2, 4 })
            keptProfileCandidates += r.candidates[static_cast<size_t> (i)].root == root ? 1 : 0;
    EXPECT_EQ (keptProfileCandidates, r.candidateCount - 1);
    EXPECT_GE (keptProfileCandidates, 1);

    // Agreeing with the profile: its confidence plus 0.05 c', not clamped to 1.
    Result agreeing = profile;
    agreeing.root = 0;
    agreeing.confidence = 0.99f;
    const auto same = detector.fuseBassWithProfile (chroma, agreeing, 0, 1.0f, false);
    EXPECT_EQ (same.root, 0);
    EXPECT_FLOAT_EQ (same.confidence, 1.04f);
    EXPECT_FLOAT_EQ (same.margin, 0.3f);

    // No correlation at the fused root: its own confidence, the profile's margin.
    const auto flat = detector.fuseBassWithProfile (Chroma {}, profile, 5, 0.3f, true);
    EXPECT_EQ (flat.root, 5);
    EXPECT_TRUE (flat.minor);
    EXPECT_FLOAT_EQ (flat.confidence, 0.3f);
    EXPECT_FLOAT_EQ (flat.margin, 0.3f);
    EXPECT_EQ (flat.candidates[0].root, 5);
}

TEST (KeyDetectFusion, PedalBassDecidesUnderChords)
{
    // C major chords over an A pedal: with Key from Bass the root is A and C stays a candidate;
    // without it the chords alone say C.
    Detector detector;
    auto audio = DetectionFixtures::progression (0, false, sampleRate, 0.75, false);
    DetectionFixtures::mixInto (audio, DetectionFixtures::chord ({ 45 }, sampleRate, static_cast<int> (audio.size()), 0.3f));

    const auto plain = detector.analyse (audio.data(), static_cast<int> (audio.size()), sampleRate, false, MaterialMode::automatic, DetectBand::full);
    EXPECT_EQ (plain.root, 0);

    const auto fused = detector.analyse (audio.data(), static_cast<int> (audio.size()), sampleRate, true, MaterialMode::automatic, DetectBand::full);
    ASSERT_TRUE (fused.valid);
    EXPECT_EQ (fused.root, 9);
    EXPECT_EQ (fused.candidates[0].root, 9);
    bool keptC = false;
    for (int i = 0; i < fused.candidateCount; ++i)
        keptC = keptC || fused.candidates[static_cast<size_t> (i)].root == 0;
    EXPECT_TRUE (keptC);

    // Mix / loop fuses even with Key from Bass off.
    EXPECT_EQ (detector.analyse (audio.data(), static_cast<int> (audio.size()), sampleRate, false, MaterialMode::mixLoop, DetectBand::full).root, 9);
}
