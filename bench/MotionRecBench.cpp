#include "BenchSupport.h"

#include "motionrec/MotionRecEngine.h"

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

    [[maybe_unused]] const auto* const registered = benchmark::RegisterBenchmark ("MotionRec/9lanes/512", motionRecAllLanes, 512);
} // namespace
