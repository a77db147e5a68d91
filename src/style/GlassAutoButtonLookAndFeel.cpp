/*
 * Draws the Glass-style automation button in two passes that both read the button's toggle state.
 * The background fills a translucent pane whose edges sit on device pixels, adds a top gloss
 * unless the button is pressed, and strokes a teal outline whose alpha follows on, hover and off.
 * The text pass draws either the shared power symbol or the caption.
 */
#include "style/GlassAutoButtonLookAndFeel.h"

#include "style/FuturisticPushLookAndFeel.h"
#include "style/PixelSnap.h"
#include "style/StyleColours.h"
#include "style/StyleDrawing.h"

namespace drawing = tonvek::drawing;

void GlassAutoButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    const auto on = button.getToggleState();

    const tonvek::PixelSnap snap (g, button);
    const auto w = juce::jmax (static_cast<float> (button.getWidth()) - 1.0f, 0.0f);
    const auto h = juce::jmax (static_cast<float> (button.getHeight()) - 1.0f, 0.0f);
    // Corner radius is 28 % of the shorter side, at most 4: a 24 × 20 button gives w 23, h 19 and
    // 5.32, capped to 4.
    const auto r = juce::jmin (0.28f * juce::jmin (w, h), 4.0f);
    // The outline width is snapped first because outline() needs it; at scale 2, 1.4 becomes 3
    // device pixels (1.5 logical) and 0.95 becomes 2 (1.0).
    const auto edgeWidth = snap.width (on ? 1.4f : 0.95f);
    const auto area = snap.outline ({ 0.5f, 0.5f, w, h }, edgeWidth);

    const auto fill = juce::Colour (on ? 0xb8103038 : 0x730c1418);
    drawing::fillFlat (g, area, r, down ? fill.brighter (0.08f) : fill);

    if (! down)
    {
        const auto glossHeight = juce::jmax (juce::jmax (0.42f * h, 0.0f) - 1.6f, 0.0f);
        const auto gloss = drawing::clampedArea (0.5f + 0.3f * r, 1.3f, w - 0.6f * r, glossHeight);
        drawing::fillVertical (g, gloss, 0.6f * r, juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x29)), juce::Colours::transparentBlack);
    }

    const auto edge = on ? 0xbf40e8d0 : (highlighted ? 0x6640e8d0 : 0x3840e8d0);
    drawing::strokeRounded (g, area, r, edgeWidth, juce::Colour (edge));
}

void GlassAutoButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    const auto w = static_cast<float> (button.getWidth());
    const auto h = static_cast<float> (button.getHeight());
    // A pressed button moves its text or symbol down by half a unit.
    const auto area = juce::Rectangle<float> (0.0f, down ? 0.5f : 0.0f, w, h);
    const auto on = button.getToggleState();

    // In this style the Power button is always the symbol, whatever its text.
    if (role == Role::Power)
    {
        FuturisticPushLookAndFeel::drawPowerGlyph (g, area, on);
        return;
    }

    g.setColour (juce::Colour (on ? tonvek::colours::autoButtonLit : 0xff7090a0));
    g.setFont (juce::Font (juce::jmax (0.4f * h, 7.5f), juce::Font::bold));
    g.drawText (button.getButtonText(), area, juce::Justification::centred, false);
}
