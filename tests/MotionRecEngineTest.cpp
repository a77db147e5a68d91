/*
 * Tests the MotionRec automation engine, its transport and the processor that applies them. Engine
 * tests feed StepContext blocks from blockFrom straight into processBlock, then inspect the
 * timelines, the per-lane atomics and the published BlockOutput. Transport tests go through
 * MotionRecTransport::step, which takes each block's position from the host or from its own
 * standalone clock. Processor tests run the full processBlock behind a fake play head and read the
 * shift and fields it writes. Timelines hold one value per lane per step at 24 steps a beat, so a
 * 16-beat loop has 384 steps.
 */
#include "motionrec/MotionRecEngine.h"
#include "motionrec/MotionRecTransport.h"
#include "processing/ParameterLayout.h"
#include "support/ProcessorHarness.h"
#include "support/ProcessorTestAccess.h"
#include "support/RealtimeGuards.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>

namespace
{
using Engine = TonvekMotionRecEngine;
using Lane = TonvekAutomationLane;

// At 120 BPM a 512-sample block lasts 512 × 2 / 44100 ≈ 0.0232 beats, about 0.56 of a step.
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

// The per-lane arrays use the same index: the tests read index 0 for FreqKnob, 2 for CustomMinHz
// and 3 for CustomMaxHz.
Lane laneAt (int i) { return Engine::laneAt (i); }

/** A block of the step as the pipeline hands it over, at 120 BPM. */
Engine::StepContext blockFrom (double previousPpq, double ppq, Engine::LiveValues live = {}, int numSamples = blockSize)
{
    // A hosted block with a known position, so the engine sweeps from previousPpq to ppq.
    // numSamples, sampleRate and bpm set how far a block may move before the move counts as a
    // jump.
    Engine::StepContext context;
    context.numSamples = numSamples;
    context.sampleRate = sampleRate;
    context.bpm = 120.0;
    context.hosted = true;
    context.hostHasPosition = true;
    context.previousPpq = previousPpq;
    context.ppq = ppq;
    context.live = live;
    return context;
}

/** Puts timelines whose entries are valueAt (lane, step) into the engine. */
void loadTimelines (Engine& engine, const std::function<float (Lane, int)>& valueAt, int stepCount = 384, double loopLength = 16.0)
{
    // All maxStepCount steps are filled, not just stepCount, so steps beyond the current loop
    // length hold known values too.
    Engine::TimelineSet set;
    for (int i = 0; i < Engine::numLanes; ++i)
        for (int s = 0; s < Engine::maxStepCount; ++s)
            set.lanes[static_cast<size_t> (i)][static_cast<size_t> (s)] = valueAt (laneAt (i), s);
    set.stepCount = stepCount;
    set.loopLengthPpq = loopLength;
    // In this void helper, a failed ASSERT only returns from the helper; the calling test is
    // marked failed but keeps running.
    ASSERT_TRUE (engine.swapTimelines (set));
}

/** The steps of a lane that differ from the lane's default. */
std::set<int> stepsAwayFromDefault (const Engine& engine, Lane lane)
{
    // Scans every step up to maxStepCount, so writes beyond the loop's stepCount would also show
    // up; the comparison is exact.
    std::set<int> steps;
    for (int s = 0; s < Engine::maxStepCount; ++s)
        if (engine.getTimelineValue (lane, s) != Engine::defaultValue (lane))
            steps.insert (s);
    return steps;
}

std::set<int> range (int first, int last)
{
    // Both ends are included, so range (24, 27) holds four steps.
    std::set<int> steps;
    for (int s = first; s <= last; ++s)
        steps.insert (s);
    return steps;
}

/** A host that reports a position (or none), a tempo and loop points. */
struct FakePlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        // A ppq is set only when hasPosition is true, which lets a test present a host without a
        // position. The tempo is always reported.
        PositionInfo info;
        if (hasPosition)
            info.setPpqPosition (ppq);
        info.setBpm (bpm);
        return info;
    }

    double ppq = 0.0;
    double bpm = 120.0;
    bool hasPosition = true;
};

/** A processor with a fake host: each block starts where the host says. */
struct HostedProcessor
{
    // The fake host is a member, so the play head pointer refers to an object that lives as long
    // as this struct.
    HostedProcessor() { harness.processor->setPlayHead (&host); }

    /** Runs `blocks` blocks, the host moving on by one block each time. */
    void run (int blocks, const std::function<void (int)>& beforeBlock = {})
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            if (beforeBlock)
                beforeBlock (b);
            // Cleared every block, so the audio stays silent and only the automation path is
            // exercised.
            buffer.clear();
            harness.processor->processBlock (buffer, midi);
            // Moves the host on by one block in beats, 512 × 120 / (60 × 44100) ≈ 0.0232, so the
            // next block starts where this one ended.
            host.ppq += blockSize * host.bpm / (60.0 * sampleRate);
        }
    }

    void setShift (float hz)
    {
        auto* param = harness.processor->getParameterTree().getParameter (tonvek::Parameters::freqShiftId);
        // Goes through the parameter with the Hz value converted to 0 to 1, so the host is
        // notified as with a user edit.
        param->setValueNotifyingHost (param->convertTo0to1 (hz));
    }

    float shift() const { return harness.processor->getFreqShiftValue(); }
    Engine& engine() { return harness.processor->getMotionRec(); }
    tonvek::ProcessorFields& fields() { return ProcessorTestAccess::fields (*harness.processor); }

    ProcessorHarness harness { 2, sampleRate, blockSize, false };
    FakePlayHead host;
};

/** An engine driven by a standalone clock at 120 BPM, block by block. */
struct StandaloneClock
{
    Engine::BlockOutput runBlock (Engine::LiveValues live = {})
    {
        // Counts samples before stepping. With hosted false and an empty host position, the
        // position comes from the transport's own clock.
        samplesDone += blockSize;
        return transport.step (blockSize, sampleRate, 120.0, false, {}, live);
    }

    Engine engine;
    // engine is declared first, so it is constructed before the transport that takes it.
    tonvek::MotionRecTransport transport { engine };
    long samplesDone = 0;
};
} // namespace

