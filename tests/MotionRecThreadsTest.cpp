#include "motionrec/MotionRecEngine.h"
#include "motionrec/MotionRecTransport.h"
#include "motionrec/TimelineFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

/** The MotionRec engine with its step on one thread and the message thread's
    calls on another (run under ThreadSanitizer by scripts/test-sanitizers.sh). */
namespace
{
using Engine = TonvekMotionRecEngine;
using Lane = TonvekAutomationLane;

/** Runs `audio` on a thread of its own until `message` returns. */
template <typename Audio, typename Message>
void runAgainst (Audio&& audio, Message&& message)
{
    std::atomic<bool> stop { false };
    std::thread audioThread ([&] {
        while (! stop.load())
            audio();
    });
    message();
    stop.store (true);
    audioThread.join();
}
} // namespace

TEST (MotionRecThreads, BlockOutputIsReadAsOneBlock)
{
    // Block n plays the value n on every lane; odd blocks play only the lanes
    // of even index. A reader that mixes two blocks sees values or validity
    // flags that belong to different blocks.
    Engine engine;
    for (int i = 0; i < Engine::numLanes; ++i)
        engine.setLaneTouched (Engine::laneAt (i), true);

    Engine::StepContext context;
    context.numSamples = 64;
    context.sampleRate = 48000.0;
    context.hosted = true;
    context.hostHasPosition = true;

    std::atomic<long> blocks { 0 };
    long mixed = 0, reads = 0;

    const auto isConsistent = [] (const Engine::BlockOutput& output) {
        const auto n = static_cast<long> (output.values[0]);
        for (size_t i = 0; i < static_cast<size_t> (Engine::numLanes); ++i)
        {
            const auto shouldPlay = n % 2 == 0 || i % 2 == 0;
            if (output.valid[i] != shouldPlay || (shouldPlay && output.values[i] != output.values[0]))
                return false;
        }
        return true;
    };

    runAgainst (
        [&] {
            const auto n = blocks.load() + 1;
            for (int i = 0; i < Engine::numLanes; ++i)
                engine.setLaneFlags (Engine::laneAt (i), true, n % 2 == 0 || i % 2 == 0, false);
            const auto v = static_cast<float> (n);
            context.live = { v, v, v, v, v, v, v, v };
            engine.processBlock (context);
            blocks.store (n);
        },
        [&] {
            while (reads < 2000000 || blocks.load() < 200000)
            {
                const auto output = engine.getBlockOutput();
                ++reads;
                if (output.active && ! isConsistent (output))
                    ++mixed;
            }
        });

    EXPECT_EQ (mixed, 0) << "of " << reads << " reads over " << blocks.load() << " blocks";
}

TEST (MotionRecThreads, MasterPowerOnStartsTheFirstBlockAtTheLoopStart)
{
    // The knob lane's timeline holds each step's index, so the value a block
    // plays says where the standalone clock stood. Power goes off and on again
    // while the clock runs; the first block played after Power on must play
    // the step one block after the loop start, never the old position.
    constexpr int blockSize = 4096;
    constexpr double sampleRate = 48000.0;
    const auto firstStep = static_cast<float> (std::floor (blockSize * 2.0 / sampleRate * Engine::stepsPerBeat));

    Engine engine;
    Engine::TimelineSet ramp;
    for (int s = 0; s < Engine::maxStepCount; ++s)
        ramp.lanes[0][static_cast<size_t> (s)] = static_cast<float> (s);
    ASSERT_TRUE (engine.swapTimelines (ramp));
    engine.setLaneFlags (Lane::FreqKnob, true, true, false);

    tonvek::MotionRecTransport transport (engine);
    std::atomic<long> blocks { 0 };
    long restarts = 0, wrongStarts = 0;
    auto wasActive = false;

    runAgainst (
        [&] {
            const auto output = transport.step (blockSize, sampleRate, 120.0, false, {}, {});
            if (output.active && ! wasActive)
            {
                ++restarts;
                if (output.value (Lane::FreqKnob) != firstStep)
                    ++wrongStarts;
            }
            wasActive = output.active;
            blocks.fetch_add (1);
        },
        [&] {
            for (int cycle = 0; cycle < 2000; ++cycle)
            {
                // Let the clock move away from the loop start, then switch Power off and on.
                for (const auto on : { true, false })
                {
                    const auto until = blocks.load() + (on ? 3 : 1);
                    engine.setMasterPower (on);
                    while (blocks.load() < until)
                        std::this_thread::yield();
                }
            }
        });

    EXPECT_GT (restarts, 500);
    EXPECT_EQ (wrongStarts, 0) << "of " << restarts << " restarts";
}

