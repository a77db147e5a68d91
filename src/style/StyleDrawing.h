#pragma once

#include <juce_graphics/juce_graphics.h>

/** Fills and strokes the looks share. Fills of empty areas return at once,
    without building a gradient or a path for nothing. */
namespace tonvek::drawing
{
/** Fills the rounded rectangle with a gradient from top at its top edge to
    bottom at its bottom edge. */
void fillVertical (juce::Graphics& g, juce::Rectangle<float> area, float radius, juce::Colour top, juce::Colour bottom);

/** Fills the rounded rectangle in one colour. */
void fillFlat (juce::Graphics& g, juce::Rectangle<float> area, float radius, juce::Colour colour);

/** Strokes the outline of the rounded rectangle in one colour. */
void strokeRounded (juce::Graphics& g, juce::Rectangle<float> area, float radius, float width, juce::Colour colour);

/** A rectangle of at least zero width and height. */
inline juce::Rectangle<float> clampedArea (float x, float y, float width, float height) noexcept
{
    return { x, y, juce::jmax (width, 0.0f), juce::jmax (height, 0.0f) };
}
} // namespace tonvek::drawing
