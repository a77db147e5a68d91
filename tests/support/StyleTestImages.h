#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdlib>
#include <functional>

/** Pixel comparisons for the look tests: whole images, colours within a
    tolerance, and the pixels that differ between two paints. */
namespace StyleTest
{
inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

/** True when every channel differs by at most tolerance. */
inline bool closeTo (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

/** over at alpha (0 … 255) composited onto an opaque under. */
inline juce::Colour composite (juce::Colour under, juce::Colour over, int alpha)
{
    const auto mix = [alpha] (int u, int o) { return static_cast<juce::uint8> (u + (o - u) * alpha / 255); };
    return juce::Colour (mix (under.getRed(), over.getRed()), mix (under.getGreen(), over.getGreen()), mix (under.getBlue(), over.getBlue()));
}

/** The alpha (0 … 255) at which over, composited onto under, best gives
    seen (least squares over red, green and blue). */
inline double compositedAlpha (juce::Colour under, juce::Colour over, juce::Colour seen)
{
    double product = 0.0, norm = 0.0;
    const auto add = [&] (int u, int o, int s) {
        product += static_cast<double> ((s - u) * (o - u));
        norm += static_cast<double> ((o - u) * (o - u));
    };
    add (under.getRed(), over.getRed(), seen.getRed());
    add (under.getGreen(), over.getGreen(), seen.getGreen());
    add (under.getBlue(), over.getBlue(), seen.getBlue());
    return norm > 0.0 ? 255.0 * product / norm : 0.0;
}

/** Calls visit with the component position (pixel centre) of every pixel
    that differs between two images painted at scale. Returns how many. */
inline int forEachDifference (const juce::Image& a, const juce::Image& b, float scale, const std::function<void (juce::Point<float>)>& visit)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
            {
                ++count;
                visit ({ (static_cast<float> (x) + 0.5f) / scale, (static_cast<float> (y) + 0.5f) / scale });
            }
    return count;
}

/** A cool green-blue, as the Original-range accents. */
inline bool isTeal (juce::Colour c)
{
    return c.getGreen() > c.getRed() + 60 && c.getBlue() > c.getRed() + 40;
}

/** A blue-purple, as the Custom-range accents. */
inline bool isViolet (juce::Colour c)
{
    return c.getBlue() > c.getGreen() + 60 && c.getRed() > c.getGreen() + 20;
}

inline constexpr float testScales[] = { 1.0f, 1.5f, 2.0f };
} // namespace StyleTest
