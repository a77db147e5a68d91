// Detect key runs on the processor: lengths, the worker's listening loop, stop
// requests, Auto stability, publishing and the adoption of a result.

#include "detection/DetectionLength.h"
#include "processing/TypedInput.h"
#include "support/DetectionFixtures.h"
#include "support/ProcessorHarness.h"
#include "support/ProcessorTestAccess.h"
#include "support/RealtimeGuards.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <memory>

using namespace TonvekKeyDetect;

namespace
{
// Every harness, signal and expected sample count below uses this rate, so 120 * 44100 is two
// minutes of capture.
constexpr double sampleRate = 44100.0;

/** Polls until `done` holds; false after ten seconds. */
template <typename Predicate>
bool waitUntil (Predicate done)
{
    // The ten here is the timeout in seconds passed through to the fixture. A failed wait returns
    // false instead of hanging, and the ASSERTs that wrap it turn that into a failure.
    return DetectionFixtures::waitUntil (done, 10);
}

/** A clock that moves 50 ms each time it is read, so a run's listening time
    is counted in loop passes rather than waited for. */
struct SteppingClock
{
    // The counter sits behind a shared_ptr so the lambda copied into the RunClock and this struct
    // still count the same reads after make() returns and the processor keeps its own copy.
    std::shared_ptr<std::atomic<long>> reads = std::make_shared<std::atomic<long>> (0);

    RunClock make() const
    {
        RunClock clock;
        // fetch_add returns the count before the increment, so the first read gives 0 ms, the
        // second 50 ms, the third 100 ms. A run that reads the clock n times has seen 50 * (n - 1)
        // ms go by.
        clock.nowMs = [r = reads] { return 50.0 * static_cast<double> (r->fetch_add (1)); };
        // Both test clocks use a 1 ms check interval.
        clock.checkIntervalMs = 1;
        return clock;
    }

    /** The listening time the worker saw last: all reads since startReads but the run's start and its final one. */
    double secondsSince (long startReads) const { return 0.05 * static_cast<double> (reads->load() - startReads - 2); }
};

/** A clock the test sets by hand. */
struct ManualClock
{
    // Shared so that the worker, reading through its copy of the clock, sees every value the test
    // stores.
    std::shared_ptr<std::atomic<double>> now = std::make_shared<std::atomic<double>> (0.0);

    RunClock make() const
    {
        RunClock clock;
        // Time moves only when the test stores a new value, so storing 100.0 means 0.1 s heard and
        // storing 300.0 means 0.3 s.
        clock.nowMs = [n = now] { return n->load(); };
        clock.checkIntervalMs = 1;
        return clock;
    }
};

// A play head that reports a tempo and nothing else.
struct HostTempo : juce::AudioPlayHead
{
    double bpm = 90.0;

    // Only the BPM is set on the PositionInfo, and the Optional it returns is never empty.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        return info;
    }
};

// The mono signal is copied to every channel of the harness and run through the processor in
// blocks, which is how samples reach the capture ring.
void feed (ProcessorHarness& harness, const std::vector<float>& mono)
{
    harness.run (harness.replicate (mono));
}

// Both conditions are required: resultReady alone can turn true before the worker has ended, and
// the checks that follow read state the worker may still touch.
bool waitForResult (TonvekAudioProcessor& p)
{
    return waitUntil ([&] { return p.getDetectionState().resultReady.load() && ! p.isKeyDetectThreadRunning(); });
}
} // namespace

