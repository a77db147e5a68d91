#include "BenchSupport.h"

#include "motionrec/MotionRecEngine.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using Engine = TonvekMotionRecEngine;

/** The step with every lane armed for Read and Write and touched, so each
    block sweeps all nine timelines and plays all nine lanes, on a standalone
    loop at 120 BPM. */
void motionRecAllLanes (benchmark::State& state, int blockSize)
{
    constexpr double sampleRate = 44100.0;
    constexpr double bpm = 120.0;
    const auto beatsPerBlock = blockSize * bpm / (60.0 * sampleRate);

    Engine engine;
    engine.setMasterFlags (true, true, true);

    Engine::StepContext context;
    context.numSamples = blockSize;
    context.sampleRate = sampleRate;
    context.bpm = bpm;

    auto position = 0.0;
    for (auto _ : state)
    {
        for (int i = 0; i < Engine::numLanes; ++i)
            engine.markLaneTouched (Engine::laneAt (i));

        context.previousPpq = position;
        position += beatsPerBlock;
        if (position >= 16.0)
            position -= 16.0;
        context.ppq = position;
        context.live.shiftHz = static_cast<float> (position);

        benchmark::DoNotOptimize (engine.processBlock (context));
    }

    tonvek::bench::setRealtimeCounter (state, blockSize / sampleRate);
}

/** The step's duration while another thread takes export snapshots one
    after another, with a 50 us pause between them (an export's file write
    at its shortest), or, for comparison, with no snapshots: 64-sample
    blocks at 48 kHz, every lane recording and playing on the longest loop
    (256 bars), so each snapshot copies 9 x 24,576 floats. The figures are
    counters of the step's own duration (p99_us, p999_us, worst_us;
    over130us counts the steps longer than a tenth of the block, which on
    a busy machine include steps the scheduler interrupted) and of the
    snapshots (how many, and the median time of one). */
void motionRecStepDuringSnapshots (benchmark::State& state, bool exporting)
{
    using Clock = std::chrono::steady_clock;
    constexpr int blockSize = 64;
    constexpr double sampleRate = 48000.0;
    constexpr double bpm = 120.0;
    const auto beatsPerBlock = blockSize * bpm / (60.0 * sampleRate);

    Engine engine;
    Engine::TimelineSet longest;
    longest.stepCount = Engine::maxStepCount;
    longest.loopLengthPpq = 1024.0;
    engine.swapTimelines (longest);
    engine.setMasterFlags (true, true, true);

    Engine::StepContext context;
    context.numSamples = blockSize;
    context.sampleRate = sampleRate;
    context.bpm = bpm;
    context.hosted = true;
    context.hostHasPosition = true;

    std::atomic<bool> stop { false };
    std::vector<double> snapshotDurations;
    snapshotDurations.reserve (1 << 20);
    std::thread exporter ([&] {
        Engine::TimelineSet snapshot;
        while (exporting && ! stop.load() && snapshotDurations.size() < snapshotDurations.capacity())
        {
            const auto start = Clock::now();
            engine.copyTimelines (snapshot);
            snapshotDurations.push_back (std::chrono::duration<double, std::micro> (Clock::now() - start).count());

            const auto resume = Clock::now() + std::chrono::microseconds (50);
            while (Clock::now() < resume)
                std::this_thread::yield();
        }
    });

    std::vector<double> durations;
    durations.reserve (static_cast<size_t> (state.max_iterations));
    auto position = 0.0;

    for (auto _ : state)
    {
        for (int i = 0; i < Engine::numLanes; ++i)
            engine.markLaneTouched (Engine::laneAt (i));

        context.previousPpq = position;
        position = std::fmod (position + beatsPerBlock, 1024.0);
        context.ppq = position;
        context.live.shiftHz = static_cast<float> (position);

        const auto start = Clock::now();
        benchmark::DoNotOptimize (engine.processBlock (context));
        durations.push_back (std::chrono::duration<double, std::micro> (Clock::now() - start).count());
    }

    stop.store (true);
    exporter.join();

    const auto at = [] (std::vector<double>& values, double quantile) {
        std::sort (values.begin(), values.end());
        return values.empty() ? 0.0 : values[static_cast<size_t> (quantile * static_cast<double> (values.size() - 1))];
    };
    state.counters["p99_us"] = at (durations, 0.99);
    state.counters["p999_us"] = at (durations, 0.999);
    state.counters["worst_us"] = durations.back();
    state.counters["over130us"] = static_cast<double> (durations.end() - std::upper_bound (durations.begin(), durations.end(), 130.0));
    state.counters["snapshots"] = static_cast<double> (snapshotDurations.size());
    state.counters["snapshot_median_us"] = at (snapshotDurations, 0.5);
}

[[maybe_unused]] const auto* const registered = benchmark::RegisterBenchmark ("MotionRec/9lanes/512", motionRecAllLanes, 512);
[[maybe_unused]] const auto* const duringSnapshots = benchmark::RegisterBenchmark ("MotionRec/stepDuringSnapshots", motionRecStepDuringSnapshots, true)
                                                         -> Iterations (2000000)
                                                             -> Unit (benchmark::kMicrosecond);
[[maybe_unused]] const auto* const withoutSnapshots = benchmark::RegisterBenchmark ("MotionRec/stepWithoutSnapshots", motionRecStepDuringSnapshots, false)
                                                          -> Iterations (2000000)
                                                              -> Unit (benchmark::kMicrosecond);
} // namespace
