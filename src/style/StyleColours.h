#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

/** The colours more than one look draws with (ARGB). Colours used by one
    drawing only stay next to that drawing. */
namespace tonvek::colours
{
/** Body of a text button, key box or key field that is on or focused. */
constexpr juce::uint32 keyActiveBase = 0xff1a4848;
/** Body of a text button, key box or key field at rest. */
constexpr juce::uint32 keyIdleBase = 0xff1c242c;
/** The teal of the key and button borders, without its alpha. */
constexpr juce::uint32 borderTeal = 0x0050e0d0;
/** A bright border: hovered button, focused key field. */
constexpr juce::uint32 borderBright = 0xbf50e0d0;
/** A border at rest. */
constexpr juce::uint32 borderDim = 0x5950e0d0;
/** The combo box arrows. */
constexpr juce::uint32 arrowTeal = 0xff40e0d0;
/** Lit symbol and text of an automation button. */
constexpr juce::uint32 autoButtonLit = 0xffb8fff0;

/** The colour's alpha replaced by fraction × 255, rounded and limited to 0 … 255. */
inline juce::Colour withAlphaFraction (juce::Colour colour, float fraction) noexcept
{
    const auto alpha = juce::jlimit (0.0f, 255.0f, std::floor (fraction * 255.0f + 0.5f));
    return colour.withAlpha (static_cast<juce::uint8> (alpha));
}
} // namespace tonvek::colours
