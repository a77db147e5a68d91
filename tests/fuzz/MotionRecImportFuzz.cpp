// libFuzzer target: any bytes given to the .more importer either fail cleanly
// or load timelines that are within their limits, survive a write and read
// back unchanged, and play through the engine's step without harm. The last
// 28 bytes of the input also serve as the block's positions and tempo, so the
// step sees arbitrary doubles (NaN, infinities, huge values) too.

#include "motionrec/TimelineFile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
using Engine = TonvekMotionRecEngine;

void require (bool condition)
{
    if (! condition)
        std::abort();
}

double doubleFrom (const std::uint8_t* bytes)
{
    double value;
    std::memcpy (&value, bytes, sizeof (value));
    return value;
}

Engine::StepContext stepFrom (const std::uint8_t* data, size_t size)
{
    Engine::StepContext context;
    if (size < 28)
        return context;

    const auto* tail = data + size - 28;
    context.previousPpq = doubleFrom (tail);
    context.ppq = doubleFrom (tail + 8);
    context.bpm = doubleFrom (tail + 16);
    std::int32_t samples;
    std::memcpy (&samples, tail + 24, sizeof (samples));
    context.numSamples = samples;
    context.live.shiftHz = static_cast<float> (context.ppq);
    return context;
}

bool lanesEqual (const Engine::TimelineSet& a, const Engine::TimelineSet& b, int steps)
{
    for (size_t lane = 0; lane < a.lanes.size(); ++lane)
        if (std::memcmp (a.lanes[lane].data(), b.lanes[lane].data(), static_cast<size_t> (steps) * sizeof (float)) != 0)
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    // Kept between inputs so that each run reuses the timeline storage.
    static Engine engine;
    static tonvek::TimelineFile::ImportedTimelines imported, again;
    static Engine::TimelineSet stored, snapshot;

    juce::MemoryInputStream in (data, size, false);
    if (! tonvek::TimelineFile::read (in, imported))
        return 0;

    const auto& timelines = imported.timelines;
    require (timelines.stepCount >= 1 && timelines.stepCount <= Engine::maxStepCount);
    require (timelines.loopLengthPpq >= 1.0 && timelines.loopLengthPpq <= 1024.0);
    require (imported.loop.barsIndex >= 0 && imported.loop.barsIndex <= 8);
    for (const auto& lane : timelines.lanes)
    {
        require (lane.size() == static_cast<size_t> (Engine::maxStepCount));
        for (const auto value : lane)
            require (std::isfinite (value));
    }

    stored = timelines;
    tonvek::TimelineFile::apply (engine, imported);
    require (engine.getStepCount() == stored.stepCount);
    require (engine.customLoopMinutes.load() >= 0.01 && engine.customLoopMinutes.load() <= 480.0);

    // What was loaded is what an export would write, and reads back the same.
    engine.copyTimelines (snapshot);
    require (lanesEqual (snapshot, stored, stored.stepCount));

    juce::MemoryOutputStream out;
    require (tonvek::TimelineFile::write (out, snapshot, imported.loop));
    require (out.getDataSize() == 45u + 36u * static_cast<size_t> (snapshot.stepCount));

    juce::MemoryInputStream back (out.getData(), out.getDataSize(), false);
    require (tonvek::TimelineFile::read (back, again));
    require (again.timelines.stepCount == snapshot.stepCount);
    require (lanesEqual (again.timelines, snapshot, snapshot.stepCount));

    // Play and record the loaded timelines for one block.
    engine.setMasterFlags (true, true, true);
    engine.markLaneTouched (TonvekAutomationLane::FreqKnob);
    const auto output = engine.processBlock (stepFrom (data, size));
    require (output.active);
    for (int i = 0; i < Engine::numLanes; ++i)
    {
        const auto lane = Engine::laneAt (i);
        const auto played = Engine::clampForPlayback (lane, output.value (lane));
        require (std::isfinite (played));
    }
    require (Engine::targetNoteForPlayback (output.value (TonvekAutomationLane::TargetMidi)) >= -12);

    return 0;
}