//==============================================================================
TEST (DetectionRunLength, ClickLengths)
{
    // One length setting, the tempo it is judged at, and the seconds clickLengthSeconds must
    // return.
    struct Case
    {
        LengthSettings settings;
        double tempo;
        double seconds;
    };

    // The first field is the kind: 0 bars, 1 beats, 2 custom time, 3 Auto, anything else unknown.
    // For example, 2 bars at 120 BPM is 8 beats of 0.5 s, so 4 s. 16 bars at 60 BPM is 64 s. Auto
    // at 150 BPM is 64 beats of 0.4 s, so 25.6 s. At 5 BPM the tempo counts as 20, and 64 beats of
    // 3 s make 192 s, which is capped at 30.
    const Case cases[] = {
        { { 0, 2, 4, 0, 0, 2 }, 120.0, 4.0 }, // 2 bars at 120 BPM
        { { 0, 16, 4, 0, 0, 2 }, 60.0, 64.0 },
        { { 0, 3, 4, 0, 0, 2 }, 120.0, 4.0 },      // 3 bars is not a choice: 2 bars
        { { 1, 2, 3, 0, 0, 2 }, 90.0, 2.0 },       // 3 beats at 90 BPM
        { { 1, 2, 9, 0, 0, 2 }, 120.0, 2.0 },      // beats limited to 4
        { { 1, 2, 1, 0, 0, 2 }, 300.0, 0.2 },      // 0.2 s is the shortest run
        { { 2, 2, 4, 0, 1, 5 }, 120.0, 65.0 },     // custom 1 min 5 s
        { { 2, 2, 4, 10, 59, 59 }, 120.0, 120.0 }, // at most 120 s
        { { 3, 2, 4, 0, 0, 2 }, 120.0, 30.0 },     // Auto: sixteen bars, limited to 30 s
        { { 3, 2, 4, 0, 0, 2 }, 150.0, 25.6 },
        { { 3, 2, 4, 0, 0, 2 }, 300.0, 12.8 },
        { { 3, 2, 4, 0, 0, 2 }, 5.0, 30.0 },  // tempo below 20 counts as 20
        { { 7, 2, 4, 0, 0, 2 }, 120.0, 2.5 }, // unknown kind
    };

    for (const auto& c : cases)
    {
        // The trace names the kind and tempo so that a failure shows which row broke.
        SCOPED_TRACE (::testing::Message() << "kind " << c.settings.kind << " tempo " << c.tempo);
        // The tolerance is tight because each expected value is exact arithmetic on the tempo.
        EXPECT_NEAR (clickLengthSeconds (c.settings, c.tempo), c.seconds, 1.0e-9);
    }
}

TEST (DetectionRunLength, HoldsAndAutoMinimum)
{
    // A held time in seconds, the hours, minutes and seconds it is stored as, and the run length
    // it gives.
    struct HoldCase
    {
        double held;
        int h, m, s;
        double length;
    };
    // The run length keeps the fraction (3.4 stays 3.4), but the stored custom time is whole
    // seconds: 2.5 gives 2 and 3.5 gives 4. Holding 0.1 stores 1 s yet runs the 0.2 s floor.
    // Holding 90.6 stores 1 min 31 s. Holding 3725.6 is capped at 2 min, that is 120 s.
    const HoldCase holds[] = {
        { 3.4, 0, 0, 3, 3.4 },
        { 2.5, 0, 0, 2, 2.5 },
        { 3.5, 0, 0, 4, 3.5 },
        { 0.1, 0, 0, 1, 0.2 },
        { 90.6, 0, 1, 31, 90.6 },
        { 3725.6, 0, 2, 0, 120.0 },
    };
    for (const auto& c : holds)
    {
        SCOPED_TRACE (c.held);
        const auto t = holdCustomTime (c.held);
        EXPECT_EQ (t.hours, c.h);
        EXPECT_EQ (t.minutes, c.m);
        EXPECT_EQ (t.seconds, c.s);
        EXPECT_DOUBLE_EQ (holdLengthSeconds (c.held), c.length);
    }

    // These pairs show the Auto minimum for each material. singleNote at 120 BPM is 0.5 s. mixLoop
    // is 4 s at 120 BPM and doubles to 8 s at 60. automatic is 2 s at 120 BPM and 1 s at 300.
    EXPECT_DOUBLE_EQ (autoMinimumListenSeconds (MaterialMode::singleNote, 120.0), 0.5);
    EXPECT_DOUBLE_EQ (autoMinimumListenSeconds (MaterialMode::mixLoop, 120.0), 4.0);
    EXPECT_DOUBLE_EQ (autoMinimumListenSeconds (MaterialMode::mixLoop, 60.0), 8.0);
    EXPECT_DOUBLE_EQ (autoMinimumListenSeconds (MaterialMode::automatic, 120.0), 2.0);
    EXPECT_DOUBLE_EQ (autoMinimumListenSeconds (MaterialMode::automatic, 300.0), 1.0);
    EXPECT_DOUBLE_EQ (autoMinimumListenSeconds (MaterialMode::mixLoop, 20.0), 24.0); // 2 bars at 20 BPM, within 30 s

    // The capture ring is sized in samples. A 4 s run reserves 5 s. A 0.2 s run still reserves 3
    // s. 500 s is capped at 120 s. At 1000 Hz the 16384-sample floor beats the few thousand
    // samples the seconds would give.
    EXPECT_EQ (captureSamplesForRun (4.0, 44100.0), 5 * 44100);
    EXPECT_EQ (captureSamplesForRun (0.2, 44100.0), 3 * 44100);
    EXPECT_EQ (captureSamplesForRun (500.0, 44100.0), 120 * 44100);
    EXPECT_EQ (captureSamplesForRun (4.0, 1000.0), 16384);
    // A hold always reserves the full 120 s at whatever rate it is given.
    EXPECT_EQ (captureSamplesForHold (48000.0), 120 * 48000);
}