//==============================================================================
TEST (MotionRecEngine, StartsWithTheLaneDefaults)
{
    Engine engine;
    // Lane defaults in index order, matching the lanes that laneAt returns.
    const float defaults[] = { 0.0f, 0.0f, -5000.0f, 5000.0f, 0.0f, 250.0f, 250.0f, 60.0f, 0.0f };

    // A fresh engine has a 16-beat loop; bars index 2 belongs to that length, as the standalone
    // loop cases pair index 2 with 16 beats.
    EXPECT_EQ (engine.getStepCount(), 384);
    EXPECT_DOUBLE_EQ (engine.loopLengthPpq.load(), 16.0);
    EXPECT_EQ (engine.loopBarsIndex.load(), 2);

    for (int i = 0; i < Engine::numLanes; ++i)
    {
        const auto lane = laneAt (i);
        EXPECT_EQ (Engine::defaultValue (lane), defaults[i]) << "lane " << i;
        EXPECT_EQ (engine.getTimelineValue (lane, 0), defaults[i]) << "lane " << i;
        EXPECT_EQ (engine.getTimelineValue (lane, Engine::maxStepCount - 1), defaults[i]) << "lane " << i;
        EXPECT_EQ (engine.currentValue[static_cast<size_t> (i)].load(), defaults[i]);
        EXPECT_EQ (engine.lastRecorded[static_cast<size_t> (i)].load(), defaults[i]);
    }

    // Before any block the published output is inactive and no lane is valid, yet value still
    // returns each lane's default.
    const auto output = engine.getBlockOutput();
    EXPECT_FALSE (output.active);
    for (int i = 0; i < Engine::numLanes; ++i)
        EXPECT_FALSE (output.isValid (laneAt (i)));
    EXPECT_EQ (output.value (Lane::TargetMidi), 60.0f);
    EXPECT_EQ (output.value (Lane::FreqKnob), 0.0f);
}

TEST (MotionRecEngine, WriteRecordsFromTheFirstTouchAndStaysLatchedUntilWriteIsOff)
{
    Engine engine;
    // Lane Power and Write on, Read off.
    engine.setLaneFlags (Lane::CustomMinHz, true, false, true);

    // Blocks of 1/8 beat (3 steps) on the 16-beat loop.
    auto block = 0;
    // Each block covers 0.125 beats, which is 3 steps.
    const auto runBlocks = [&] (int count, float live) {
        Engine::LiveValues values;
        values.customMinHz = live;
        for (int i = 0; i < count; ++i, ++block)
            engine.processBlock (blockFrom (block * 0.125, (block + 1) * 0.125, values));
    };

    runBlocks (8, -100.0f); // beats 0 ... 1, untouched
    EXPECT_TRUE (stepsAwayFromDefault (engine, Lane::CustomMinHz).empty());
    EXPECT_FALSE (engine.recordLatched[2].load());

    engine.markLaneTouched (Lane::CustomMinHz);
    runBlocks (1, -200.0f); // the edit is recorded in the block where it arrives
    // Block 8 runs from beat 1 to 1.125, which is steps 24 to 27. The sweep writes from the step
    // of previousPpq through the step of ppq, both ends included.
    EXPECT_EQ (stepsAwayFromDefault (engine, Lane::CustomMinHz), range (24, 27));
    EXPECT_TRUE (engine.recordLatched[2].load());
    EXPECT_EQ (engine.lastRecorded[2].load(), -200.0f);

    runBlocks (55, -200.0f); // beats 1.125 ... 8: the touch hold runs out on the way
    // So the hold lasts at most 55 blocks.
    EXPECT_EQ (engine.touchHoldBlocks[2].load(), 0);

    runBlocks (16, -300.0f); // beats 8 ... 10, untouched: the latch keeps writing -200
    // Steps 24 to 240 cover beats 1 to 10. The latched lane kept writing its last recorded -200,
    // not the live -300.
    for (int s = 24; s <= 240; ++s)
        ASSERT_EQ (engine.getTimelineValue (Lane::CustomMinHz, s), -200.0f) << "step " << s;

    // Turning Write off ends the latch at once, without a block.
    engine.setLaneFlags (Lane::CustomMinHz, true, false, false);
    EXPECT_FALSE (engine.recordLatched[2].load());
    engine.setLaneFlags (Lane::CustomMinHz, true, false, true);
    runBlocks (16, -400.0f); // beats 10 ... 12: Write came back, but nothing touched the control
    // Nothing past step 240 changed, so Write coming back did not restore the old latch.
    EXPECT_EQ (stepsAwayFromDefault (engine, Lane::CustomMinHz), range (24, 240));
}

TEST (MotionRecEngine, PlaybackFollowsReadWriteAndTouch)
{
    Engine engine;
    // Each step holds its own index as its value, so the played value shows which step was read.
    loadTimelines (engine, [] (Lane, int step) { return static_cast<float> (step); });
    // Power and Read on, Write off.
    engine.setLaneFlags (Lane::FreqKnob, true, true, false);

    Engine::LiveValues live;
    live.shiftHz = 777.0f;

    // Read alone plays the timeline at the block's position (beat 2.5 = step 60).
    auto output = engine.processBlock (blockFrom (2.4, 2.5, live));
    EXPECT_TRUE (output.active);
    ASSERT_TRUE (output.isValid (Lane::FreqKnob));
    EXPECT_EQ (output.value (Lane::FreqKnob), 60.0f);
    EXPECT_FALSE (output.isValid (Lane::HzGlass));
    EXPECT_EQ (engine.currentValue[0].load(), 60.0f);

    // The lane the user holds plays the user's value.
    engine.setLaneTouched (Lane::FreqKnob, true);
    EXPECT_EQ (engine.processBlock (blockFrom (2.5, 2.6, live)).value (Lane::FreqKnob), 777.0f);
    engine.setLaneTouched (Lane::FreqKnob, false);

    // Read and Write together: while recording, the live value plays, so the two do not fight.
    engine.setLaneFlags (Lane::FreqKnob, true, true, true);
    // markLaneTouched starts the touch hold that touchHoldBlocks counts down.
    engine.markLaneTouched (Lane::FreqKnob);
    EXPECT_EQ (engine.processBlock (blockFrom (2.6, 2.7, live)).value (Lane::FreqKnob), 777.0f);

    // Power off: nothing plays, and the published output keeps the last values.
    engine.setLaneFlags (Lane::FreqKnob, false, true, true);
    EXPECT_FALSE (engine.processBlock (blockFrom (2.7, 2.8, live)).active);
    // processBlock returned inactive, but the published copy still holds what the last active
    // block produced.
    const auto published = engine.getBlockOutput();
    EXPECT_TRUE (published.active);
    EXPECT_TRUE (published.isValid (Lane::FreqKnob));
    EXPECT_EQ (published.value (Lane::FreqKnob), 777.0f);
}

