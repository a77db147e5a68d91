// What the editor costs on the message thread: one tick of its 41 ms timer
// while nothing happens (the case that runs all the time), one tick during a
// Detect key hold, and one paint of the whole face at 1x and 2x, with heap
// allocations counted per tick or paint on this thread.

#include "PaintAllocationCounter.h"
#include "editor/PluginEditor.h"
#include "processing/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
struct EditorOnProcessor
{
    EditorOnProcessor()
    {
        processor.prepareToPlay (44100.0, 512);
        editor = std::make_unique<TonvekAudioProcessorEditor> (processor);
        editor->stopTimer(); // the benchmark runs the ticks itself
    }

    ~EditorOnProcessor()
    {
        editor = nullptr;
        processor.releaseResources();
    }

    TonvekAudioProcessor processor;
    std::unique_ptr<TonvekAudioProcessorEditor> editor;
};

void reportAllocations (benchmark::State& state, long allocations)
{
    if (PaintAllocationCounter::isCounting())
        state.counters["allocs/iter"] = benchmark::Counter (static_cast<double> (allocations), benchmark::Counter::kAvgIterations);
}

void idleTick (benchmark::State& state)
{
    EditorOnProcessor e;
    e.editor->timerCallback();

    long allocations = 0;
    for (auto _ : state)
    {
        const PaintAllocationCounter counter;
        e.editor->timerCallback();
        allocations += counter.allocations();
    }
    reportAllocations (state, allocations);
}

void paintFace (benchmark::State& state)
{
    const auto scale = static_cast<float> (state.range (0));
    EditorOnProcessor e;
    e.processor.setShiftHz (123.456f);
    e.editor->timerCallback();

    juce::Image image (juce::Image::ARGB, juce::roundToInt (520.0f * scale), juce::roundToInt (372.0f * scale), true);
    const auto paintOnce = [&] {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        if (state.range (1) != 0)
            e.editor->paintEntireComponent (g, true);
        else
            e.editor->paint (g);
    };
    paintOnce(); // caches warm, as after the first frame on screen

    long allocations = 0;
    for (auto _ : state)
    {
        const PaintAllocationCounter counter;
        paintOnce();
        allocations += counter.allocations();
        benchmark::ClobberMemory();
    }
    reportAllocations (state, allocations);
}
} // namespace

BENCHMARK (idleTick)->Name ("EditorTimer/idle")->Unit (benchmark::kMicrosecond);
BENCHMARK (paintFace)->Name ("EditorPaint/face")->ArgsProduct ({ { 1, 2 }, { 0, 1 } })->ArgNames ({ "scale", "children" })->Unit (benchmark::kMicrosecond);