//==============================================================================
TEST (DetectionRun, ClickListensForTheConfiguredLength)
{
    // Whether the processor runs standalone, its own estimated tempo, the host tempo, and the
    // click length expected.
    struct Case
    {
        bool standalone;
        double standaloneBpm;
        double hostBpm; // 0: no play head
        double expected;
    };
    // The default settings are 2 bars, so the length is 8 beats at whichever tempo wins: 4 s at
    // 120 BPM, 3.2 s at 150, and 16/3 s at 90.
    const Case cases[] = {
        { false, 120.0, 0.0, 4.0 }, // hosted without a tempo: 120 BPM
        { true, 150.0, 0.0, 3.2 },  // standalone: the estimated tempo
        { false, 120.0, 90.0, 16.0 / 3.0 },
        { true, 150.0, 90.0, 16.0 / 3.0 }, // a host tempo wins
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "standalone " << c.standalone << " host " << c.hostBpm);
        // One channel, 512-sample blocks, and the standalone flag of this case.
        ProcessorHarness harness (1, sampleRate, 512, c.standalone);
        auto& p = *harness.processor;
        p.setStandaloneTempo (c.standaloneBpm, true);

        HostTempo host;
        host.bpm = c.hostBpm;
        // A host BPM of 0 leaves the processor with no play head, which is the case for rows one
        // and two.
        if (c.hostBpm > 0.0)
            p.setPlayHead (&host);
        // Some tone is already in the ring before the run starts.
        feed (harness, TestSignals::sine (110.0, sampleRate, 2048));

        SteppingClock clock;
        p.setKeyDetectClock (clock.make());
        // The reads made before the press are counted here so that secondsSince measures this run
        // alone.
        const auto before = clock.reads->load();

        // A 0.1 s press is a click, so the length comes from the stored settings and the tempo,
        // not from the press.
        ASSERT_TRUE (p.startKeyDetectFromPress (0.1)); // a click, not a hold
        EXPECT_NEAR (p.getDetectionState().seconds.load(), c.expected, 1.0e-9);
        EXPECT_FALSE (p.getDetectionState().holdRun.load());
        // With the SteppingClock, the worker's listening ends by counting passes, so no real
        // waiting happens.
        ASSERT_TRUE (waitForResult (p));

        // It listened the whole length (one clock read per 50 ms pass).
        EXPECT_NEAR (clock.secondsSince (before), c.expected, 0.051);
        EXPECT_EQ (p.getFields().detectLengthKind.load(), TonvekKeyDetect::LengthKind::bars); // a click does not touch the settings
        EXPECT_EQ (p.getFields().detectCustomSeconds.load(), 2);
        // The host object is local to this loop pass and is destroyed at its end, so the processor
        // must stop pointing at it first.
        p.setPlayHead (nullptr);
    }
}

