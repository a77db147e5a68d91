// The key detector's profile stages and candidate rules.

#include "support/DetectionFixtures.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

using namespace TonvekKeyDetect;

namespace
{
constexpr double sampleRate = 44100.0;

std::vector<int> roots (const Result& r)
{
    std::vector<int> out;
    for (int i = 0; i < r.candidateCount; ++i)
        out.push_back (r.candidates[static_cast<size_t> (i)].root);
    return out;
}
} // namespace

TEST (KeyDetectCandidates, PushKeepsThreeDistinctRootsHighestFirst)
{
    Result r;
    Detector::pushCandidate (r, 4, false, 0.01f); // an empty list takes even a tiny confidence
    ASSERT_EQ (r.candidateCount, 1);

    Detector::pushCandidate (r, 7, false, 0.04f); // ignored once the list is not empty
    EXPECT_EQ (r.candidateCount, 1);

    Detector::pushCandidate (r, 0, false, 0.5f);
    Detector::pushCandidate (r, 9, true, 0.3f);
    EXPECT_EQ (roots (r), (std::vector<int> { 0, 9, 4 }));

    // The same root again keeps one entry with the higher confidence and its flag.
    Detector::pushCandidate (r, 9, false, 0.7f);
    EXPECT_EQ (roots (r), (std::vector<int> { 9, 0, 4 }));
    EXPECT_FALSE (r.candidates[0].minor);
    EXPECT_FLOAT_EQ (r.candidates[0].confidence, 0.7f);
    Detector::pushCandidate (r, 9, true, 0.2f);
    EXPECT_FLOAT_EQ (r.candidates[0].confidence, 0.7f);
    EXPECT_FALSE (r.candidates[0].minor);

    // A fourth root replaces the weakest only when it is stronger.
    Detector::pushCandidate (r, 2, false, 0.005f);
    Detector::pushCandidate (r, 2, false, 0.009f);
    EXPECT_EQ (roots (r), (std::vector<int> { 9, 0, 4 }));
    Detector::pushCandidate (r, 2, false, 0.6f);
    EXPECT_EQ (roots (r), (std::vector<int> { 9, 2, 0 }));
}

TEST (KeyDetectCandidates, PrimaryCandidateComesFirst)
{
    // Listed further down: moved to the front, the others keep their order.
    Result r;
    r.valid = true;
    r.root = 5;
    r.confidence = 0.2f;
    Detector::pushCandidate (r, 1, false, 0.9f);
    Detector::pushCandidate (r, 3, false, 0.8f);
    Detector::pushCandidate (r, 5, false, 0.1f);
    Detector::ensurePrimaryCandidate (r);
    EXPECT_EQ (roots (r), (std::vector<int> { 5, 1, 3 }));
    EXPECT_FLOAT_EQ (r.candidates[0].confidence, 0.2f);

    // Not listed and too weak to enter a full list: it overwrites the first entry.
    Result full;
    full.valid = true;
    full.root = 11;
    full.confidence = 0.01f;
    Detector::pushCandidate (full, 1, false, 0.9f);
    Detector::pushCandidate (full, 2, false, 0.8f);
    Detector::pushCandidate (full, 3, false, 0.7f);
    Detector::ensurePrimaryCandidate (full);
    EXPECT_EQ (roots (full), (std::vector<int> { 11, 2, 3 }));
    EXPECT_FLOAT_EQ (full.candidates[0].confidence, 0.06f);

    // Not listed with room to spare: the others shift down.
    Result room;
    room.valid = true;
    room.root = 11;
    room.confidence = 0.02f;
    Detector::pushCandidate (room, 1, false, 0.9f);
    Detector::ensurePrimaryCandidate (room);
    EXPECT_EQ (roots (room), (std::vector<int> { 11, 1 }));

    // An invalid result is left alone.
    Result invalid;
    Detector::ensurePrimaryCandidate (invalid);
    EXPECT_EQ (invalid.candidateCount, 0);
}

TEST (KeyDetectScaleFit, ScaleFitAgainstWeights)
{
    const auto empty = Detector::scaleFitAgainstWeights ({}, 3);
    EXPECT_DOUBLE_EQ (empty.fit, 0.5);
    EXPECT_FALSE (empty.minor);

    // A C major triad with the major seventh: inside C major, outside every C minor scale.
    PitchWeights cMajor {};
    cMajor[0] = cMajor[4] = cMajor[7] = cMajor[11] = 1.0;
    const auto major = Detector::scaleFitAgainstWeights (cMajor, 0);
    EXPECT_NEAR (major.fit, 4.0 / (4.0 + 1.0e-18), 1.0e-12);
    EXPECT_FALSE (major.minor);

    // A C harmonic-minor collection: minor wins, and C major, with D# and G# outside it, fits worse.
    PitchWeights cHarmonic {};
    for (int pc : { 0, 2, 3, 5, 7, 8, 11 })
        cHarmonic[static_cast<size_t> (pc)] = 1.0;
    const auto harmonic = Detector::scaleFitAgainstWeights (cHarmonic, 0);
    EXPECT_DOUBLE_EQ (harmonic.fit, 7.0 / (7.0 + 1.0e-18));
    EXPECT_TRUE (harmonic.minor);
    EXPECT_LT (tonicFit (cHarmonic, 0, Scale::maj), harmonic.fit - 0.2);
}