TEST (MotionRecEngine, SweepWritesTheStepsABlockCrossed)
{
    // 16-beat loop (384 steps); at 120 BPM and 512 samples the jump threshold is 0.408 beats.
    struct Case
    {
        const char* name;
        double previousPpq, ppq;
        // The steps expected to differ from the default after the single block.
        std::set<int> written;
    };

    // Beats 2.0 to 2.3 write steps 48 to 55, since 2.3 × 24 = 55.2, and a small step back writes
    // the same steps. A forward move of 4 beats is beyond the threshold, so only the landing step
    // 120 is written. The wrap from 15.9 to 0.05 sweeps 381 to 383, then 0 and 1. Going from 10.0
    // to 1.97 moves 7.97 beats forward around the loop, just under half of it, and still sweeps.
    // Exactly 8 beats, to 2.0, writes only step 48.
    const Case cases[] = {
        { "ordinary block", 2.0, 2.3, range (48, 55) },
        { "small step back", 2.3, 2.0, range (48, 55) },
        { "standstill", 3.0, 3.0, { 72 } },
        { "forward jump", 1.0, 5.0, { 120 } },
        { "loop wrap", 15.9, 0.05, [] { auto s = range (381, 383); s.insert (0); s.insert (1); return s; }() },
        { "wrap of just under half a loop", 10.0, 1.97, [] { auto s = range (240, 383); auto t = range (0, 47); s.insert (t.begin(), t.end()); return s; }() },
        { "wrap of half a loop is a jump", 10.0, 2.0, { 48 } },
        { "back by a quarter loop", 5.0, 1.0, { 24 } },
        { "position not a number", 2.0, std::numeric_limits<double>::quiet_NaN(), { 0 } },
        { "positions before zero", -0.2, -0.05, range (379, 382) },
    };

    for (const auto& c : cases)
    {
        // A fresh engine for each case, so one case's writes cannot show in another.
        Engine engine;
        engine.setLaneFlags (Lane::FreqKnob, true, false, true);
        engine.setLaneTouched (Lane::FreqKnob, true);

        Engine::LiveValues live;
        live.shiftHz = 7.0f;
        engine.processBlock (blockFrom (c.previousPpq, c.ppq, live));

        // Going back 4 beats, from 5 to 1, exceeds the threshold, so only step 24 is written. A
        // NaN position writes step 0. Positions before zero wrap to the loop end: -0.2 and -0.05
        // become 15.8 and 15.95, which is steps 379 to 382.
        EXPECT_EQ (stepsAwayFromDefault (engine, Lane::FreqKnob), c.written) << c.name;
    }
}

TEST (MotionRecEngine, ALongBlockWidensTheJumpThreshold)
{
    // 8192 samples at 120 BPM is 0.37 beats per block: a move of 1.2 beats is still a sweep.
    Engine engine;
    engine.setLaneFlags (Lane::FreqKnob, true, false, true);
    engine.setLaneTouched (Lane::FreqKnob, true);
    Engine::LiveValues live;
    live.shiftHz = 3.0f;

    // Beats 1.0 to 2.2 write steps 24 to 52, since 2.2 × 24 = 52.8. The same 1.2-beat move in a
    // 512-sample block would exceed 0.408 and write only its landing step.
    engine.processBlock (blockFrom (1.0, 2.2, live, 8192));
    EXPECT_EQ (stepsAwayFromDefault (engine, Lane::FreqKnob), range (24, 52));
}

TEST (MotionRecEngine, LoopLengthChangesKeepStepsBeyondTheNewLength)
{
    Engine engine;
    // Steps from 192 on start at 5, so the test can see whether the shorter loop leaves them
    // alone.
    loadTimelines (engine, [] (Lane, int step) { return step >= 192 ? 5.0f : 0.0f; });
    engine.setLaneFlags (Lane::FreqKnob, true, true, true);
    engine.setLaneTouched (Lane::FreqKnob, true);

    // Two bars: record 1 over the whole 8-beat loop, wrapping once.
    engine.loopLengthPpq.store (8.0);
    Engine::LiveValues live;
    live.shiftHz = 1.0f;
    // 40 blocks of 0.25 beats cover 10 beats. The 8-beat loop wraps once, at block 31, where fmod
    // maps 8 back to 0.
    for (int b = 0; b < 40; ++b)
        engine.processBlock (blockFrom (std::fmod (b * 0.25, 8.0), std::fmod ((b + 1) * 0.25, 8.0), live));
    // The step count follows the stored length: 8 × 24 = 192.
    EXPECT_EQ (engine.getStepCount(), 192);

    for (int s = 0; s < 192; ++s)
        ASSERT_EQ (engine.getTimelineValue (Lane::FreqKnob, s), 1.0f) << "step " << s;
    // Recording wrote only the 192 steps of the current loop; the steps beyond it kept 5.
    for (int s = 192; s < 384; ++s)
        ASSERT_EQ (engine.getTimelineValue (Lane::FreqKnob, s), 5.0f) << "step " << s;

    // Back to four bars: beat 10 plays the kept step 240 again.
    engine.setLaneTouched (Lane::FreqKnob, false);
    // Read alone with the touch released, so the timeline value plays rather than the live one.
    engine.setLaneFlags (Lane::FreqKnob, true, true, false);
    engine.loopLengthPpq.store (16.0);
    EXPECT_EQ (engine.processBlock (blockFrom (9.9, 10.0)).value (Lane::FreqKnob), 5.0f);
    EXPECT_EQ (engine.getStepCount(), 384);
}