TEST (DetectionRun, HoldStoresCustomTimeAndAnalysesAtOnce)
{
    // Two channels, so feed replicates the tone to both.
    ProcessorHarness harness (2, sampleRate);
    auto& p = *harness.processor;
    ManualClock clock; // never moves: a hold run must not wait for it
    p.setKeyDetectClock (clock.make());

    // Growing the ring to the 120 s hold size before feeding keeps the tone from being lost to a
    // later resize.
    p.prepareCaptureForHold();
    EXPECT_EQ (p.getCaptureRing().size(), 120 * 44100);
    // MIDI 48 raised by 12 cents, 3.4 s long with three partials, matching the length of the press
    // that follows.
    const auto c3Plus12 = TestSignals::harmonicTone (DetectionFixtures::noteHz (48, 12.0), sampleRate, static_cast<int> (3.4 * sampleRate), { 1.0f, 0.5f, 0.3f });
    feed (harness, c3Plus12);

    // A 3.4 s press is a hold. It stores its length as custom time (3 s in whole seconds) while
    // the run itself uses the exact 3.4 s.
    ASSERT_TRUE (p.startKeyDetectFromPress (3.4));
    EXPECT_EQ (p.getFields().detectLengthKind.load(), TonvekKeyDetect::LengthKind::customTime);
    EXPECT_EQ (p.getFields().detectCustomHours.load(), 0);
    EXPECT_EQ (p.getFields().detectCustomMinutes.load(), 0);
    EXPECT_EQ (p.getFields().detectCustomSeconds.load(), 3);
    EXPECT_DOUBLE_EQ (p.getDetectionState().seconds.load(), 3.4);
    EXPECT_FALSE (p.beginKeyDetectSession (1.0, false)); // one run at a time
    ASSERT_TRUE (waitForResult (p));

    EXPECT_FALSE (p.getDetectionState().running.load());
    EXPECT_FALSE (p.getDetectionState().listening.load());
    EXPECT_FLOAT_EQ (p.getDetectionState().progress.load(), 1.0f);
    // resultHz is the nominal frequency of C3, and the 12-cent offset is reported separately in
    // resultCents.
    EXPECT_NEAR (p.getDetectionState().resultHz.load(), 130.8128f, 0.01f);
    EXPECT_TRUE (p.getDetectionState().resultCentsValid.load());
    EXPECT_NEAR (p.getDetectionState().resultCents.load(), 12.0f, 3.0f);
    // Pitch class 0 is C, the strongest candidate.
    EXPECT_EQ (p.getDetectionState().resultCandidatePitchClasses[0].load(), 0);

    // Adopted with the knob elsewhere: system key and target C3, cents kept, shift back to zero.
    p.setShiftHz (100.0f);
    ASSERT_TRUE (p.adoptKeyDetectResult());
    EXPECT_EQ (p.getFields().detectedMidi.load(), 48);
    EXPECT_EQ (p.getFields().targetMidi.load(), 48);
    EXPECT_NEAR (p.getFields().detectedCents.load(), 12.0f, 3.0f);
    EXPECT_TRUE (p.getFields().detectedCentsValid.load());
    // The target takes the detected cents rounded to a whole number.
    EXPECT_EQ (p.getFields().targetCents.load(), std::nearbyint (p.getFields().detectedCents.load()));
    EXPECT_EQ (p.getFreqShiftValue(), 0.0f);
    EXPECT_EQ (p.getEffectiveShiftHz(), 0.0f);
    EXPECT_FALSE (p.adoptKeyDetectResult()); // taken once
}

TEST (DetectionRun, ShortPressIsAClick)
{
    ProcessorHarness harness (1, sampleRate);
    auto& p = *harness.processor;
    SteppingClock clock;
    p.setKeyDetectClock (clock.make());
    p.setDetectLengthBeats (2);

    // 0.249 s still counts as a click. Two beats at the default 120 BPM gives the 1.0 s checked
    // next.
    ASSERT_TRUE (p.startKeyDetectFromPress (0.249));
    EXPECT_FALSE (p.getDetectionState().holdRun.load());
    EXPECT_DOUBLE_EQ (p.getDetectionState().seconds.load(), 1.0);
    EXPECT_EQ (p.getFields().detectLengthKind.load(), TonvekKeyDetect::LengthKind::beats);
    EXPECT_EQ (p.getFields().detectCustomSeconds.load(), 2);
    ASSERT_TRUE (waitForResult (p));
    // The earlier result has not been adopted yet, so a new press is refused.
    EXPECT_FALSE (p.startKeyDetectFromPress (0.1)); // a result is pending
}

