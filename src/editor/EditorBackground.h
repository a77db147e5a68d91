#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tonvek
{
/** The editor's backdrop: gradient, vignette, scan lines, frame, inner
    panel, accent line and the knob's halo. It depends only on the window
    size, the knob's place and the display scale, so it is drawn once into an
    image at device resolution and copied on every paint after that; the
    gradients would otherwise be recomputed for every repainted region. */
class EditorBackground
{
public:
    void paint (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Rectangle<int> knobBounds);

    /** Draws the backdrop directly, without the image. */
    static void draw (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Rectangle<int> knobBounds);

private:
    juce::Image image;
    juce::Rectangle<int> imageBounds;
    juce::Rectangle<int> imageKnobBounds;
    float imageScale = 0.0f;
};
} // namespace tonvek
