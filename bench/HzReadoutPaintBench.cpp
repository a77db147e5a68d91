// What one repaint of the Hz glass costs: time per paint at 1x and 3x
// scale, and heap allocations per paint. The glass repaints on a 33 ms timer
// whether or not the value moved, so the steady case (value unchanged) is
// the one that runs all the time; "moving" changes the value every frame,
// as a drag or MotionRec playback does, and rebuilds the glyph layout.
// "bare" paints an empty component through the same context: what JUCE
// allocates per frame before the glass draws anything.
//
// Allocations are counted by interposing malloc, calloc and realloc in this
// binary (operator new reaches malloc), only on this thread and only while a
// paint runs.

#include "controls/HzReadoutComponent.h"

#include <benchmark/benchmark.h>

#include <cstddef>

namespace
{
thread_local bool countingAllocations = false;
thread_local long allocationCount = 0;

inline void noteAllocation() noexcept
{
    if (countingAllocations)
        ++allocationCount;
}
} // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TONVEK_BENCH_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TONVEK_BENCH_SANITIZED 1
#endif
#endif

// A sanitizer owns malloc; there the allocation counter is left out.
#if ! TONVEK_BENCH_SANITIZED
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);

    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* ptr, size_t size)
    {
        noteAllocation();
        return __libc_realloc (ptr, size);
    }
}
#endif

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

        allocationCount = 0;
        countingAllocations = true;
        paintOnce();
        countingAllocations = false;
        allocations += allocationCount;
        benchmark::ClobberMemory();
    }

#if ! TONVEK_BENCH_SANITIZED
    state.counters["allocs/paint"] = benchmark::Counter (static_cast<double> (allocations), benchmark::Counter::kAvgIterations);
#else
    juce::ignoreUnused (allocations);
#endif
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
