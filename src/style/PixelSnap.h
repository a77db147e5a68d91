#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tonvek
{
/** Puts thin straight strokes on whole device pixels so that borders stay
    crisp at any display scale: the stroke width becomes a whole number of
    device pixels (at least one) and its edges fall on pixel boundaries.

    The device origin of the component is taken from its position in its
    top-level component, which is where a window or a snapshot starts
    painting. Everything is in the component's own coordinates. */
class PixelSnap
{
public:
    PixelSnap (juce::Graphics& g, const juce::Component& component);

    /** The width rounded to whole device pixels, at least one. */
    float width (float strokeWidth) const noexcept;

    /** The x (or y) of a stroke centre of the given snapped width moved by
        less than a device pixel so that the stroke's edges are on pixel
        boundaries. */
    float x (float centreX, float snappedWidth) const noexcept;
    float y (float centreY, float snappedWidth) const noexcept;

    /** The rectangle whose outline, stroked with the snapped width, lies on
        whole device pixels; never negative in size. Edges half a pixel off
        move inwards, so an outline inset by one pixel stays symmetric. */
    juce::Rectangle<float> outline (juce::Rectangle<float> area, float snappedWidth) const noexcept;

private:
    /** The stroke's leading edge in device pixels, rounded to a whole pixel
        (halves up when roundUp, else down), back in logical units. */
    float snap (float logical, float deviceOffset, float snappedWidth, bool roundUp) const noexcept;

    float scale = 1.0f;
    juce::Point<float> origin;
};
} // namespace tonvek
