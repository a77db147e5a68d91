// The harmonic pitch tracker and detectKeyFromRecent, measured on tones made in code.

#include "support/DetectionFixtures.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

using TonvekKeyDetect::DetectBand;
using TonvekKeyDetect::MaterialMode;

namespace
{
// Used for every capture and for turning seconds into sample counts.
constexpr double sampleRate = 44100.0;

// Puts the whole clip into the detector's capture, then asks detectKeyFromRecent for exactly the
// clip's length. Two seconds of audio at 44100 Hz is 88200 samples, so the request is 2.0 s. The
// material is always singleNote here.
KeyEstimate detectSingleNote (PitchDetector& detector, const std::vector<float>& audio,
                              DetectBand band = DetectBand::full)
{
    DetectionFixtures::capture (detector, audio, sampleRate);
    return detector.detectKeyFromRecent (static_cast<double> (audio.size()) / sampleRate, true, MaterialMode::singleNote, band);
}

// s seconds of zeros, truncated to whole samples.
std::vector<float> silence (double s)
{
    return std::vector<float> (static_cast<size_t> (s * sampleRate), 0.0f);
}
} // namespace

// One parameterised tone: f0 and the amplitudes of its partials, fundamental first, go to
// TestSignals::harmonicTone. The expected pitch class uses 0 for C and 9 for A, and the expected
// cents are measured from the equal-tempered note. For sineA2Sharp, 1200 * log2 (113 / 110) is
// about 46.6, inside the 3-cent tolerance of 46.4.
struct SingleNoteCase
{
    const char* name;
    double f0;
    std::vector<float> partials;
    int pitchClass;
    double cents;
    double centsTolerance; ///< the parabolic peak reading loses precision on the lowest bins

    // Gives gtest the case's name when it prints a failing parameter.
    friend void PrintTo (const SingleNoteCase& c, std::ostream* os) { *os << c.name; }
};

class PitchDetectorSingleNote : public ::testing::TestWithParam<SingleNoteCase>
{
};

// The same detector reads the tone in three bands in turn, so each band's answer is also measured
// after the others have used it.
TEST_P (PitchDetectorSingleNote, FindsPitchClassAndCents)
{
    const auto& c = GetParam();
    PitchDetector detector;

    for (auto band : { DetectBand::full, DetectBand::octave3, DetectBand::octaves3And4 })
    {
        SCOPED_TRACE (static_cast<int> (band));
        const auto estimate = detectSingleNote (detector, TestSignals::harmonicTone (c.f0, sampleRate, static_cast<int> (2 * sampleRate), c.partials), band);

        ASSERT_TRUE (estimate.valid);
        EXPECT_EQ (estimate.pitchClass, c.pitchClass);
        // The reported hz is the note 48 plus the pitch class, not the input frequency. A 110 Hz A
        // reports note 57, which is 220 Hz, as the plain sine test below expects.
        EXPECT_NEAR (estimate.hz, DetectionFixtures::noteHz (48 + c.pitchClass), 0.01);
        EXPECT_TRUE (estimate.centsValid);
        EXPECT_NEAR (estimate.cents, c.cents, c.centsTolerance);
        ASSERT_GE (estimate.candidateCount, 1);
        EXPECT_EQ (estimate.candidates[0].pitchClass, c.pitchClass);
        // A lone note leaves its top candidate at full confidence.
        EXPECT_FLOAT_EQ (estimate.candidates[0].confidence, 1.0f);
    }
}

// The lambda makes each case's name the gtest test name. The lowest notes get the widest cents
// tolerance.
INSTANTIATE_TEST_SUITE_P (Tones, PitchDetectorSingleNote,
                          ::testing::Values (SingleNoteCase { "sineA2", 110.0, { 1.0f }, 9, 0.0, 3.0 },
                                             SingleNoteCase { "sineA2Sharp", 113.0, { 1.0f }, 9, 46.4, 3.0 },
                                             SingleNoteCase { "sineASharp2", 116.5, { 1.0f }, 10, -0.6, 3.0 },
                                             // A weak fundamental under strong 2nd and 3rd partials: still G, not its octave or fifth.
                                             SingleNoteCase { "gWithPartials", 98.0, { 0.3f, 1.0f, 1.0f }, 7, 0.0, 3.0 },
                                             SingleNoteCase { "lowC2", 65.4064, { 1.0f, 0.5f, 0.33f }, 0, 0.0, 6.0 },
                                             SingleNoteCase { "lowE1", 41.2034, { 1.0f, 0.8f, 0.6f, 0.4f }, 4, 0.0, 8.0 }),
                          [] (const ::testing::TestParamInfo<SingleNoteCase>& test) { return std::string (test.param.name); });