TEST (MotionRecThreads, VersionOneImportChoosesTheLoopOfItsFile)
{
    // The standalone clock runs on a one-bar loop and writes the engine's loop
    // length every block; each import of a 32-beat version 1 file must still
    // choose 8 bars.
    Engine engine;
    tonvek::MotionRecTransport transport (engine);
    engine.setMasterPower (true);

    tonvek::TimelineFile::ImportedTimelines imported;
    std::atomic<long> blocks { 0 };
    int imports = 0, wrongChoices = 0;

    runAgainst (
        [&] {
            transport.step (64, 48000.0, 120.0, false, {}, {});
            blocks.fetch_add (1);
        },
        [&] {
            for (; imports < 1000; ++imports)
            {
                engine.setLoopBarsIndex (0);
                const auto until = blocks.load() + 2;
                while (blocks.load() < until)
                    std::this_thread::yield();

                imported.version = 1;
                imported.timelines.stepCount = 768;
                imported.timelines.loopLengthPpq = 32.0;
                tonvek::TimelineFile::apply (engine, imported);
                if (engine.loopUsesCustomTime.load() || engine.loopBarsIndex.load() != 3)
                    ++wrongChoices;
            }
        });

    EXPECT_EQ (wrongChoices, 0) << "of " << imports << " imports";
}

TEST (MotionRecThreads, ExportSnapshotIsTheTimelinesOfOneInstant)
{
    // Every lane starts as the ramp 0, 1, 2, ... over the longest loop, and the
    // step records an ever larger value on all lanes as the host moves on. At
    // any instant a lane read around the loop therefore falls only once, where
    // the recording head is; a snapshot pieced together from different
    // instants falls twice, and its lanes may differ.
    Engine engine;
    Engine::TimelineSet ramp;
    for (auto& lane : ramp.lanes)
        for (int s = 0; s < Engine::maxStepCount; ++s)
            lane[static_cast<size_t> (s)] = static_cast<float> (s);
    ramp.stepCount = Engine::maxStepCount;
    ramp.loopLengthPpq = 1024.0;
    ASSERT_TRUE (engine.swapTimelines (ramp));
    for (int i = 0; i < Engine::numLanes; ++i)
    {
        engine.setLaneFlags (Engine::laneAt (i), true, false, true);
        engine.setLaneTouched (Engine::laneAt (i), true);
    }

    // Blocks of a whole beat (8192 samples at 120 BPM is 0.34 beats, so a beat is still a sweep).
    Engine::StepContext context;
    context.numSamples = 8192;
    context.sampleRate = 48000.0;
    context.hosted = true;
    context.hostHasPosition = true;
    auto value = 100000.0f;

    int snapshots = 0, torn = 0;
    runAgainst (
        [&] {
            context.previousPpq = context.ppq;
            context.ppq = std::fmod (context.ppq + 1.0, 1024.0);
            value += 1.0f;
            context.live = { value, value, value, value, value, value, value, value };
            engine.processBlock (context);

            // A pause without the lock, as a real audio thread leaves between blocks.
            const auto resume = std::chrono::steady_clock::now() + std::chrono::microseconds (2);
            while (std::chrono::steady_clock::now() < resume)
            {
            }
        },
        [&] {
            Engine::TimelineSet snapshot;
            for (; snapshots < 1500; ++snapshots)
            {
                engine.copyTimelines (snapshot);
                ASSERT_EQ (snapshot.stepCount, Engine::maxStepCount);

                const auto& first = snapshot.lanes[0];
                auto falls = 0;
                for (size_t s = 0; s < first.size(); ++s)
                    falls += first[(s + 1) % first.size()] < first[s] ? 1 : 0;
                auto lanesDiffer = false;
                for (const auto& lane : snapshot.lanes)
                    lanesDiffer = lanesDiffer || lane != first;

                if (falls > 1 || lanesDiffer)
                    ++torn;
            }
        });

    EXPECT_EQ (torn, 0) << "of " << snapshots << " snapshots";
}