TEST (DetectionRun, StopWhileListeningAnalysesWhatWasHeard)
{
    // Two and a half seconds of A, then half a second of C. A 60-second run is stopped
    // 0.3 s in: only the newest 0.3 s are analysed, so the answer is C.
    ProcessorHarness harness (1, sampleRate);
    auto& p = *harness.processor;
    ManualClock clock;
    p.setKeyDetectClock (clock.make());
    // 0 h 1 min 0 s makes the 60-second run.
    p.setDetectCustomTime (0, 1, 0);

    p.prepareCaptureForHold(); // large enough that the run does not remake the ring
    feed (harness, TestSignals::harmonicTone (110.0, sampleRate, static_cast<int> (2.5 * sampleRate), { 1.0f, 0.5f }));
    feed (harness, TestSignals::harmonicTone (130.8128, sampleRate, static_cast<int> (0.5 * sampleRate), { 1.0f, 0.5f }));

    EXPECT_FALSE (p.requestKeyDetectStop()); // nothing listens yet
    ASSERT_TRUE (p.startKeyDetectFromPress (0.0));
    ASSERT_TRUE (waitUntil ([&] { return p.getDetectionState().listening.load(); }));
    // 100 ms on the manual clock is 0.1 s of a 60 s run, so progress is 0.1 / 60.
    clock.now->store (100.0);
    ASSERT_TRUE (waitUntil ([&] { return p.getDetectionState().progress.load() > 0.0f; }));
    EXPECT_NEAR (p.getDetectionState().progress.load(), 0.1f / 60.0f, 1.0e-4f);

    // At 0.3 s heard, the stop analyses the newest 0.3 s of the ring, which holds only the C that
    // was fed last.
    clock.now->store (300.0);
    EXPECT_TRUE (p.requestKeyDetectStop());
    ASSERT_TRUE (waitForResult (p));
    EXPECT_NEAR (p.getDetectionState().resultHz.load(), 130.8128f, 0.01f);

    // Stopped at once: the shortest analysis is 0.15 s.
    ProcessorHarness second (1, sampleRate);
    auto& q = *second.processor;
    // This clock never moves, so the stop comes with zero time heard.
    ManualClock still;
    q.setKeyDetectClock (still.make());
    q.prepareCaptureForHold();
    feed (second, TestSignals::harmonicTone (110.0, sampleRate, static_cast<int> (sampleRate), { 1.0f, 0.5f }));
    ASSERT_TRUE (q.beginKeyDetectSession (30.0, false));
    ASSERT_TRUE (waitUntil ([&] { return q.getDetectionState().listening.load(); }));
    EXPECT_TRUE (q.requestKeyDetectStop());
    ASSERT_TRUE (waitForResult (q));
    // The ring holds a 110 Hz tone, and the result expected is 220 Hz, twice that frequency.
    EXPECT_NEAR (q.getDetectionState().resultHz.load(), 220.0f, 0.01f);
}