TEST (MotionRecEngine, StepCountFollowsTheLoopLength)
{
    const struct
    {
        double beats;
        // Counts are 24 per beat rounded to the nearest step, between 96 and 24576. 4.02 beats
        // give 96.48 and so 96, 4.0625 give 97.5 and so 98, and 4.1 give 98.4 and so 98. NaN falls
        // to 96 and infinity to the 24576 cap.
        int steps;
    } cases[] = { { 16.0, 384 }, { 1.0, 96 }, { 4.02, 96 }, { 4.0625, 98 }, { 4.1, 98 }, { 1024.0, 24576 }, { 5000.0, 24576 }, { std::numeric_limits<double>::quiet_NaN(), 96 }, { std::numeric_limits<double>::infinity(), 24576 } };

    for (const auto& c : cases)
        EXPECT_EQ (Engine::stepCountForLoopLength (c.beats), c.steps) << c.beats << " beats";
}

TEST (MotionRecEngine, ChoosesTheStandaloneLoopFromATimelineLength)
{
    const struct
    {
        double beats;
        bool custom;
        int barsIndex;
        // For custom lengths the expected minutes are the beats divided by 120: 20 beats give 1/6
        // of a minute, 36 give 0.3 and 600 give 5.
        double minutes;
    } cases[] = {
        { 16.4, false, 2, 0.0 },         // within 0.51 beats of 4 bars
        { 17.5, false, 2, 0.0 },         // 1.5 from 16 beats, inside 12 %
        { 20.0, true, 0, 20.0 / 120.0 }, // 4 from 16 beats, more than 1.92
        { 0.5, true, 0, 0.01 },          // raised to 1 beat: 1/120 minutes, below the shortest custom time
        { 4.3, false, 0, 0.0 },
        { 32.0, false, 3, 0.0 },
        { 600.0, true, 0, 5.0 },   // 88 from 512 beats, beyond 61.44
        { 1000.0, false, 8, 0.0 }, // 24 from 1024 beats, inside 12 %
        { 5000.0, false, 8, 0.0 }, // limited to 1024 beats
        { 36.0, true, 0, 0.3 },    // 4 from 32 beats, beyond 3.84
        { std::numeric_limits<double>::quiet_NaN(), true, 0, 0.01 },
    };

    for (const auto& c : cases)
    {
        Engine engine;
        // Index 5 is set first, so the custom cases can show that the bars setting is left alone.
        engine.setLoopBarsIndex (5);
        engine.applyStandaloneLoopFromTimelinePpq (c.beats);

        EXPECT_EQ (engine.loopUsesCustomTime.load(), c.custom) << c.beats << " beats";
        if (c.custom)
        {
            EXPECT_NEAR (engine.customLoopMinutes.load(), c.minutes, 1e-12) << c.beats << " beats";
            EXPECT_EQ (engine.loopBarsIndex.load(), 5) << c.beats << " beats";
        }
        else
        {
            EXPECT_EQ (engine.loopBarsIndex.load(), c.barsIndex) << c.beats << " beats";
        }
    }
}

TEST (MotionRecEngine, LoopSettersAndFlagOperationsKeepTheirLimits)
{
    Engine engine;

    engine.setCustomLoopMinutes (0.0);
    // Custom minutes are clamped to the range 0.01 to 480.
    EXPECT_DOUBLE_EQ (engine.customLoopMinutes.load(), 0.01);
    engine.setCustomLoopMinutes (900.0);
    EXPECT_DOUBLE_EQ (engine.customLoopMinutes.load(), 480.0);
    engine.setLoopUsesCustomTime (true);
    // Choosing a bars index turns custom time off. Index 12 is clamped to 8, the index that the
    // standalone loop cases pair with 1024 beats.
    engine.setLoopBarsIndex (12);
    EXPECT_EQ (engine.loopBarsIndex.load(), 8);
    EXPECT_FALSE (engine.loopUsesCustomTime.load());

    // Master flags switch every lane; Write off ends every latch.
    engine.recordLatched[4].store (true);
    engine.setMasterFlags (true, true, true);
    for (int i = 0; i < Engine::numLanes; ++i)
    {
        EXPECT_TRUE (engine.lanePower[static_cast<size_t> (i)].load());
        EXPECT_TRUE (engine.laneRead[static_cast<size_t> (i)].load());
        EXPECT_TRUE (engine.laneWrite[static_cast<size_t> (i)].load());
    }
    // Master flags with Write on leave an existing latch as it was.
    EXPECT_TRUE (engine.recordLatched[4].load());
    engine.setMasterFlags (true, true, false);
    EXPECT_FALSE (engine.recordLatched[4].load());
    EXPECT_TRUE (engine.masterRead.load());
    EXPECT_FALSE (engine.masterWrite.load());
}

TEST (MotionRecEngine, ClearResetsLanesToTheirDefaults)
{
    Engine engine;
    // Every lane holds 42 at every step, is latched and has 42 as its last recorded value, so the
    // test can tell which lanes Clear reset.
    loadTimelines (engine, [] (Lane, int) { return 42.0f; });
    for (auto& latched : engine.recordLatched)
        latched.store (true);
    for (auto& value : engine.lastRecorded)
        value.store (42.0f);
    engine.setLaneFlags (Lane::CustomMaxHz, true, true, true);

    // Resets this lane's steps, latch, current value and last recorded value to its default, 5000
    // for CustomMaxHz.
    engine.clearLane (Lane::CustomMaxHz);
    EXPECT_TRUE (stepsAwayFromDefault (engine, Lane::CustomMaxHz).empty());
    EXPECT_FALSE (engine.recordLatched[3].load());
    EXPECT_EQ (engine.currentValue[3].load(), 5000.0f);
    EXPECT_EQ (engine.lastRecorded[3].load(), 5000.0f);
    EXPECT_TRUE (engine.laneRead[3].load()) << "Clear keeps the lane's buttons";
    EXPECT_EQ (engine.getTimelineValue (Lane::CustomMinHz, 100), 42.0f) << "other lanes stay";
    EXPECT_TRUE (engine.recordLatched[2].load());

    // The same reset, applied to every lane.
    engine.clearAllLanes();
    for (int i = 0; i < Engine::numLanes; ++i)
    {
        EXPECT_EQ (stepsAwayFromDefault (engine, laneAt (i)).size(), 0u) << "lane " << i;
        EXPECT_FALSE (engine.recordLatched[static_cast<size_t> (i)].load());
        EXPECT_EQ (engine.lastRecorded[static_cast<size_t> (i)].load(), Engine::defaultValue (laneAt (i)));
    }
}