// A lone 110 Hz sine gives A, reported at 220 Hz, and exactly one candidate.
TEST (PitchDetector, SineAt110HzHasOneCandidate)
{
    PitchDetector detector;
    const auto estimate = detectSingleNote (detector, TestSignals::sine (110.0, sampleRate, static_cast<int> (2 * sampleRate)));
    ASSERT_TRUE (estimate.valid);
    EXPECT_EQ (estimate.pitchClass, 9);
    EXPECT_FLOAT_EQ (estimate.hz, 220.0f);
    EXPECT_EQ (estimate.candidateCount, 1);
}

TEST (PitchDetector, ChosenBinIsTheLowestPeakWithAnOctavePartner)
{
    // 98 Hz with strong partials at 196 and 294 Hz: the frame's fundamental is 98 Hz itself.
    PitchDetector detector;
    // The frame is scored directly without a capture, so the rate is set by hand first.
    detector.setSampleRate (sampleRate);
    const auto frame = TestSignals::harmonicTone (98.0, sampleRate, 16384, { 1.0f, 1.0f, 1.0f });

    const auto frameScore = detector.scoreHpsFrame (frame.data(), 16384, DetectBand::full);
    ASSERT_TRUE (frameScore.has_value());
    EXPECT_EQ (frameScore->pitchClass, 7);
    // A bin is 44100 / 16384, about 2.69 Hz wide, so this 0.5 Hz tolerance needs a reading between
    // bins.
    EXPECT_NEAR (frameScore->hz, 98.0, 0.5);
    ASSERT_GE (frameScore->altCount, 1);
    // The first alternative is also G, the octave partner of the chosen bin.
    EXPECT_EQ (frameScore->altPitchClasses[0], 7);

    // A silent frame has no fundamental.
    const std::vector<float> silent (16384, 0.0f);
    EXPECT_FALSE (detector.scoreHpsFrame (silent.data(), 16384, DetectBand::full).has_value());
}

TEST (PitchDetector, TooLittleAudioOrSilenceIsInvalid)
{
    PitchDetector detector;

    // Less than 0.2 s captured.
    DetectionFixtures::capture (detector, TestSignals::sine (110.0, sampleRate, static_cast<int> (0.15 * sampleRate)), sampleRate);
    // Only 0.15 s is captured, while 2 s is asked for and the floor is 0.2 s.
    EXPECT_FALSE (detector.detectKeyFromRecent (2.0, true, MaterialMode::singleNote, DetectBand::full).valid);

    // Enough captured but fewer than 512 samples asked for.
    DetectionFixtures::capture (detector, TestSignals::sine (110.0, sampleRate, static_cast<int> (sampleRate)), sampleRate);
    // 500 / 44100 s asks for 500 samples, under the 512-sample floor, even though a full second is
    // captured.
    const auto tiny = detector.detectKeyFromRecent (500.0 / sampleRate, true, MaterialMode::singleNote, DetectBand::full);
    EXPECT_FALSE (tiny.valid);
    // An invalid estimate carries pitch class -1.
    EXPECT_EQ (tiny.pitchClass, -1);

    // Silence, in every material.
    for (auto material : { MaterialMode::automatic, MaterialMode::singleNote, MaterialMode::mixLoop })
    {
        // A fresh detector for each material, so no earlier capture is left in it.
        PitchDetector quiet;
        DetectionFixtures::capture (quiet, silence (2.0), sampleRate);
        const auto estimate = quiet.detectKeyFromRecent (2.0, true, material, DetectBand::octaves3And4);
        EXPECT_FALSE (estimate.valid);
        EXPECT_EQ (estimate.pitchClass, -1);
        EXPECT_EQ (estimate.candidateCount, 0);
    }

    // A ring that was never prepared.
    PitchDetector empty;
    // This detector never captured anything.
    EXPECT_FALSE (empty.detectKeyFromRecent (2.0, true, MaterialMode::singleNote, DetectBand::full).valid);
}

TEST (PitchDetector, AnalysesOnlyTheLastSecondsAsked)
{
    // Four seconds of C2 then two seconds of A2: the last two seconds are A, the whole stretch mostly C.
    auto audio = TestSignals::harmonicTone (65.4064, sampleRate, static_cast<int> (4 * sampleRate), { 1.0f, 0.5f });
    const auto tail = TestSignals::harmonicTone (110.0, sampleRate, static_cast<int> (2 * sampleRate), { 1.0f, 0.5f });
    audio.insert (audio.end(), tail.begin(), tail.end());

    PitchDetector detector;
    DetectionFixtures::capture (detector, audio, sampleRate);
    // 1.5 s reaches back only into the final two seconds of A, so the answer is pitch class 9.
    EXPECT_EQ (detector.detectKeyFromRecent (1.5, true, MaterialMode::singleNote, DetectBand::full).pitchClass, 9);
    // 6 s covers four seconds of C and two of A, and C wins.
    EXPECT_EQ (detector.detectKeyFromRecent (6.0, true, MaterialMode::singleNote, DetectBand::full).pitchClass, 0);
}

