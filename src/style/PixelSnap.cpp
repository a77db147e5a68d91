/*
 * Aligns strokes to device pixels. The constructor records the context's physical scale and the
 * component's device offset within its top-level component. x, y and outline all pass through
 * snap, which works in device pixels and converts the result back to logical units.
 */
#include "style/PixelSnap.h"

#include <cmath>

namespace tonvek
{
PixelSnap::PixelSnap (juce::Graphics& g, const juce::Component& component)
    : scale (juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0e-3f))
{
    if (auto* top = component.getTopLevelComponent(); top != nullptr && top != &component)
        origin = top->getLocalPoint (&component, juce::Point<float>()) * scale;
}

float PixelSnap::width (float strokeWidth) const noexcept
{
    return juce::jmax (1.0f, std::round (strokeWidth * scale)) / scale;
}

float PixelSnap::snap (float logical, float deviceOffset, float snappedWidth, bool roundUp) const noexcept
{
    const auto halfWidth = 0.5f * snappedWidth * scale;
    const auto edge = logical * scale + deviceOffset - halfWidth;
    // Worked case at scale 1.5 and offset 0, a one-pixel stroke centred at 0.5: half width 0.5,
    // edge 0.25, floor(0.75) is 0, plus 0.5 gives 0.5 device, which is 0.333 logical.
    const auto snapped = (roundUp ? std::floor (edge + 0.5f) : std::ceil (edge - 0.5f)) + halfWidth;
    return (snapped - deviceOffset) / scale;
}

float PixelSnap::x (float centreX, float snappedWidth) const noexcept
{
    return snap (centreX, origin.x, snappedWidth, true);
}

float PixelSnap::y (float centreY, float snappedWidth) const noexcept
{
    return snap (centreY, origin.y, snappedWidth, true);
}

juce::Rectangle<float> PixelSnap::outline (juce::Rectangle<float> area, float snappedWidth) const noexcept
{
    const auto left = snap (area.getX(), origin.x, snappedWidth, true);
    const auto top = snap (area.getY(), origin.y, snappedWidth, true);
    const auto right = juce::jmax (left, snap (area.getRight(), origin.x, snappedWidth, false));
    const auto bottom = juce::jmax (top, snap (area.getBottom(), origin.y, snappedWidth, false));
    return { left, top, right - left, bottom - top };
}
} // namespace tonvek