TEST (DetectionRun, AutoLengthStopsWhenTwoChecksAgree)
{
    struct Case
    {
        MaterialMode material;
        std::vector<float> audio;
        double expectedSeconds; // the minimum, then one second more for the check that agrees
    };
    // singleNote has a 0.5 s minimum, plus one second, giving 1.5 s. mixLoop at the default 120
    // BPM has a 4 s minimum, plus one second, giving 5 s.
    const Case cases[] = {
        { MaterialMode::singleNote, TestSignals::harmonicTone (110.0, sampleRate, static_cast<int> (3 * sampleRate), { 1.0f, 0.5f }), 1.5 },
        { MaterialMode::mixLoop, DetectionFixtures::progression (9, false, sampleRate, 1.5, true, 3), 5.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (static_cast<int> (c.material));
        ProcessorHarness harness (1, sampleRate);
        auto& p = *harness.processor;
        SteppingClock clock;
        p.setKeyDetectClock (clock.make());
        p.setDetectLengthAuto();
        p.setDetectMaterial (c.material);
        // Band 0 is chosen by its raw value.
        p.setDetectBand (static_cast<TonvekKeyDetect::DetectBand> (0));

        p.prepareCaptureForHold();
        feed (harness, c.audio);

        const auto before = clock.reads->load();
        ASSERT_TRUE (p.startKeyDetectFromPress (0.0));
        // The nominal Auto length at 120 BPM is the 30 s cap. The run ends well before it.
        EXPECT_DOUBLE_EQ (p.getDetectionState().seconds.load(), 30.0);
        ASSERT_TRUE (waitForResult (p));

        // The 0.051 tolerance allows one 50 ms step of the stepping clock.
        EXPECT_NEAR (clock.secondsSince (before), c.expectedSeconds, 0.051);
        EXPECT_NEAR (p.getDetectionState().resultHz.load(), 220.0f, 0.01f);
    }
}

TEST (DetectionRun, AutoLengthRunsOutWithoutAStableKey)
{
    // Silence never gives a valid check: the run lasts the full Auto length.
    ProcessorHarness harness (1, sampleRate);
    auto& p = *harness.processor;
    SteppingClock clock;
    p.setKeyDetectClock (clock.make());
    p.setDetectLengthAuto();

    // No audio is fed at all, so the ring stays silent.
    const auto before = clock.reads->load();
    ASSERT_TRUE (p.startKeyDetectFromPress (0.0));
    ASSERT_TRUE (waitForResult (p));
    EXPECT_NEAR (clock.secondsSince (before), 30.0, 0.051);
    // A resultHz of 0 is how an empty result reads.
    EXPECT_EQ (p.getDetectionState().resultHz.load(), 0.0f);
}

//==============================================================================
TEST (DetectionRun, FindingNothingLeavesKeysAndKnobAlone)
{
    ProcessorHarness harness (2, sampleRate);
    auto& p = *harness.processor;
    // A known system key, target, knob and cents are set first, so it can be seen that an empty
    // adoption leaves each one as it was.
    p.setSystemKeyMidi (57);
    p.setTargetMidiNote (62, false);
    p.setShiftHz (123.0f);
    ProcessorTestAccess::fields (p).detectedCents.store (7.0f);
    ProcessorTestAccess::fields (p).detectedCentsValid.store (true);
    ProcessorTestAccess::fields (p).targetCents.store (-4.0f);
    // A candidate strip from some earlier run, which must survive.
    ProcessorTestAccess::detection (p).confidenceCount.store (2);

    feed (harness, std::vector<float> (static_cast<size_t> (sampleRate), 0.0f));
    ASSERT_TRUE (p.beginKeyDetectSession (1.0, true));
    ASSERT_TRUE (waitForResult (p));
    EXPECT_EQ (p.getDetectionState().resultHz.load(), 0.0f);
    EXPECT_EQ (p.getDetectionState().resultCandidateCount.load(), 0);
    // With no candidates, the first pitch class slot holds -1.
    EXPECT_EQ (p.getDetectionState().resultCandidatePitchClasses[0].load(), -1);

    // Adoption returns false when nothing was found, yet it still consumes resultReady.
    EXPECT_FALSE (p.adoptKeyDetectResult());
    EXPECT_FALSE (p.getDetectionState().resultReady.load()); // the empty result is taken all the same
    EXPECT_EQ (p.getFields().detectedMidi.load(), 57);
    EXPECT_EQ (p.getFields().targetMidi.load(), 62);
    EXPECT_EQ (p.getFreqShiftValue(), 123.0f);
    EXPECT_EQ (p.getFields().detectedCents.load(), 7.0f);
    EXPECT_EQ (p.getFields().targetCents.load(), -4.0f);
    EXPECT_EQ (p.getDetectionState().confidenceCount.load(), 2);
}

TEST (DetectionRun, AdoptionWritesKeysCentsCandidatesAndKnob)
{
    struct Case
    {
        const char* name;
        bool centsOn;
        bool custom;
        bool frozen;
        bool centsValid;
        float expectedTargetCents;
        float expectedDetectedCents;
    };
    // Target cents follow the detected 12 only when set-to-key cents is on and the custom key is
    // not frozen. Otherwise they stay at 30. When the result cents are not valid, both become 0.
    const Case cases[] = {
        { "centsOn", true, false, false, true, 12.0f, 12.0f },
        { "centsOff", false, false, false, true, 30.0f, 12.0f },
        { "customFrozen", true, true, true, true, 30.0f, 12.0f },
        { "custom", true, true, false, true, 12.0f, 12.0f },
        { "centsNotValid", true, false, false, false, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorHarness harness (1, sampleRate);
        auto& p = *harness.processor;
        ProcessorTestAccess::fields (p).setToKeyCentsEnabled.store (c.centsOn);
        // Stored again after the custom-knob calls so that every case begins adoption from 30
        // cents.
        ProcessorTestAccess::fields (p).targetCents.store (30.0f);
        p.setShiftHz (55.0f);
        if (c.custom)
        {
            p.setCustomKnobMode (true);
            p.setCustomMinHz (-200.0f);
            p.setCustomMaxHz (200.0f);
            if (c.frozen)
                p.setCustomKeyFrozen (true);
        }
        ProcessorTestAccess::fields (p).targetCents.store (30.0f);

        // A published result: C with +12 cents and three candidates.
        auto& d = ProcessorTestAccess::detection (p);
        d.resultHz.store (130.8128f);
        d.resultCents.store (12.0f);
        d.resultCentsValid.store (c.centsValid);
        d.resultCandidateCount.store (3);
        const int pcs[] = { 0, 7, 9 };
        const float confidences[] = { 1.0f, 0.6f, 0.3f };
        for (size_t i = 0; i < 3; ++i)
        {
            d.resultCandidatePitchClasses[i].store (pcs[i]);
            d.resultCandidateConfidences[i].store (confidences[i]);
        }
        // A selection other than 0, so the reset to 0 on adoption can be seen.
        d.confidenceSelected.store (2);
        d.resultReady.store (true);

        ASSERT_TRUE (p.adoptKeyDetectResult());
        EXPECT_EQ (p.getFields().detectedMidi.load(), 48);
        EXPECT_EQ (p.getFields().targetMidi.load(), 48);
        EXPECT_NEAR (p.getFields().detectedHz.load(), 130.8128f, 1.0e-3f);
        EXPECT_EQ (p.getFields().detectedCents.load(), c.expectedDetectedCents);
        EXPECT_TRUE (p.getFields().detectedCentsValid.load());
        EXPECT_EQ (p.getFields().targetCents.load(), c.expectedTargetCents);
        EXPECT_EQ (p.getFields().customCentreMidi.load(), 48);

        // s is the shift that set-to-key would apply for MIDI 48 under the fields adoption has
        // just written.
        const auto s = p.getSetToKeyShiftHz (48);
        EXPECT_EQ (p.getFields().customBaseShiftHz.load(), c.centsOn ? s : 0.0f);
        // The knob takes s only outside custom mode and with cents on. Otherwise it is 0.
        EXPECT_EQ (p.getFreqShiftValue(), (! c.custom && c.centsOn) ? s : 0.0f);
        if (! (c.custom && c.frozen))
        {
            EXPECT_EQ (s, 0.0f); // the target follows the new system key: no shift
        }
        else
        {
            // Frozen keeps the target at 30 cents while the detected key is at 12. So s = 130.8128
            // * (2^(30/1200) - 2^(12/1200)), about 130.8128 * 0.010524, roughly 1.38 Hz.
            EXPECT_NEAR (s, 130.8128 * (std::pow (2.0, 30.0 / 1200.0) - std::pow (2.0, 12.0 / 1200.0)), 0.01);
        }

        // Adoption copies the published candidates into the confidence strip and resets the
        // selection to the first.
        EXPECT_EQ (d.confidenceCount.load(), 3);
        EXPECT_EQ (d.confidenceSelected.load(), 0);
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ (d.confidencePitchClasses[i].load(), pcs[i]);
            EXPECT_EQ (d.confidenceScores[i].load(), confidences[i]);
        }

        // Clearing empties the strip and resets the selection.
        p.clearDetectionCandidates();
        EXPECT_EQ (d.confidenceCount.load(), 0);
        EXPECT_EQ (d.confidenceSelected.load(), 0);
    }
}

TEST (DetectionRun, HoldPreviewFillsTheConfidenceStrip)
{
    ProcessorHarness harness (1, sampleRate);
    auto& p = *harness.processor;
    p.prepareCaptureForHold();
    // 98 Hz is G2, so the strongest candidate should be pitch class 7.
    feed (harness, TestSignals::harmonicTone (98.0, sampleRate, static_cast<int> (sampleRate), { 1.0f, 0.5f }));

    ASSERT_TRUE (p.previewKeyDetectCandidates (1.0));
    // The strip fills asynchronously, so the check polls for it.
    ASSERT_TRUE (waitUntil ([&] { return p.getDetectionState().confidenceCount.load() >= 1; }));
    EXPECT_EQ (p.getDetectionState().confidencePitchClasses[0].load(), 7);
    EXPECT_EQ (p.getDetectionState().confidenceSelected.load(), 0);

    // Not while a run analyses.
    ManualClock clock;
    p.setKeyDetectClock (clock.make());
    // The clock never moves, so this run is still going when the preview is refused.
    ASSERT_TRUE (p.beginKeyDetectSession (30.0, false));
    EXPECT_FALSE (p.previewKeyDetectCandidates (1.0));
    // Ends the running session before the harness is torn down.
    p.releaseResources();
}

TEST (DetectionRun, ReleaseAndDestructionStopTheWorker)
{
    ProcessorHarness harness (1, sampleRate);
    auto& p = *harness.processor;
    ManualClock clock;
    p.setKeyDetectClock (clock.make());

    ASSERT_TRUE (p.beginKeyDetectSession (60.0, false));
    ASSERT_TRUE (waitUntil ([&] { return p.getDetectionState().listening.load(); }));
    // The tone is fed while the worker is already listening, so this is what the run will analyse.
    feed (harness, TestSignals::harmonicTone (220.0, sampleRate, static_cast<int> (sampleRate), { 1.0f, 0.5f, 0.3f }));
    clock.now->store (1000.0); // a second heard when the device stops
    p.releaseResources();

    // A device restart is not the end of the run: it ended at once and
    // published what it heard, the A of the sine.
    EXPECT_FALSE (p.isKeyDetectThreadRunning());
    EXPECT_FALSE (p.getDetectionState().running.load());
    EXPECT_TRUE (p.getDetectionState().resultReady.load());
    // Pitch class 9 is A, the pitch class of the 220 Hz tone.
    EXPECT_EQ (TonvekKeyDetect::pitchClassOfFrequency (p.getDetectionState().resultHz.load()), 9);
    EXPECT_TRUE (p.adoptKeyDetectResult());
    // Adopting sets the detected key to MIDI 57.
    EXPECT_EQ (p.getFields().detectedMidi.load(), 57);

    // A new run can start after it, and a processor destroyed while it listens stops it.
    ASSERT_TRUE (p.beginKeyDetectSession (60.0, false));
    ASSERT_TRUE (waitUntil ([&] { return p.getDetectionState().listening.load(); }));
    // Destroying the processor while a run listens must end the worker. This passes only if the
    // reset returns.
    harness.processor.reset();
}

TEST (DetectionRun, TypedSystemKeyDropsTheCandidates)
{
    ProcessorHarness harness (1, sampleRate);
    auto& p = *harness.processor;
    ProcessorTestAccess::detection (p).confidenceCount.store (3);
    ProcessorTestAccess::detection (p).confidenceSelected.store (1);

    (void) tonvek::TypedInput::applyDetectedKeyText (p, "xyz"); // not a note: nothing changes
    EXPECT_EQ (p.getDetectionState().confidenceCount.load(), 3);

    // D3 is MIDI 50. A valid note clears the strip, unlike the text "xyz" above.
    const auto update = tonvek::TypedInput::applyDetectedKeyText (p, "D3");
    EXPECT_TRUE (update.clearConfidenceCandidates);
    EXPECT_EQ (p.getFields().detectedMidi.load(), 50);
    EXPECT_EQ (p.getDetectionState().confidenceCount.load(), 0);
    EXPECT_EQ (p.getDetectionState().confidenceSelected.load(), 0);
}

TEST (DetectionRun, CaptureOnTheAudioThreadNeitherAllocatesNorLocks)
{
    // While a run listens (and its ring was just grown), the audio callback only copies samples.
    ProcessorHarness harness (2, sampleRate);
    auto& p = *harness.processor;
    ManualClock clock;
    p.setKeyDetectClock (clock.make());
    // Starting the run grows the ring first, so the blocks below are written into a freshly made
    // ring.
    ASSERT_TRUE (p.beginKeyDetectSession (60.0, false));
    ASSERT_TRUE (waitUntil ([&] { return p.getDetectionState().listening.load(); }));

    // The buffers are created before any guard exists, so their own allocations are not counted.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const auto tone = TestSignals::sine (220.0, sampleRate, 512);
    for (int block = 0; block < 8; ++block)
    {
        // The input is copied before the guard is created, so only processBlock is measured.
        buffer.copyFrom (0, 0, tone.data(), 512);
        buffer.copyFrom (1, 0, tone.data(), 512);
        ScopedRealtimeGuard guard;
        p.processBlock (buffer, midi);
        EXPECT_EQ (guard.allocations(), 0);
        // Locks are checked only where the guard can count them. Allocations are always checked.
        if (ScopedRealtimeGuard::locksAreCounted())
        {
            EXPECT_EQ (guard.locks(), 0);
        }
    }
    // Nothing was fed before the run, so the count is exactly 8 blocks of 512 samples, which is
    // 4096.
    EXPECT_EQ (p.getCaptureRing().getCapturedCount(), 8 * 512);
    // Releasing resources ends the listening run before the harness goes away.
    p.releaseResources();
}