// Reusing the detector's working buffers must not change any result. The comparisons are exact,
// not within a tolerance.
TEST (PitchDetector, ReusedBuffersGiveTheSameAnswerAgain)
{
    PitchDetector detector;
    const auto chordAudio = DetectionFixtures::progression (7, false, sampleRate, 0.75, true);
    DetectionFixtures::capture (detector, chordAudio, sampleRate);
    const auto first = detector.detectKeyFromRecent (3.0, true, MaterialMode::mixLoop, DetectBand::octaves3And4);

    // Something else in between, with other lengths and another band.
    DetectionFixtures::capture (detector, TestSignals::sine (113.0, sampleRate, static_cast<int> (5 * sampleRate)), sampleRate);
    (void) detector.detectKeyFromRecent (5.0, false, MaterialMode::automatic, DetectBand::full);
    (void) detector.detectKeyFromRecent (0.3, true, MaterialMode::singleNote, DetectBand::octave3);

    // The same chord audio is captured again, so the second answer must equal the first.
    DetectionFixtures::capture (detector, chordAudio, sampleRate);
    const auto again = detector.detectKeyFromRecent (3.0, true, MaterialMode::mixLoop, DetectBand::octaves3And4);

    ASSERT_TRUE (first.valid);
    EXPECT_EQ (again.pitchClass, first.pitchClass);
    EXPECT_EQ (again.cents, first.cents);
    ASSERT_EQ (again.candidateCount, first.candidateCount);
    for (int i = 0; i < first.candidateCount; ++i)
    {
        EXPECT_EQ (again.candidates[i].pitchClass, first.candidates[i].pitchClass);
        EXPECT_EQ (again.candidates[i].confidence, first.candidates[i].confidence);
    }
}

TEST (PitchDetector, LimitedBandKeepsTheKeyDetectorsAnswerForMixAndAuto)
{
    // A lone D3 (146.8 Hz) with harmonics: in Mix / loop and Auto the key detector names it in
    // every band; the pitch tracker no longer replaces a loop's key by its loudest note.
    PitchDetector detector;
    // Three seconds of a D3 tone, pitch class 2, asked for in full.
    DetectionFixtures::capture (detector, TestSignals::harmonicTone (DetectionFixtures::noteHz (50, 20.0), sampleRate, static_cast<int> (3 * sampleRate), { 1.0f, 0.6f, 0.4f }), sampleRate);

    for (auto band : { DetectBand::octave3, DetectBand::octaves3And4, DetectBand::full })
        for (auto material : { MaterialMode::automatic, MaterialMode::mixLoop })
        {
            // The same capture is asked for in every band and every material.
            const auto estimate = detector.detectKeyFromRecent (3.0, true, material, band);
            ASSERT_TRUE (estimate.valid);
            EXPECT_EQ (estimate.pitchClass, 2);
            EXPECT_EQ (estimate.candidates[0].pitchClass, 2);
        }
}

// Every 97th sample becomes NaN, and then infinity, in both the single-frame score and the full
// detection.
TEST (PitchDetector, NonFiniteSamplesNeverReachAnIntegerCast)
{
    // NaN or infinity in the capture: an answer or none, never a wild frequency or undefined
    // behaviour (the sanitizer build checks the float-to-int conversions).
    PitchDetector detector;
    detector.setSampleRate (sampleRate);
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        auto frame = TestSignals::harmonicTone (220.0, sampleRate, 16384, DetectionFixtures::sawLikePartials());
        for (size_t i = 0; i < frame.size(); i += 97)
            frame[i] = bad;
        const auto score = detector.scoreHpsFrame (frame.data(), 16384, DetectBand::full);
        // Either no score, or a frequency that is finite.
        EXPECT_TRUE (! score || std::isfinite (score->hz));

        DetectionFixtures::capture (detector, frame, sampleRate);
        for (auto material : { MaterialMode::singleNote, MaterialMode::mixLoop, MaterialMode::automatic })
        {
            // 0.37 s is 16317 samples, just under the 16384 samples captured.
            const auto estimate = detector.detectKeyFromRecent (0.37, true, material, DetectBand::octaves3And4);
            // A valid estimate must name a pitch class in 0..11 with finite cents.
            EXPECT_TRUE (! estimate.valid || (estimate.pitchClass >= 0 && estimate.pitchClass < 12 && std::isfinite (estimate.cents)));
        }
    }
}