TEST (MotionRecEngine, PlayedValuesAreLimitedToTheirFields)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    const struct
    {
        Lane lane;
        float played, applied;
    } cases[] = {
        { Lane::FreqKnob, 6000.0f, 5000.0f },
        { Lane::HzGlass, -inf, -5000.0f },
        { Lane::FreqKnob, nan, 0.0f },
        { Lane::NegCurveAmount, 1.5f, 1.0f },
        { Lane::PosCurveAmount, -2.0f, -1.0f },
        { Lane::CustomMinHz, nan, -5000.0f },
        { Lane::CustomMaxHz, 9000.0f, 5000.0f },
        { Lane::OriginalFineNegHz, 0.25f, 1.0f },
        { Lane::OriginalFinePosHz, nan, 1.0f },
        { Lane::OriginalFinePosHz, 1.0e9f, 5000.0f },
        { Lane::TargetMidi, 61.4f, 61.0f },
    };

    // Out-of-range values are clamped to each lane's limits, and TargetMidi is rounded to a whole
    // note. NaN does not map to one rule: FreqKnob gives its default 0, CustomMinHz gives -5000,
    // and OriginalFinePosHz gives 1 rather than its default 250.
    for (const auto& c : cases)
        EXPECT_EQ (Engine::clampForPlayback (c.lane, c.played), c.applied) << "lane " << static_cast<int> (c.lane) << " value " << c.played;

    // Floats one step apart count as equal. At 1000 a float step is 2^-14 ≈ 6.1e-5, so 1000.001 is
    // about 16 steps away and counts as different. Infinity equals only itself, and NaN equals
    // nothing.
    EXPECT_TRUE (Engine::approximatelyEqual (1000.0f, std::nextafter (1000.0f, 2000.0f)));
    EXPECT_FALSE (Engine::approximatelyEqual (1000.0f, 1000.001f));
    EXPECT_TRUE (Engine::approximatelyEqual (-250.0f, std::nextafter (-250.0f, 0.0f)));
    EXPECT_TRUE (Engine::approximatelyEqual (0.0f, std::numeric_limits<float>::denorm_min()));
    EXPECT_FALSE (Engine::approximatelyEqual (inf, std::numeric_limits<float>::max()));
    EXPECT_TRUE (Engine::approximatelyEqual (inf, inf));
    EXPECT_FALSE (Engine::approximatelyEqual (nan, nan));
}

//==============================================================================
TEST (MotionRecProcessor, RecordsTheKnobAndPlaysItBack)
{
    HostedProcessor p;
    auto& engine = p.engine();
    // Master Power on with Read and Write off; the lane itself has Power and Write.
    engine.setMasterFlags (true, false, false);
    engine.setLaneFlags (Lane::FreqKnob, true, false, true);

    // Beats 0 ... 4 at 512 samples a block: the knob moves to 250 Hz half way.
    const auto blocksPerBeat = 60.0 * sampleRate / (120.0 * blockSize);
    const auto blocks = static_cast<int> (std::ceil (4.0 * blocksPerBeat));
    p.run (blocks, [&] (int b) {
        if (b == blocks / 2)
        {
            // The touch and the new value both arrive before that block runs, so the block records
            // 250.
            engine.markLaneTouched (Lane::FreqKnob);
            p.setShift (250.0f);
        }
    });

    EXPECT_EQ (engine.getTimelineValue (Lane::FreqKnob, 24), 0.0f) << "before the edit";
    EXPECT_NEAR (engine.getTimelineValue (Lane::FreqKnob, 60), 250.0f, 1e-3) << "after the edit";

    // Read back from beat 0 with the knob at 0: the knob follows the recording.
    engine.setLaneFlags (Lane::FreqKnob, true, true, false);
    p.setShift (0.0f);
    // Back at beat 0, four blocks reach about 0.093 beats, which is step 2, before the edit, so
    // the shift stays 0.
    p.host.ppq = 0.0;
    p.run (4);
    EXPECT_EQ (p.shift(), 0.0f);
    // Beat 3 is step 72, after the edit, so the recorded 250 plays.
    p.host.ppq = 3.0;
    p.run (1);
    EXPECT_NEAR (p.shift(), 250.0f, 1e-3);
}

TEST (MotionRecProcessor, ReadingLanesThatWereNeverRecordedPlaysTheirDefaults)
{
    HostedProcessor p;
    auto& fields = p.fields();
    // Every field is moved away from its lane default, so one Read block can show each one being
    // overwritten.
    p.setShift (300.0f);
    fields.targetMidi.store (64);
    fields.customMinHz.store (-1200.0f);
    fields.customMaxHz.store (1200.0f);
    fields.customNegCurveAmount.store (0.5f);
    fields.customPosCurveAmount.store (-0.5f);
    fields.originalFineNegHz.store (90.0f);
    fields.originalFinePosHz.store (80.0f);

    p.engine().setMasterFlags (true, true, false);
    const auto counter = p.harness.processor->getKeyChangeCounter();
    p.run (1);

    EXPECT_EQ (p.shift(), 0.0f);
    EXPECT_EQ (fields.targetMidi.load(), 60);
    EXPECT_EQ (fields.customMinHz.load(), -5000.0f);
    EXPECT_EQ (fields.customMaxHz.load(), 5000.0f);
    EXPECT_EQ (fields.customNegCurveAmount.load(), 0.0f);
    EXPECT_EQ (fields.customPosCurveAmount.load(), 0.0f);
    EXPECT_EQ (fields.originalFineNegHz.load(), 250.0f);
    EXPECT_EQ (fields.originalFinePosHz.load(), 250.0f);
    // Moving targetMidi from 64 to 60 raises the key change counter by one.
    EXPECT_EQ (p.harness.processor->getKeyChangeCounter(), counter + 1);

    // Three more blocks play 60 into a field that already holds 60.
    p.run (3);
    EXPECT_EQ (p.harness.processor->getKeyChangeCounter(), counter + 1) << "only a change of target counts";
}

