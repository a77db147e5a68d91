// Detection at high sample rates: the capture is brought down to 44.1 or 48 kHz first, so
// the analysis hears the same thing at 96 kHz as at 48 kHz.

#include "detection/AnalysisDecimator.h"
#include "support/DetectionFixtures.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

using TonvekKeyDetect::DetectBand;
using TonvekKeyDetect::MaterialMode;

TEST (AnalysisDecimator, FactorsForCommonRates)
{
    const std::pair<double, int> cases[] = { { 22050.0, 1 }, { 44100.0, 1 }, { 48000.0, 1 }, { 64000.0, 1 }, { 88200.0, 2 }, { 96000.0, 2 }, { 176400.0, 4 }, { 192000.0, 4 }, { 0.0, 1 } };
    for (const auto& [rate, factor] : cases)
        EXPECT_EQ (tonvek::AnalysisDecimator::factorFor (rate), factor) << rate;
}

TEST (AnalysisDecimator, KeepsTheAudibleBandAndRemovesWhatWouldFold)
{
    struct Case
    {
        double rate, hz, expectDb; ///< expectDb: the level kept, or a ceiling when negative
    };
    // 30 kHz at 96 kHz would fold to 18 kHz at 48 kHz; 60 kHz at 192 kHz to 12 kHz.
    const Case cases[] = { { 96000.0, 1000.0, 0.0 }, { 96000.0, 15000.0, 0.0 }, { 96000.0, 30000.0, -70.0 }, { 192000.0, 1000.0, 0.0 }, { 192000.0, 60000.0, -70.0 } };
    tonvek::AnalysisDecimator decimator;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        const auto factor = tonvek::AnalysisDecimator::factorFor (c.rate);
        auto samples = TestSignals::sine (c.hz, c.rate, static_cast<int> (c.rate), 0.5f);
        const auto before = TestSignals::levelDb (samples.data(), static_cast<int> (samples.size()), c.rate, c.hz);
        decimator.decimate (samples, factor);
        const auto rate = c.rate / factor;
        ASSERT_EQ (samples.size(), static_cast<size_t> (rate));
        // Away from the ends, where the filter reads past the capture.
        const auto* middle = samples.data() + 1000;
        const auto count = static_cast<int> (samples.size()) - 2000;
        if (c.expectDb == 0.0)
        {
            EXPECT_NEAR (TestSignals::levelDb (middle, count, rate, c.hz), before, 0.1);
        }
        else
        {
            const auto folded = rate - std::fmod (c.hz, rate);
            EXPECT_LT (TestSignals::levelDb (middle, count, rate, folded), before + c.expectDb);
        }
    }
}

TEST (AnalysisDecimator, DetectionReadsTheSameAt48And96kHz)
{
    // A low bass note and a loop with its bass an octave down: at 96 kHz the fixed-length
    // analysis frames once spanned half the time and resolved the bass half as finely.
    PitchDetector detector;
    for (const auto rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto bass = TestSignals::harmonicTone (DetectionFixtures::noteHz (28, 12.0), rate, static_cast<int> (3 * rate),
                                                     { 0.5f, 1.0f, 0.6f, 0.4f, 0.2f });
        DetectionFixtures::capture (detector, bass, rate);
        const auto note = detector.detectKeyFromRecent (3.0, true, MaterialMode::singleNote, DetectBand::full);
        ASSERT_TRUE (note.valid);
        EXPECT_EQ (note.pitchClass, 4); // E1
        EXPECT_NEAR (note.cents, 12.0, 1.0);

        int right = 0;
        for (int tonic = 0; tonic < 12; ++tonic)
        {
            DetectionFixtures::capture (detector, DetectionFixtures::progression (tonic, tonic % 2 == 1, rate, 1.0, true, 1), rate);
            const auto key = detector.detectKeyFromRecent (4.0, true, MaterialMode::mixLoop, DetectBand::full);
            right += key.valid && key.pitchClass == tonic ? 1 : 0;
        }
        EXPECT_EQ (right, 12);
    }
}
