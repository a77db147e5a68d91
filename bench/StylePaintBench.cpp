// What one paint of the FREQ SHIFT knob costs: time per paint of a 200-px
// knob into an image at 1x and 3x scale, and the heap allocations made per
// paint ("allocs", all of them, JUCE's included: its paths, stroking, edge
// tables and gradient fills allocate inside). The knob repaints on every drag
// step and every host automation change, so this is the editor's per-frame
// drawing cost. Value 0 draws no value arc; 1200 draws one.

#include "PaintAllocationCounter.h"
#include "style/FuturisticLookAndFeel.h"

#include <benchmark/benchmark.h>

namespace
{
void paintFreqKnob (benchmark::State& state)
{
    const auto scale = static_cast<float> (state.range (0));
    const auto value = static_cast<double> (state.range (1));
    constexpr int size = 200;

    FuturisticLookAndFeel look;
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (&look);
    knob.setRange (-5000.0, 5000.0, 0.001);
    knob.setValue (value, juce::dontSendNotification);
    knob.getProperties().set (FuturisticLookAndFeel::uvModeProperty, false);
    knob.setSize (size, size);

    const auto pixels = static_cast<int> (static_cast<float> (size) * scale);
    juce::Image image (juce::Image::ARGB, pixels, pixels, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));

    // One paint first, so that what is made once (fonts, caches) is not counted.
    knob.paintEntireComponent (g, false);

    long allocations = 0;
    for (auto _ : state)
    {
        const PaintAllocationCounter counter;
        g.fillAll (juce::Colours::black);
        knob.paintEntireComponent (g, false);
        allocations += counter.allocations();
    }

    if (PaintAllocationCounter::isCounting())
        state.counters["allocs"] = benchmark::Counter (static_cast<double> (allocations), benchmark::Counter::kAvgIterations);
    knob.setLookAndFeel (nullptr);
}
} // namespace

BENCHMARK (paintFreqKnob)->ArgNames ({ "scale", "value" })->Args ({ 1, 0 })->Args ({ 1, 1200 })->Args ({ 3, 0 })->Args ({ 3, 1200 })->Unit (benchmark::kMicrosecond);