TEST (MotionRecProcessor, KnobLaneWinsOverHzGlassAndATouchSuspendsBoth)
{
    HostedProcessor p;
    auto& engine = p.engine();
    // The FreqKnob lane plays 100, HzGlass 200 and CustomMaxHz 900; every other lane plays its
    // default.
    loadTimelines (engine, [] (Lane lane, int) {
        return lane == Lane::FreqKnob ? 100.0f : lane == Lane::HzGlass   ? 200.0f
                                             : lane == Lane::CustomMaxHz ? 900.0f
                                                                         : Engine::defaultValue (lane);
    });
    engine.setMasterFlags (true, true, false);

    p.run (1);
    // With both shift lanes reading, the shift follows FreqKnob.
    EXPECT_NEAR (p.shift(), 100.0f, 1e-3);

    // Read off on FreqKnob hands the shift to the HzGlass lane.
    engine.setLaneFlags (Lane::FreqKnob, true, false, false);
    p.run (1);
    EXPECT_NEAR (p.shift(), 200.0f, 1e-3);

    // The Hz glass holds its lane while it writes: neither lane moves the shift,
    // the other lanes still play.
    engine.setLaneFlags (Lane::FreqKnob, true, true, false);
    // Moved away from 900, so a later check can show that the CustomMaxHz lane wrote its value
    // back.
    p.fields().customMaxHz.store (10.0f);
    for (const auto touched : { Lane::HzGlass, Lane::FreqKnob })
    {
        engine.setLaneTouched (touched, true);
        p.setShift (333.0f);
        p.run (2);
        EXPECT_NEAR (p.shift(), 333.0f, 1e-3) << "touched lane " << static_cast<int> (touched);
        EXPECT_EQ (p.fields().customMaxHz.load(), 900.0f);
        engine.setLaneTouched (touched, false);
    }

    // With both touches released, FreqKnob's 100 wins again.
    p.run (1);
    EXPECT_NEAR (p.shift(), 100.0f, 1e-3);
}

TEST (MotionRecProcessor, TargetLaneRoundsHalvesToEvenWithinTheNoteRange)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float played;
        int target;
    } cases[] = { { 60.5f, 60 }, { 61.5f, 62 }, { 61.49f, 61 }, { -0.5f, 0 }, { -5.0f, -5 }, { -20.0f, -12 }, { 127.0f, 108 }, { nan, 60 } };

    for (const auto& c : cases)
    {
        HostedProcessor p;
        auto& engine = p.engine();
        loadTimelines (engine, [&] (Lane lane, int) { return lane == Lane::TargetMidi ? c.played : Engine::defaultValue (lane); });
        engine.setMasterFlags (true, false, false);
        engine.setLaneFlags (Lane::TargetMidi, true, true, false);
        // 30 is a value no case plays, so each case changes the target and the counter rises
        // exactly once over two blocks.
        p.fields().targetMidi.store (30);
        const auto counter = p.harness.processor->getKeyChangeCounter();

        p.run (2);
        EXPECT_EQ (p.fields().targetMidi.load(), c.target) << "played " << c.played;
        EXPECT_EQ (p.harness.processor->getKeyChangeCounter(), counter + 1) << "played " << c.played;
    }
}

TEST (MotionRecProcessor, HostedBlocksWithoutAPositionNeitherRecordNorPlay)
{
    HostedProcessor p;
    auto& engine = p.engine();
    engine.setMasterFlags (true, true, true);
    p.fields().customMinHz.store (-1234.0f);
    p.host.hasPosition = false;

    // A touch is marked every block, yet nothing records and the field keeps -1234.
    p.run (10, [&] (int) { engine.markLaneTouched (Lane::CustomMinHz); });
    EXPECT_TRUE (stepsAwayFromDefault (engine, Lane::CustomMinHz).empty());
    EXPECT_FALSE (engine.getBlockOutput().active);
    EXPECT_EQ (p.fields().customMinHz.load(), -1234.0f);

    // With a position the same blocks record the live value and play it.
    p.host.hasPosition = true;
    p.run (10, [&] (int) { engine.markLaneTouched (Lane::CustomMinHz); });
    EXPECT_FALSE (stepsAwayFromDefault (engine, Lane::CustomMinHz).empty());
    EXPECT_TRUE (engine.getBlockOutput().active);
    // The lane recorded the field's -1234, and playing it back leaves the field at that value.
    EXPECT_EQ (engine.getBlockOutput().value (Lane::CustomMinHz), -1234.0f);
}

TEST (MotionRecProcessor, TouchHoldsRunOutWhileMasterPowerIsOff)
{
    // The user edits Custom min while MotionRec is off, then switches Power and
    // Write on: the edit records only while its hold is still running.
    const struct
    {
        int blocksWhileOff;
        bool records;
    } cases[] = { { Engine::touchHoldLength + 2, false }, { 10, true } };

    for (const auto& c : cases)
    {
        HostedProcessor p;
        auto& engine = p.engine();
        // CustomMinHz holds -42 everywhere, so any other value was recorded.
        loadTimelines (engine, [] (Lane lane, int) { return lane == Lane::CustomMinHz ? -42.0f : Engine::defaultValue (lane); });

        engine.markLaneTouched (Lane::CustomMinHz);
        p.fields().customMinHz.store (-1500.0f);
        p.run (c.blocksWhileOff);
        // The hold counts down once per block while master Power is off, and stops at 0.
        EXPECT_EQ (engine.touchHoldBlocks[2].load(), std::max (0, Engine::touchHoldLength - c.blocksWhileOff)) << c.blocksWhileOff;

        // Master Power and Write on, Read off.
        engine.setMasterFlags (true, false, true);
        p.run (8);
        auto overwritten = 0;
        for (int s = 0; s < Engine::maxStepCount; ++s)
            overwritten += engine.getTimelineValue (Lane::CustomMinHz, s) != -42.0f ? 1 : 0;
        EXPECT_EQ (overwritten > 0, c.records) << c.blocksWhileOff << " blocks off";
        // host.ppq has already moved past the last block, so one block in beats, 512 × 2 / 44100
        // at 120 BPM, is subtracted to find where that block started.
        const auto lastBlockStart = p.host.ppq - blockSize * 2.0 / sampleRate;
        // That block's step: beats times stepsPerBeat, truncated.
        const auto lastStep = static_cast<int> (lastBlockStart * Engine::stepsPerBeat);
        EXPECT_EQ (engine.getTimelineValue (Lane::CustomMinHz, lastStep), c.records ? -1500.0f : -42.0f) << c.blocksWhileOff << " blocks off";
    }
}

