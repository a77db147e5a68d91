/*
 * Paints the editor backdrop through a cached image that is redrawn only when the bounds, the
 * knob's bounds or the display scale change. paint() checks that key, redraws through draw() into
 * an opaque image at physical-pixel size when it has changed, and then copies the image into the
 * logical bounds. draw() paints the layers in order, each over the last, and can be called
 * directly without the cache.
 */
#include "editor/EditorBackground.h"

namespace tonvek
{
void EditorBackground::paint (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Rectangle<int> knobBounds)
{
    if (bounds.isEmpty())
        return;

    // On a display scaled by 2, a 400x300 area becomes an 800x600 image, so the copy stays sharp.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto width = juce::roundToInt (static_cast<float> (bounds.getWidth()) * scale);
    const auto height = juce::roundToInt (static_cast<float> (bounds.getHeight()) * scale);
    if (width <= 0 || height <= 0)
        return;

    // The image is rebuilt when any of the four cache keys differ from the ones it was drawn with.
    if (image.isNull() || bounds != imageBounds || knobBounds != imageKnobBounds || scale != imageScale)
    {
        // Opaque: the first layer fills every pixel, so the copy is a plain blit.
        image = juce::Image (juce::Image::RGB, width, height, false);
        juce::Graphics ig (image);
        // This scale maps logical coordinates onto image pixels, so draw() works in the same units
        // as a direct paint.
        ig.addTransform (juce::AffineTransform::scale (static_cast<float> (width) / static_cast<float> (bounds.getWidth()),
                                                       static_cast<float> (height) / static_cast<float> (bounds.getHeight())));
        // The image starts at its own origin, so the knob's bounds are shifted into the same
        // space.
        draw (ig, bounds.withZeroOrigin(), knobBounds - bounds.getPosition());
        imageBounds = bounds;
        imageKnobBounds = knobBounds;
        imageScale = scale;
    }

    // The device-resolution image is drawn back into the logical bounds, undoing the scale applied
    // while it was drawn.
    g.drawImage (image, bounds.toFloat());
}

void EditorBackground::draw (juce::Graphics& g, juce::Rectangle<int> area, juce::Rectangle<int> knobBounds)
{
    const auto bounds = area.toFloat();
    const auto w = bounds.getWidth();

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff2c343c), bounds.getY(), juce::Colour (0xff0a0c0e), bounds.getBottom()));
    g.fillRect (bounds);

    // A radial vignette, clear at the centre and darkening towards a point 40 px below the bottom
    // edge.
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, bounds.getCentre(),
                                             juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x8c)),
                                             { bounds.getX() + w * 0.5f, bounds.getBottom() + 40.0f }, true));
    g.fillRect (bounds);

    g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x05)));
    // One faint line on every second row gives the scan-line texture.
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        g.fillRect (area.getX(), y, area.getWidth(), 1);

    g.setColour (juce::Colour (0x595a6870));
    g.drawRoundedRectangle (bounds.reduced (8.0f), 12.0f, 1.5f);

    const auto panel = bounds.reduced (16.0f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff141a1e), panel.getY(), juce::Colour (0xff080a0c), panel.getBottom()));
    g.fillRoundedRectangle (panel, 10.0f);
    g.setColour (juce::Colour (0x1f30c0b0));
    g.drawRoundedRectangle (panel, 10.0f, 1.0f);

    g.setColour (juce::Colour (0x8c40e8d0));
    // The accent line's width is clamped at zero, so windows narrower than 68 px draw nothing
    // instead of a negative rectangle.
    g.fillRoundedRectangle (bounds.getX() + 34.0f, bounds.getY() + 21.0f, std::max (0.0f, w - 68.0f), 2.0f, 1.0f);

    // The halo is skipped when the knob has no bounds yet.
    if (! knobBounds.isEmpty())
    {
        const auto halo = knobBounds.toFloat().expanded (18.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x2920a090), halo.getCentre(), juce::Colours::transparentBlack,
                                                 { halo.getCentreX(), halo.getY() }, true));
        g.fillRect (halo);
    }
}
} // namespace tonvek
