// Bass-root estimation, the Auto fallback on the dominant pitch class, and the bass
// deciding the key under chords.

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

Detector::BassEstimate estimateBass (Detector& detector, const std::vector<float>& audio)
{
    return detector.estimateBassRoot (audio.data(), static_cast<int> (audio.size()), sampleRate);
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
    EXPECT_GT (e.confidence, 0.5f); // the only note there is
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
    EXPECT_GT (r.confidence, r.candidates[1].confidence);

    // A strong runner-up that is not a fifth below does not take over.
    w[0] = 0.0;
    w[2] = 0.9;
    EXPECT_EQ (Detector::rootFromDominantPitchClass (w).root, 7);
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