TEST (MotionRecTransport, MasterPowerRestartsTheStandaloneClock)
{
    StandaloneClock clock;
    auto& engine = clock.engine;
    // About 0.0232 beats per block at 120 BPM.
    const auto beatsPerBlock = blockSize * 2.0 / sampleRate;
    const auto position = [&] { return clock.transport.standalonePosition(); };

    // Switching Power on from off starts the clock at 0, so 40 blocks put it at 40 blocks' worth
    // of beats.
    engine.setMasterFlags (true, true, false);
    for (int b = 0; b < 40; ++b)
        clock.runBlock();
    EXPECT_NEAR (position(), 40 * beatsPerBlock, 1e-9);

    engine.setMasterFlags (true, false, false); // already on: the clock runs on
    clock.runBlock();
    EXPECT_NEAR (position(), 41 * beatsPerBlock, 1e-9);

    engine.setMasterFlags (false, false, false);
    clock.runBlock();
    EXPECT_NEAR (position(), 41 * beatsPerBlock, 1e-9) << "stopped while off";

    // Off to on restarts the clock, so one block later it shows exactly one block's beats.
    engine.setMasterFlags (true, false, false);
    clock.runBlock();
    EXPECT_NEAR (position(), beatsPerBlock, 1e-9);

    // An import restarts the clock too, with Power on or off.
    for (const auto power : { true, false })
    {
        engine.setMasterPower (power);
        clock.runBlock();
        clock.runBlock();
        engine.requestClockRestart();
        engine.setMasterPower (true);
        clock.runBlock();
        EXPECT_NEAR (position(), beatsPerBlock, 1e-9) << (power ? "Power on" : "Power off");
    }
}

TEST (MotionRecTransport, StandaloneClockWrapsEveryFourSecondsAt120BpmWithTwoBars)
{
    StandaloneClock clock;
    auto& engine = clock.engine;
    // Bars index 1 gives an 8-beat loop, which is 4 seconds at 120 BPM.
    engine.setLoopBarsIndex (1);
    engine.setMasterFlags (true, false, false);

    std::vector<long> wrapsAtSample;
    auto previous = 0.0;
    // Ten seconds of blocks cross the loop end twice, at 4 and at 8 seconds.
    while (clock.samplesDone < static_cast<long> (10.0 * sampleRate))
    {
        clock.runBlock();
        const auto position = clock.transport.standalonePosition();
        // A position lower than the previous one marks a wrap.
        if (position < previous)
            wrapsAtSample.push_back (clock.samplesDone);
        previous = position;

        // The standalone position is the elapsed beats, samples × 2 / 44100, taken modulo 8.
        ASSERT_NEAR (position, std::fmod (static_cast<double> (clock.samplesDone) * 2.0 / sampleRate, 8.0), 1e-6);
    }

    EXPECT_EQ (engine.loopLengthPpq.load(), 8.0);
    EXPECT_EQ (engine.getStepCount(), 192);
    ASSERT_EQ (wrapsAtSample.size(), 2u);
    for (size_t i = 0; i < wrapsAtSample.size(); ++i)
    {
        const auto due = static_cast<long> (static_cast<double> (i + 1) * 4.0 * sampleRate);
        EXPECT_GE (wrapsAtSample[i], due);
        // A wrap shows at the end of the block that contains it. Four seconds is sample 176400,
        // inside block 345, which ends at 176640, less than one block late.
        EXPECT_LT (wrapsAtSample[i] - blockSize, due) << "wrap " << i << " late";
    }
}

TEST (MotionRecTransport, HostedBlocksSweepFromThePreviousBlockUnlessPowerWasOff)
{
    // 512 samples at 120 BPM: the jump threshold is 0.408 beats, so a move of
    // a quarter beat is a sweep when the previous position is known.
    struct Case
    {
        const char* name;
        bool powerOffBetween, positionlessBetween;
        std::set<int> written;
    };
    // A quarter beat from 1.25 to 1.5 sweeps steps 30 to 36, since 1.25 × 24 = 30 and 1.5 × 24 =
    // 36. A positionless block in between still allows the sweep. After Power off and on, only the
    // landing step 36 is written.
    const Case cases[] = {
        { "blocks in a row", false, false, range (30, 36) },
        { "a block without a position between", false, true, range (30, 36) },
        { "Power off and on between", true, false, { 36 } },
    };

    for (const auto& c : cases)
    {
        Engine engine;
        tonvek::MotionRecTransport transport (engine);
        engine.setMasterFlags (true, false, false);
        Engine::LiveValues live;
        live.shiftHz = 9.0f;
        const auto block = [&] (bool hasPosition, double ppq) {
            tonvek::HostPosition host;
            host.hasPosition = hasPosition;
            host.ppq = ppq;
            return transport.step (blockSize, sampleRate, 120.0, true, host, live);
        };

        block (true, 1.25);
        if (c.powerOffBetween)
        {
            engine.setMasterPower (false);
            block (true, 1.4);
            engine.setMasterPower (true);
        }
        if (c.positionlessBetween)
        {
            // A block without a position is inactive.
            EXPECT_FALSE (block (false, 0.0).active) << c.name;
        }

        // The lane records only from here on, so the earlier blocks write nothing.
        engine.setLaneFlags (Lane::FreqKnob, true, false, true);
        engine.setLaneTouched (Lane::FreqKnob, true);
        block (true, 1.5);
        EXPECT_EQ (stepsAwayFromDefault (engine, Lane::FreqKnob), c.written) << c.name;
    }
}

