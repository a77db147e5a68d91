/*
 * Each helper sets a colour or gradient on g, which stays set after the call, then fills or
 * strokes a rounded rectangle.
 */
#include "style/StyleDrawing.h"

namespace tonvek::drawing
{
void fillVertical (juce::Graphics& g, juce::Rectangle<float> area, float radius, juce::Colour top, juce::Colour bottom)
{
    if (area.isEmpty())
        return;

    g.setGradientFill (juce::ColourGradient::vertical (top, area.getY(), bottom, area.getBottom()));
    g.fillRoundedRectangle (area, radius);
}

void fillFlat (juce::Graphics& g, juce::Rectangle<float> area, float radius, juce::Colour colour)
{
    if (area.isEmpty())
        return;

    g.setColour (colour);
    g.fillRoundedRectangle (area, radius);
}

void strokeRounded (juce::Graphics& g, juce::Rectangle<float> area, float radius, float width, juce::Colour colour)
{
    // The stroke has no empty-area check, so a zero-size outline is still drawn.
    g.setColour (colour);
    g.drawRoundedRectangle (area, radius, width);
}
} // namespace tonvek::drawing
