/*
 * Paints push buttons in one of four colour roles. coloursFor maps the role member to body and
 * glow colours. drawButtonBackground layers a gradient body, a top gloss unless pressed, a glow
 * ring when on or hovered, and a dark edge. drawButtonText draws bold centred text or, for a Power
 * button without text, a drawn power symbol.
 */
#include "style/FuturisticPushLookAndFeel.h"

#include "style/PixelSnap.h"
#include "style/StyleColours.h"
#include "style/StyleDrawing.h"

namespace
{
using juce::Colour;
using Role = FuturisticPushLookAndFeel::Role;
namespace drawing = tonvek::drawing;

/** The colours of one role: its body when on and off, and the glow ring. */
struct RoleColours
{
    // onBase and offBase are full ARGB colours. glow has no alpha byte; its opacity comes from
    // glowAlphaOn or glowAlphaOff, on a 0–255 scale.
    juce::uint32 onBase;
    juce::uint32 offBase;
    juce::uint32 glow;
    int glowAlphaOn;
    int glowAlphaOff;
};

RoleColours coloursFor (Role role) noexcept
{
    switch (role)
    {
        case Role::Read: return { 0xff1a6b3a, 0xff1a2226, 0x40f080, 217, 31 };
        case Role::Write: return { 0xff6b1a1a, 0xff1a2226, 0xff5050, 230, 31 };
        case Role::Clear: return { 0xff3a3a40, 0xff1a2226, 0xc0c8d0, 140, 26 };
        case Role::Power: break;
    }
    // Power, and any value the switch does not name, ends up here.
    return { 0xff0e4a55, 0xff1a2226, 0x40e8d0, 230, 31 };
}
} // namespace

void FuturisticPushLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    const auto on = button.getToggleState();
    const auto roleColours = coloursFor (role);
    const auto base = Colour (on ? roleColours.onBase : roleColours.offBase);

    const tonvek::PixelSnap snap (g, button);
    // Subtracting 1.2 and placing the body at 0.6 leaves a 0.6 px margin on every side.
    const auto w = juce::jmax (static_cast<float> (button.getWidth()) - 1.2f, 0.0f);
    const auto h = juce::jmax (static_cast<float> (button.getHeight()) - 1.2f, 0.0f);
    // The corner radius is 28% of the smaller side.
    const auto r = 0.28f * juce::jmin (w, h);
    const auto edgeWidth = snap.width (1.1f);
    const auto area = snap.outline ({ 0.6f, 0.6f, w, h }, edgeWidth);

    // A pressed body barely brightens at the top, so it looks pushed in; the gloss below is
    // skipped for the same reason.
    drawing::fillVertical (g, area, r, base.brighter (down ? 0.05f : 0.35f), base.darker (0.45f));

    if (! down)
    {
        // The gloss spans the top 42% of the height minus 2, starting 1.6 down and inset 0.35 r
        // from each side.
        const auto glossHeight = juce::jmax (juce::jmax (0.42f * h, 0.0f) - 2.0f, 0.0f);
        const auto gloss = drawing::clampedArea (0.6f + 0.35f * r, 1.6f, w - 0.7f * r, glossHeight);
        drawing::fillVertical (g, gloss, 0.6f * r, juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x59)), juce::Colours::transparentWhite);
    }

    if (on || highlighted)
    {
        // An off button under the mouse gets the faint ring too, so the strip
        // answers the pointer before a click.
        const auto glowAlpha = static_cast<float> (on ? roleColours.glowAlphaOn : roleColours.glowAlphaOff) / 255.0f;
        // Hover raises the ring alpha by 10%, capped at 1. Example: Write while on and hovered
        // gives 230 / 255 × 1.1 ≈ 0.99.
        const auto alpha = juce::jlimit (0.0f, 1.0f, glowAlpha * (highlighted ? 1.1f : 1.0f));
        const auto ringWidth = snap.width (on ? 1.8f : 1.1f);
        const auto ring = snap.outline (drawing::clampedArea (1.6f, 1.6f, w - 2.0f, h - 2.0f), ringWidth);
        drawing::strokeRounded (g, ring, 0.92f * r, ringWidth, tonvek::colours::withAlphaFraction (Colour (roleColours.glow), alpha));
    }

    // The dark edge is stroked last, so it lies over the gloss and the ring.
    drawing::strokeRounded (g, area, r, edgeWidth, Colour (0xe60a0c0e));
}

void FuturisticPushLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    const auto w = static_cast<float> (button.getWidth());
    const auto h = static_cast<float> (button.getHeight());
    // Pressed text drops 0.6 px to match the sunk body.
    const auto area = juce::Rectangle<float> (0.0f, down ? 0.6f : 0.0f, w, h);
    const auto on = button.getToggleState();
    const auto text = button.getButtonText();

    if (role == Role::Power && text.isEmpty())
    {
        drawPowerGlyph (g, area, on);
        return;
    }

    // Text that is neither on nor hovered is drawn at 75% alpha.
    g.setColour (button.findColour (juce::TextButton::textColourOnId).withMultipliedAlpha (on || highlighted ? 1.0f : 0.75f));
    g.setFont (juce::Font (juce::jmax (0.42f * h, 8.0f), juce::Font::bold));
    g.drawText (text, area, juce::Justification::centred, false);
}

void FuturisticPushLookAndFeel::drawPowerGlyph (juce::Graphics& g, juce::Rectangle<float> area, bool on)
{
    // s is half the smaller side; buttons too small for a readable symbol draw nothing.
    const auto s = 0.5f * juce::jmin (area.getWidth(), area.getHeight());
    if (s < 2.5f)
        return;

    // Stroke thickness is 15% of s, clamped to 1–2. Example: s = 10 gives t = 1.5 and a ring
    // radius of 5 − 0.825 = 4.175.
    const auto t = juce::jlimit (1.0f, 2.0f, 0.15f * s);
    const auto ringRadius = 0.5f * s - 0.55f * t;
    if (ringRadius < 1.2f)
        return;

    const auto cx = area.getCentreX();
    const auto cy = area.getCentreY() + 0.06f * s;
    g.setColour (Colour (on ? tonvek::colours::autoButtonLit : 0xff708088));

    // The ring's gap of 0.72 pi faces up, where the stem goes through.
    juce::Path ring;
    ring.addCentredArc (cx, cy, ringRadius, ringRadius, 0.0f, 0.36f * juce::MathConstants<float>::pi, 1.64f * juce::MathConstants<float>::pi, true);
    g.strokePath (ring, juce::PathStrokeType (t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // The stem starts just above the ring's top (0.15 t beyond it) and stops 8% of the ring radius
    // above the centre.
    g.drawLine (cx, cy - ringRadius - 0.15f * t, cx, cy - 0.08f * ringRadius, t);
}
