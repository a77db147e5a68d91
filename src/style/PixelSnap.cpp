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

float PixelSnap::snap (float logical, float deviceOffset, float snappedWidth) const noexcept
{
    const auto halfWidth = 0.5f * snappedWidth * scale;
    const auto device = logical * scale + deviceOffset;
    const auto snapped = std::floor (device - halfWidth + 0.5f) + halfWidth;
    return (snapped - deviceOffset) / scale;
}

float PixelSnap::x (float centreX, float snappedWidth) const noexcept
{
    return snap (centreX, origin.x, snappedWidth);
}

float PixelSnap::y (float centreY, float snappedWidth) const noexcept
{
    return snap (centreY, origin.y, snappedWidth);
}

juce::Rectangle<float> PixelSnap::outline (juce::Rectangle<float> area, float snappedWidth) const noexcept
{
    const auto left = x (area.getX(), snappedWidth);
    const auto top = y (area.getY(), snappedWidth);
    const auto right = juce::jmax (left, x (area.getRight(), snappedWidth));
    const auto bottom = juce::jmax (top, y (area.getBottom(), snappedWidth));
    return { left, top, right - left, bottom - top };
}
} // namespace tonvek