TEST (MotionRecTransport, HostedLoopLengthGrowsToTheHostLoop)
{
    const struct
    {
        double loopStart, loopEnd, loopLength;
    } cases[] = { { 0.0, 0.0, 16.0 }, { 4.0, 12.0, 16.0 }, { 8.0, 40.0, 32.0 }, { 0.0, 5000.0, 1024.0 }, { 12.0, 4.0, 16.0 } };

    for (const auto& c : cases)
    {
        Engine engine;
        tonvek::MotionRecTransport transport (engine);
        engine.setMasterPower (true);
        tonvek::HostPosition host;
        host.hasPosition = true;
        host.loopStart = c.loopStart;
        host.loopEnd = c.loopEnd;
        transport.step (blockSize, sampleRate, 120.0, true, host, {});
        EXPECT_EQ (engine.loopLengthPpq.load(), c.loopLength) << c.loopStart << " ... " << c.loopEnd;
        // The step count follows the new loop length within the same step call.
        EXPECT_EQ (engine.getStepCount(), Engine::stepCountForLoopLength (c.loopLength));
    }
}

TEST (MotionRecTransport, StepNeitherAllocatesNorLocksWithPowerOnOrOff)
{
    for (const auto hosted : { false, true })
    {
        StandaloneClock clock;
        auto& engine = clock.engine;
        tonvek::HostPosition host;
        host.hasPosition = true;
        Engine::LiveValues live;

        ScopedRealtimeGuard guard;
        for (int b = 0; b < 300; ++b)
        {
            // Power and the lanes change while the blocks run; every lane is touched.
            if (b % 100 == 0)
                engine.setMasterFlags (b != 100, true, b == 200);
            for (int i = 0; i < Engine::numLanes; ++i)
                engine.markLaneTouched (laneAt (i));
            live.shiftHz = static_cast<float> (b);
            // 0.05 beats per block, more than the 0.0232 that one block lasts.
            host.ppq += 0.05;
            clock.transport.step (blockSize, sampleRate, 120.0, hosted, host, live);
        }
        EXPECT_EQ (guard.allocations(), 0) << (hosted ? "hosted" : "standalone");
        EXPECT_EQ (guard.locks(), 0) << (hosted ? "hosted" : "standalone");
    }
}

TEST (MotionRecProcessor, AFixedStandaloneTempoIgnoresTheTempoEstimate)
{
    // Clicks at 100 BPM would pull the estimate away from 120.
    const auto clicks = TestSignals::clickTrain (100.0 / 60.0, sampleRate, static_cast<int> (30.0 * sampleRate), 0.8f);

    for (const auto fixed : { true, false })
    {
        ProcessorHarness harness (1, sampleRate, blockSize, true);
        harness.processor->setStandaloneTempo (120.0, fixed);
        // The run lasts 30 seconds; without the fixed flag the estimate is expected within 5 BPM
        // of the clicks' 100.
        harness.run ({ clicks });

        if (fixed)
            EXPECT_EQ (harness.processor->getStandaloneBpm(), 120.0);
        else
            EXPECT_NEAR (harness.processor->getStandaloneBpm(), 100.0, 5.0) << "the estimate no longer follows the input";
    }
}

TEST (MotionRecProcessor, StepNeitherAllocatesNorLocksWhileRecordingAndPlayingAllLanes)
{
    for (const auto standalone : { false, true })
    {
        ProcessorHarness harness (2, sampleRate, blockSize, standalone);
        FakePlayHead host;
        if (! standalone)
            harness.processor->setPlayHead (&host);

        auto& engine = harness.processor->getMotionRec();
        auto& fields = ProcessorTestAccess::fields (*harness.processor);
        loadTimelines (engine, [] (Lane lane, int step) {
            // Values vary with step % 7, so successive blocks play different values and the fields
            // keep being written.
            const auto wobble = static_cast<float> (step % 7);
            switch (lane)
            {
                case Lane::FreqKnob:
                case Lane::HzGlass: return 120.0f;
                case Lane::NegCurveAmount:
                case Lane::PosCurveAmount: return wobble * 0.1f;
                // Targets 55 to 61, the range checked after playing.
                case Lane::TargetMidi: return 55.0f + wobble;
                default: return 300.0f + wobble;
            }
        });

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto runBlocks = [&] (int count, bool touch) {
            for (int b = 0; b < count; ++b)
            {
                if (touch)
                    for (int i = 0; i < Engine::numLanes; ++i)
                        engine.markLaneTouched (laneAt (i));
                for (int j = 0; j < blockSize; ++j)
                    buffer.setSample (0, j, 0.1f * std::sin (0.05f * static_cast<float> (j)));
                buffer.copyFrom (1, 0, buffer, 0, 0, blockSize);
                harness.processor->processBlock (buffer, midi);
                // Only the hosted run reads this position; the standalone harness has no play head
                // set.
                host.ppq += blockSize * 2.0 / sampleRate;
            }
        };

        // Playing every lane from its timeline (the values vary from block to block).
        engine.setMasterFlags (true, true, false);
        // Four blocks run before the guard, so only the blocks after them are counted.
        runBlocks (4, false);
        {
            ScopedRealtimeGuard guard;
            runBlocks (200, false);
            EXPECT_EQ (guard.allocations(), 0) << (standalone ? "standalone" : "hosted") << ", playing";
            EXPECT_EQ (guard.locks(), 0) << (standalone ? "standalone" : "hosted") << ", playing";
        }
        EXPECT_GE (fields.targetMidi.load(), 55);
        EXPECT_LE (fields.targetMidi.load(), 61);

        // Recording and playing every lane: touched, then latched once the holds run out.
        engine.setMasterFlags (true, true, true);
        runBlocks (4, true);
        {
            ScopedRealtimeGuard guard;
            runBlocks (100, true);
            // The first 100 blocks record under touch holds; the next 100 run on the latches those
            // holds leave behind.
            runBlocks (100, false);
            EXPECT_EQ (guard.allocations(), 0) << (standalone ? "standalone" : "hosted") << ", recording";
            EXPECT_EQ (guard.locks(), 0) << (standalone ? "standalone" : "hosted") << ", recording";
        }
        // Every lane ended latched, so the holds ran out into latches while Write stayed on.
        for (int i = 0; i < Engine::numLanes; ++i)
            EXPECT_TRUE (engine.recordLatched[static_cast<size_t> (i)].load());
    }
}
