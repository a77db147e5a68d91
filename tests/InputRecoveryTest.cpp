// Bad samples in the input (NaN, infinities, absurdly large values) must not
// poison the processor: the output stays finite, sounds as it should again
// within a second, and nothing that keeps a history of the input (engines,
// dry path, detection capture, tempo estimate) carries the fault on.

#include "support/ProcessorHarness.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int block = 512;

int at (double seconds) { return static_cast<int> (seconds * sampleRate); }

// The timeline every case runs: a 440 Hz tone with two stretches of bad
// samples, the second one while the processor is fully bypassed.
constexpr double firstFaultStart = 1.0, firstFaultEnd = 1.1;
constexpr double bypassOn = 3.1, bypassOff = 5.0;
constexpr double secondFaultStart = 3.6, secondFaultEnd = 3.7;
constexpr double totalSeconds = 6.5;

struct RecoveryCase
{
    const char* name;
    bool pitchMode;
    int channels;
    float bad; ///< the bad value; its sign alternates from sample to sample
};

std::ostream& operator<< (std::ostream& out, const RecoveryCase& c) { return out << c.name; }

/** The tone, with bad samples in both fault stretches when `withFaults`:
    every sample in the first half of a stretch, every third one in the
    second half (good samples in between must come through). */
std::vector<float> makeInput (float bad, bool withFaults)
{
    auto x = TestSignals::sine (440.0, sampleRate, at (totalSeconds), 0.5f);
    if (! withFaults)
        return x;

    for (const auto& [start, end] : { std::pair { firstFaultStart, firstFaultEnd }, std::pair { secondFaultStart, secondFaultEnd } })
    {
        const auto middle = (at (start) + at (end)) / 2;
        for (int i = at (start); i < at (end); ++i)
            if (i < middle || i % 3 == 0)
                x[static_cast<size_t> (i)] = (i % 2 == 0) ? bad : -bad;
    }
    return x;
}

struct Run
{
    ProcessorHarness::Channels out;
    std::vector<float> capture; ///< the whole detection capture ring at the end
    double standaloneBpm = 0.0;
    double displayBpm = 0.0;
};

Run runTimeline (const RecoveryCase& c, bool withFaults)
{
    ProcessorHarness harness (c.channels, sampleRate, block, true);
    auto& processor = *harness.processor;
    processor.setShiftHz (300.0f);
    processor.setPitchRatioMode (c.pitchMode);
    harness.prepare();

    Run run;
    run.out = harness.run (harness.replicate (makeInput (c.bad, withFaults)), block, {},
                           [] (int start) { return start >= at (bypassOn) && start < at (bypassOff); });

    const auto& ring = processor.getCaptureRing();
    run.capture.resize (static_cast<size_t> (ring.size()));
    ring.copyRecent (run.capture.data(), ring.size());
    run.standaloneBpm = processor.getStandaloneBpm();
    run.displayBpm = processor.getDisplayBpm();
    return run;
}

/** The clean run of a layout and engine, made once. */
const Run& referenceFor (const RecoveryCase& c)
{
    static std::map<std::pair<bool, int>, Run> cache;
    const auto key = std::pair { c.pitchMode, c.channels };
    if (cache.count (key) == 0)
        cache.emplace (key, runTimeline (c, false));
    return cache.at (key);
}

int firstNonFinite (const std::vector<float>& x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (! std::isfinite (x[i]))
            return static_cast<int> (i);
    return -1;
}

float peakIn (const std::vector<float>& x, int from, int to)
{
    float peak = 0.0f;
    for (int i = from; i < to; ++i)
        peak = std::max (peak, std::abs (x[static_cast<size_t> (i)]));
    return peak;
}
} // namespace

class InputRecovery : public ::testing::TestWithParam<RecoveryCase>
{
};

TEST_P (InputRecovery, OutputStaysFiniteAndSoundsRightAgainWithinASecond)
{
    const auto& c = GetParam();
    const auto faulty = runTimeline (c, true);
    const auto& clean = referenceFor (c);

    for (int ch = 0; ch < c.channels; ++ch)
    {
        SCOPED_TRACE ("channel " + std::to_string (ch));
        const auto& out = faulty.out[static_cast<size_t> (ch)];
        const auto& ref = clean.out[static_cast<size_t> (ch)];

        ASSERT_EQ (firstNonFinite (out), -1);

        const auto cleanPeak = peakIn (ref, 0, at (totalSeconds));

        // Samples that are not numbers become gaps of silence: the clicks at
        // their edges may stand out a little, nothing more.
        if (! std::isfinite (c.bad))
        {
            EXPECT_LE (peakIn (out, 0, at (totalSeconds)), 1.5f * cleanPeak);
        }

        // One second after each fault the output sounds as without it: the
        // same level and the same shifted tone, processed and bypassed alike.
        for (const auto& [from, to] : { std::pair { firstFaultEnd + 1.0, bypassOn }, std::pair { bypassOff + 1.0, totalSeconds } })
        {
            SCOPED_TRACE ("from " + std::to_string (from) + " s");
            const auto n = at (to) - at (from);
            const auto* o = out.data() + at (from);
            const auto* r = ref.data() + at (from);
            EXPECT_LE (peakIn (out, at (from), at (to)), cleanPeak * 1.05f);
            EXPECT_NEAR (20.0 * std::log10 (TestSignals::rms (o, n) / TestSignals::rms (r, n)), 0.0, 0.5);
            EXPECT_NEAR (TestSignals::peakFrequency (o, n, sampleRate), TestSignals::peakFrequency (r, n, sampleRate), 1.0);
        }

        // Fully bypassed, the dry path carries the delayed input, sample for sample.
        for (int i = at (secondFaultEnd + 1.0); i < at (bypassOff); ++i)
            ASSERT_EQ (out[static_cast<size_t> (i)], ref[static_cast<size_t> (i)]) << "bypassed sample " << i;
    }

    // The detection capture and the tempo estimate hold numbers only.
    EXPECT_EQ (firstNonFinite (faulty.capture), -1);
    EXPECT_TRUE (std::isfinite (faulty.standaloneBpm));
    EXPECT_TRUE (std::isfinite (faulty.displayBpm));
}

namespace
{
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr auto infinity = std::numeric_limits<float>::infinity();
} // namespace

INSTANTIATE_TEST_SUITE_P (Faults, InputRecovery,
                          ::testing::Values (RecoveryCase { "BodeMonoNaN", false, 1, notANumber },
                                             RecoveryCase { "BodeMonoInfinity", false, 1, infinity },
                                             RecoveryCase { "BodeMonoHuge", false, 1, 1.0e30f },
                                             RecoveryCase { "BodeStereoNaN", false, 2, notANumber },
                                             RecoveryCase { "BodeStereoInfinity", false, 2, infinity },
                                             RecoveryCase { "BodeStereoHuge", false, 2, 1.0e30f },
                                             RecoveryCase { "PitchMonoNaN", true, 1, notANumber },
                                             RecoveryCase { "PitchMonoInfinity", true, 1, infinity },
                                             RecoveryCase { "PitchMonoHuge", true, 1, 1.0e30f },
                                             RecoveryCase { "PitchStereoNaN", true, 2, notANumber },
                                             RecoveryCase { "PitchStereoInfinity", true, 2, infinity },
                                             RecoveryCase { "PitchStereoHuge", true, 2, 1.0e30f }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