TEST (KeyDetectProfiles, ShiftToRoot)
{
    EXPECT_EQ (Detector::rootOfShift (0), 0);
    EXPECT_EQ (Detector::rootOfShift (1), 0);
    EXPECT_EQ (Detector::rootOfShift (2), 1);
    EXPECT_EQ (Detector::rootOfShift (35), 0); // a third of a semitone below C is still C
    EXPECT_EQ (Detector::rootOfShift (33), 11);
}

TEST (KeyDetectProfiles, EveryTransposedScaleFindsItsRoot)
{
    Detector detector;
    for (int key = 0; key < 12; ++key)
    {
        SCOPED_TRACE (key);
        // A major scale with a strong tonic triad.
        Chroma c {};
        for (int degree : { 0, 2, 4, 5, 7, 9, 11 })
            c[static_cast<size_t> (3 * ((key + degree) % 12))] = 0.5;
        for (int degree : { 0, 4, 7 })
            c[static_cast<size_t> (3 * ((key + degree) % 12))] = 1.0;

        const auto r = detector.keyFromChroma (c);
        ASSERT_TRUE (r.valid);
        EXPECT_EQ (r.root, key);
        ASSERT_GE (r.candidateCount, 1);
        EXPECT_EQ (r.candidates[0].root, key);
        EXPECT_GT (r.confidence, 0.05f);
    }

    // Shifted by a third of a semitone downwards: bins 3k - 1 carry the notes and the root is unchanged.
    Chroma flat {};
    for (int degree : { 0, 4, 7 })
        flat[static_cast<size_t> ((3 * degree + 35) % 36)] = 1.0;
    EXPECT_EQ (detector.keyFromChroma (flat).root, 0);
}

TEST (KeyDetectProfiles, FlatChromaIsInvalid)
{
    Detector detector;
    Chroma flat;
    flat.fill (0.7);
    const auto r = detector.keyFromChroma (flat);
    EXPECT_FALSE (r.valid);
    EXPECT_DOUBLE_EQ (detector.correlate (flat, 0, 0), 0.0);
    EXPECT_DOUBLE_EQ (detector.correlate (Chroma {}, 2, 5), 0.0);
}

TEST (KeyDetectAnalyse, ShortOrQuietInputIsInvalid)
{
    Detector detector;
    const auto tone = TestSignals::sine (261.63, sampleRate, 511);
    const auto shortResult = detector.analyse (tone.data(), 511, sampleRate, true, MaterialMode::mixLoop, DetectBand::full);
    EXPECT_FALSE (shortResult.valid);
    EXPECT_EQ (shortResult.candidateCount, 0);

    const auto quiet = TestSignals::sine (261.63, sampleRate, static_cast<int> (sampleRate), 0.002f); // RMS 0.0014
    const auto quietResult = detector.analyse (quiet.data(), static_cast<int> (quiet.size()), sampleRate, true, MaterialMode::mixLoop, DetectBand::full);
    EXPECT_FALSE (quietResult.valid);
    EXPECT_EQ (quietResult.candidateCount, 0);

    EXPECT_FALSE (detector.analyse (nullptr, 4096, sampleRate, true, MaterialMode::mixLoop, DetectBand::full).valid);
    EXPECT_FALSE (detector.analyse (quiet.data(), 4096, 0.5, true, MaterialMode::mixLoop, DetectBand::full).valid);
}

TEST (KeyDetectAnalyse, ChordProgressionsInEveryKey)
{
    // I-IV-V-I and i-iv-v-i of harmonic tones, no bass line; Key from Bass off.
    Detector detector;
    for (int key = 0; key < 12; ++key)
        for (bool minorKey : { false, true })
        {
            SCOPED_TRACE (::testing::Message() << "key " << key << (minorKey ? "m" : ""));
            const auto audio = DetectionFixtures::progression (key, minorKey, sampleRate, 0.75, false);
            for (auto material : { MaterialMode::automatic, MaterialMode::mixLoop })
            {
                const auto r = detector.analyse (audio.data(), static_cast<int> (audio.size()), sampleRate, false, material, DetectBand::full);
                ASSERT_TRUE (r.valid);
                EXPECT_EQ (r.root, key);
                EXPECT_EQ (r.candidates[0].root, key);
            }
        }
}

TEST (KeyDetectAnalyse, WhiteningIgnoresEmptySpectrum)
{
    // A pure-sine triad leaves most of 200 ... 3500 Hz empty; only its three notes may count.
    Detector detector;
    for (int key : { 0, 2, 7 })
    {
        std::vector<float> audio (static_cast<size_t> (2 * sampleRate), 0.0f);
        for (int interval : { 0, 4, 7 })
            DetectionFixtures::mixInto (audio, TestSignals::sine (DetectionFixtures::noteHz (60 + key + interval), sampleRate, static_cast<int> (audio.size())), 0.3f);
        const auto r = detector.analyse (audio.data(), static_cast<int> (audio.size()), sampleRate, false, MaterialMode::automatic, DetectBand::full);
        ASSERT_TRUE (r.valid);
        EXPECT_EQ (r.root, key);
    }
}
