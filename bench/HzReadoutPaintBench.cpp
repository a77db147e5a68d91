// What one repaint of the Hz glass costs: time per paint at 1x and 3x
// scale, and heap allocations per paint. The glass repaints on a 33 ms timer
// whether or not the value moved, so the steady case (value unchanged) is
// the one that runs all the time; "moving" changes the value every frame,
// as a drag or MotionRec playback does, and rebuilds the glyph layout.
// "bare" paints an empty component through the same context: what JUCE
// allocates per frame before the glass draws anything.
//
// Allocations are counted per paint on this thread (PaintAllocationCounter).

#include "PaintAllocationCounter.h"
#include "controls/HzReadoutComponent.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int glassWidth = 260;
constexpr int glassHeight = 64;

struct EmptyComponent : juce::Component
{
};

enum class Case
{
    steady,
    hovered,
    moving,
    bare
};

void paintGlass (benchmark::State& state, Case which)
{
    const auto scale = static_cast<float> (state.range (0));

    float value = 234.5f;
    HzReadoutComponent readout;
    readout.getValue = [&value] { return value; };
    readout.setSize (glassWidth, glassHeight);
    readout.stopTimer();

    EmptyComponent bare;
    bare.setSize (glassWidth, glassHeight);
    juce::Component& target = which == Case::bare ? static_cast<juce::Component&> (bare) : readout;

    if (which == Case::hovered)
    {
        // Along the middle until the mouse is over a digit, which then draws
        // its highlight box.
        for (float x = 0.0f; x < static_cast<float> (glassWidth); x += 1.0f)
        {
            const juce::Point<float> at (x, glassHeight / 2.0f);
            readout.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                                 &readout, &readout, juce::Time(), at, juce::Time(), 1, false));
            if (readout.getMouseCursor() == juce::MouseCursor::UpDownResizeCursor)
                break;
        }
    }

    juce::Image image (juce::Image::ARGB, juce::roundToInt (glassWidth * scale), juce::roundToInt (glassHeight * scale), true);
    const auto paintOnce = [&] {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        target.paintEntireComponent (g, true);
    };

    // Glyph and gradient caches warm, as after the first frame on screen.
    paintOnce();

    long allocations = 0;
    int frame = 0;
    for (auto _ : state)
    {
        if (which == Case::moving)
            value = 234.5f + static_cast<float> (++frame % 1000) * 0.001f;

        const PaintAllocationCounter counter;
        paintOnce();
        allocations += counter.allocations();
        benchmark::ClobberMemory();
    }

    if (PaintAllocationCounter::isCounting())
        state.counters["allocs/paint"] = benchmark::Counter (static_cast<double> (allocations), benchmark::Counter::kAvgIterations);
}

void steady (benchmark::State& state) { paintGlass (state, Case::steady); }
void hovered (benchmark::State& state) { paintGlass (state, Case::hovered); }
void moving (benchmark::State& state) { paintGlass (state, Case::moving); }
void bare (benchmark::State& state) { paintGlass (state, Case::bare); }
} // namespace

BENCHMARK (steady)->Name ("HzReadoutPaint/steady")->Arg (1)->Arg (3)->Unit (benchmark::kMicrosecond);
BENCHMARK (hovered)->Name ("HzReadoutPaint/hovered")->Arg (1)->Arg (3)->Unit (benchmark::kMicrosecond);
BENCHMARK (moving)->Name ("HzReadoutPaint/moving")->Arg (1)->Arg (3)->Unit (benchmark::kMicrosecond);
BENCHMARK (bare)->Name ("HzReadoutPaint/bare")->Arg (1)->Arg (3)->Unit (benchmark::kMicrosecond);
