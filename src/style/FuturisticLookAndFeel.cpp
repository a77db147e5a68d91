/*
 * Paints the editor's widgets and sizes their fonts: text buttons, the system key field, key and
 * plain combo boxes, the horizontal slider and the rotary knob. Buttons, the key field and key
 * boxes share KeyBody, which derives an inset rounded body from the component's current size on
 * every paint and fills, glares and outlines it. Component IDs pick the special looks; other text
 * editors and non-horizontal sliders fall back to LookAndFeel_V4. The knob rebuilds its shapes in
 * three member paths instead of creating new ones on each paint.
 */
#include "style/FuturisticLookAndFeel.h"

#include "style/PixelSnap.h"
#include "style/StyleColours.h"
#include "style/StyleDrawing.h"

#include <cmath>

namespace
{
using juce::Colour;
namespace colours = tonvek::colours;
namespace drawing = tonvek::drawing;

/** Nothing of a value arc is drawn closer than this to the middle of the
    knob's travel (radians), so a knob at its centre value shows none. */
constexpr float arcDeadZone = 0.0015f;

/** One stroke of the knob's value arc: widest first, teal in Original
    range, violet in Custom range. */
struct ArcStroke
{
    // Stroke width in pixels.
    float width;
    // Packed ARGB colours, one per range mode; drawRotarySlider picks one by the uvMode property.
    juce::uint32 teal;
    juce::uint32 violet;
};

// Strokes are drawn in this order, so each narrower, brighter stroke lies on top of the wider ones
// before it.
constexpr ArcStroke arcStrokes[] = {
    { 4.4f, 0xff063a38, 0xff1a0628 },
    { 3.6f, 0x8c0a6e6a, 0x994a1470 },
    { 2.0f, 0xff1ec4b8, 0xff7a28d8 },
    { 0.9f, 0x598ef0e8, 0x66c890ff },
};

float toFloat (int value) noexcept
{
    return static_cast<float> (value);
}

// Rounds halves upward: 2.5 gives 3 and -2.5 gives -2, whereas std::round would give -3.
int nearestInt (float value) noexcept
{
    return static_cast<int> (std::floor (value + 0.5f));
}

bool hasId (const juce::Component& component, const char* id)
{
    return component.getComponentID() == id;
}

// Only these two IDs get the key-box look; every other combo box is drawn plain.
bool isKeyBox (const juce::Component& component)
{
    return hasId (component, FuturisticLookAndFeel::systemKeyBoxId) || hasId (component, FuturisticLookAndFeel::setToKeyBoxId);
}

/** The inset body shared by text buttons, key boxes and the key field: its
    area, corner radius and border width, with the border on whole device
    pixels. */
struct KeyBody
{
    // Members are initialised in declaration order, which this list follows: area needs border and
    // inset, and border needs snap, so reordering the field declarations would read uninitialised
    // values. The inset leaves 1 px on each side. The radius is 35% of the inset height, capped at
    // 8: a 20 px tall component gets 6.3, a 30 px one gets 8.
    KeyBody (juce::Graphics& g, const juce::Component& component, float borderWidth)
        : snap (g, component)
        , inset (drawing::clampedArea (1.0f, 1.0f, toFloat (component.getWidth()) - 2.0f, toFloat (component.getHeight()) - 2.0f))
        , radius (juce::jmin (0.35f * inset.getHeight(), 8.0f))
        , border (snap.width (borderWidth))
        , area (snap.outline (inset, border))
    {
    }

    void fill (juce::Graphics& g, Colour base) const
    {
        // The gradient runs from a brightened base at the top to a darkened base at the bottom.
        drawing::fillVertical (g, area, radius, base.brighter (0.25f), base.darker (0.35f));
    }

    void glare (juce::Graphics& g, Colour colour) const
    {
        // Glare covers the top 45% of the body; jmax keeps its height from going negative.
        drawing::fillFlat (g, area.withHeight (juce::jmax (0.45f * area.getHeight(), 0.0f)), radius, colour);
    }

    void outline (juce::Graphics& g, Colour colour) const
    {
        drawing::strokeRounded (g, area, radius, border, colour);
    }

    const tonvek::PixelSnap snap;
    const juce::Rectangle<float> inset;
    const float radius;
    const float border;
    const juce::Rectangle<float> area;
};

constexpr float keyBorderWidth = 1.2f;
const auto glareWhite = Colour (0x1fffffff);

// Builds a local Path on each call; used for the combo box arrows.
void fillTriangle (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Point<float> c, Colour colour)
{
    juce::Path triangle;
    triangle.addTriangle (a, b, c);
    g.setColour (colour);
    g.fillPath (triangle);
}
} // namespace

// Default colours for the colour ids that LookAndFeel_V4 and the components read through
// findColour.
FuturisticLookAndFeel::FuturisticLookAndFeel()
{
    setColour (juce::ComboBox::backgroundColourId, Colour (0xff1a2228));
    setColour (juce::ComboBox::outlineColourId, Colour (0xff4a6070));
    setColour (juce::ComboBox::textColourId, Colour (0xffd0e8f0));
    setColour (juce::ComboBox::arrowColourId, Colour (0xff40e0d0));
    setColour (juce::PopupMenu::backgroundColourId, Colour (0xff12181c));
    setColour (juce::PopupMenu::textColourId, Colour (0xffe0f0f4));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Colour (0xff205860));
    setColour (juce::PopupMenu::highlightedTextColourId, Colour (0xfff0ffff));
    setColour (juce::TextButton::buttonColourId, Colour (0xff243038));
    setColour (juce::TextButton::textColourOffId, Colour (0xffe8f6fa));
    setColour (juce::TextButton::textColourOnId, Colour (0xff40ffe0));
    setColour (juce::Slider::rotarySliderFillColourId, Colour (0xff30d0c0));
    setColour (juce::Slider::rotarySliderOutlineColourId, Colour (0xff0c1014));
    setColour (juce::Slider::thumbColourId, Colour (0xfff2f6f8));
}

//==============================================================================
void FuturisticLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    const auto on = button.getToggleState();
    const auto freeze = hasId (button, freezeKeyId);
    // Off buttons use keyIdleBase. On buttons use keyActiveBase, except the freeze button, which
    // has its own on colour. Pressed darkens by 0.25 and hover brightens by 0.12; when both apply,
    // pressed wins.
    const auto base = Colour (on ? (freeze ? 0xff1a3a48 : colours::keyActiveBase) : colours::keyIdleBase);
    const auto state = down ? base.darker (0.25f) : (highlighted ? base.brighter (0.12f) : base);

    const KeyBody body (g, button, keyBorderWidth);
    body.fill (g, state);
    body.outline (g, Colour (highlighted ? colours::borderBright : colours::borderDim));
    // Glare is painted last so it lies over both the fill and the border.
    body.glare (g, glareWhite);

    if (freeze && on)
    {
        // Freeze must read at a glance: a second, blue ring inside the border.
        const auto ringWidth = body.snap.width (1.0f);
        // The ring starts 2.5 px from the component edge and is 3 px smaller each way than the
        // inset, so it sits 1.5 px inside the body on every side.
        const auto ring = body.snap.outline (drawing::clampedArea (2.5f, 2.5f, body.inset.getWidth() - 3.0f, body.inset.getHeight() - 3.0f), ringWidth);
        drawing::strokeRounded (g, ring, body.radius, ringWidth, Colour (0x8ca8e8ff));
    }
}

juce::Font FuturisticLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // 42% of the button height, clamped to 10–48: a 40 px button gets 16.8 and a 20 px one gets 10
    // (8.4 raised to the floor). jmax keeps zero or negative heights at 1.
    return juce::Font (juce::jlimit (10.0f, 48.0f, 0.42f * toFloat (juce::jmax (buttonHeight, 1))));
}

//==============================================================================
void FuturisticLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Only the system key field is restyled; every other text editor keeps the stock look.
    if (! hasId (editor, systemKeyBoxId))
    {
        LookAndFeel_V4::fillTextEditorBackground (g, width, height, editor);
        return;
    }

    const KeyBody body (g, editor, keyBorderWidth);
    // hasKeyboardFocus(true) also counts focus held by a child, so the body stays lit while the
    // caret is in the field.
    body.fill (g, Colour (editor.hasKeyboardFocus (true) ? colours::keyActiveBase : colours::keyIdleBase));
    body.glare (g, glareWhite);
}

void FuturisticLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (! hasId (editor, systemKeyBoxId))
    {
        LookAndFeel_V4::drawTextEditorOutline (g, width, height, editor);
        return;
    }

    const KeyBody body (g, editor, keyBorderWidth);
    // The outline is a separate call, so it builds a second KeyBody from the same size; both calls
    // must use the same border width for the two to line up.
    body.outline (g, Colour (editor.hasKeyboardFocus (true) ? colours::borderBright : colours::borderDim));
}

//==============================================================================
void FuturisticLookAndFeel::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int, juce::ComboBox& box)
{
    // isEnabled() is also false under a disabled parent, so a whole disabled
    // panel fades its boxes with it.
    const auto alphaFactor = box.isEnabled() ? 1.0f : 0.42f;

    if (isKeyBox (box))
        drawKeyBox (g, box, alphaFactor);
    else
        drawPlainComboBox (g, box, alphaFactor);
}

void FuturisticLookAndFeel::drawKeyBox (juce::Graphics& g, juce::ComboBox& box, float k)
{
    const auto width = toFloat (box.getWidth());
    const auto height = toFloat (box.getHeight());
    const auto focused = box.hasKeyboardFocus (true);
    const auto base = Colour (focused ? colours::keyActiveBase : colours::keyIdleBase);

    const KeyBody body (g, box, keyBorderWidth);
    body.fill (g, base);
    // Glare alpha is scaled by k, so a disabled box fades it along with everything else.
    body.glare (g, colours::withAlphaFraction (juce::Colours::white, 0.12f * k));

    // The border stays bright while the note list is open: focus has moved
    // to the list, and the box still shows which note the list will set.
    const auto bright = focused || box.isPopupActive();
    body.outline (g, colours::withAlphaFraction (Colour (colours::borderTeal), (bright ? 0.75f : 0.35f) * k));

    // Arrow scale: s is height / 32 but never below 1, so boxes shorter than 32 px keep a
    // full-size arrow. The arrow is centred 12 s from the right edge and is 8 s wide and 6 s tall,
    // pointing down.
    const auto s = juce::jmax (height / 32.0f, 1.0f);
    const auto cx = width - 12.0f * s;
    const auto cy = height / 2.0f;
    fillTriangle (g, { cx - 4.0f * s, cy - 2.48f * s }, { cx + 4.0f * s, cy - 2.48f * s }, { cx, cy + 3.52f * s }, colours::withAlphaFraction (Colour (colours::arrowTeal), k));
}

void FuturisticLookAndFeel::drawPlainComboBox (juce::Graphics& g, juce::ComboBox& box, float k)
{
    const auto width = toFloat (box.getWidth());
    const auto height = toFloat (box.getHeight());
    constexpr auto radius = 7.0f;

    const tonvek::PixelSnap snap (g, box);
    const auto border = snap.width (1.1f);
    // Same 1 px inset as KeyBody, but with a fixed radius of 7 and a 1.1 border.
    const auto area = snap.outline (drawing::clampedArea (1.0f, 1.0f, width - 2.0f, height - 2.0f), border);

    if (! area.isEmpty())
    {
        // The gradient spans the whole box height, not just the inset body.
        g.setGradientFill (juce::ColourGradient::vertical (colours::withAlphaFraction (Colour (0xff2a343c), k), 0.0f,
                                                           colours::withAlphaFraction (Colour (0xff101418), k), height));
        g.fillRoundedRectangle (area, radius);
    }

    // A focused box doubles its outline alpha, from 0.4 to 0.8, before the disabled factor is
    // applied.
    const auto outlineAlpha = (box.hasKeyboardFocus (true) ? 0.8f : 0.4f) * k;
    drawing::strokeRounded (g, area, radius, border, colours::withAlphaFraction (Colour (0xff48c8b8), outlineAlpha));

    // s = height / 28, at least 1. The arrow is centred 16 s from the right and spans 21 s to 11 s
    // before the edge. positionComboBoxText reserves room from these same numbers, so a change
    // here must be matched there.
    const auto s = juce::jmax (height / 28.0f, 1.0f);
    const auto cx = width - 16.0f * s;
    const auto cy = height / 2.0f;
    fillTriangle (g, { cx - 5.0f * s, cy - 3.0f * s }, { cx + 5.0f * s, cy - 3.0f * s }, { cx, cy + 4.0f * s }, colours::withAlphaFraction (Colour (colours::arrowTeal), k));
}

juce::Font FuturisticLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return juce::Font (juce::jlimit (11.0f, 42.0f, 0.48f * toFloat (juce::jmax (box.getHeight(), 1))));
}

void FuturisticLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Room kept free at the right for the arrow. A plain box draws its
    // arrow from 21 s to 11 s before its right edge (s = height / 28), which
    // half the height does not clear: its text would run under the arrow.
    const auto plainArrowRoom = static_cast<int> (std::ceil (21.0f * juce::jmax (toFloat (box.getHeight()) / 28.0f, 1.0f) - 0.001f)) + 3;
    // Room is the largest of half the height, 16 and, for plain boxes, plainArrowRoom. A 28 px
    // plain box reserves max(14, 16, 24) = 24; a 28 px key box reserves max(14, 16, 0) = 16.
    const auto arrowRoom = juce::jmax (nearestInt (0.5f * toFloat (box.getHeight())), 16, isKeyBox (box) ? 0 : plainArrowRoom);
    const auto textHeight = juce::jmax (box.getHeight() - 2, 0);

    label.setFont (getComboBoxFont (box));

    if (isKeyBox (box))
    {
        // The jmax floors keep the label width at least 1 however narrow the box gets (3 − 2 here,
        // 9 − 8 below).
        label.setBounds (2, 1, juce::jmax (box.getWidth() - arrowRoom, 3) - 2, textHeight);
        label.setJustificationType (juce::Justification::centred);
    }
    else
    {
        label.setBounds (8, 1, juce::jmax (box.getWidth() - arrowRoom, 9) - 8, textHeight);
        label.setJustificationType (juce::Justification::centredLeft);
        // The inset above is the text's margin; JUCE's own 5 px label
        // border on top of it left narrow boxes no room.
        label.setBorderSize ({ 1, 2, 1, 2 });
    }
}

juce::Font FuturisticLookAndFeel::getLabelFont (juce::Label& label)
{
    // A label that set its own font (taller than 1 px) keeps it; otherwise the size is 72% of the
    // label height, clamped to 10–48.
    const auto own = label.getFont();
    if (own.getHeight() > 1.0f)
        return own;

    return juce::Font (juce::jlimit (10.0f, 48.0f, 0.72f * toFloat (juce::jmax (label.getHeight(), 1))));
}

//==============================================================================
void FuturisticLookAndFeel::drawLinearSlider (juce::Graphics& g, int xInt, int yInt, int widthInt, int heightInt, float sliderPos, float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only horizontal linear sliders get the custom track; every other style keeps the stock
    // drawing.
    if (style != juce::Slider::LinearHorizontal)
    {
        LookAndFeel_V4::drawLinearSlider (g, xInt, yInt, widthInt, heightInt, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const auto x = toFloat (xInt);
    const auto width = toFloat (juce::jmax (widthInt, 0));
    const auto height = toFloat (juce::jmax (heightInt, 0));
    // Track height is 28% of the area height, clamped to 8–16; a 40 px tall slider gets 11.2.
    const auto trackH = juce::jlimit (8.0f, 16.0f, 0.28f * height);
    const auto cy = toFloat (yInt) + height / 2.0f;
    const tonvek::PixelSnap snap (g, slider);

    const auto track = juce::Rectangle<float> (x, cy - trackH / 2.0f, width, trackH);
    drawing::fillVertical (g, track, trackH / 2.0f, Colour (0xff05080a), Colour (0xff1a2228));
    const auto trackBorder = snap.width (1.0f);
    drawing::strokeRounded (g, snap.outline (track, trackBorder), trackH / 2.0f, trackBorder, Colour (0x4040e0d0));

    // The centre mark is a plain rectangle on whole device pixels: a line
    // with butt ends, but crisp.
    const auto centre = x + width / 2.0f;
    const auto markWidth = snap.width (1.2f);
    const auto markX = snap.x (centre, markWidth);
    g.setColour (Colour (0x8c80f0e0));
    g.fillRect (juce::Rectangle<float> (markX - markWidth / 2.0f, track.getY() - 3.0f, markWidth, trackH + 6.0f));

    // The position is clamped to the track. The fill then runs from the centre mark toward the
    // thumb on either side, so a value at the centre shows no fill.
    const auto p = juce::jlimit (x, x + width, sliderPos);
    const auto valueFill = juce::Rectangle<float> (juce::jmin (centre, p), track.getY(), std::abs (p - centre), trackH);
    if (! valueFill.isEmpty())
    {
        g.setGradientFill (juce::ColourGradient::horizontal (Colour (0xff1a8078), valueFill.getX(), Colour (0xff40ffe0), valueFill.getRight()));
        g.fillRoundedRectangle (valueFill, 0.45f * trackH);
    }

    // Thumb radius is 95% of the track height but at least 11; with an 11.2 px track, 10.64 is
    // raised to 11.
    const auto rt = juce::jmax (0.95f * trackH, 11.0f);
    const auto thumb = juce::Rectangle<float> (p - rt, cy - rt, 2.0f * rt, 2.0f * rt);
    // A radial gradient whose light centre sits up and to the left of the thumb centre.
    g.setGradientFill (juce::ColourGradient (Colour (0xfff0f4f8), p - 0.3f * rt, cy - rt, Colour (0xff3a444c), p, cy + rt, true));
    g.fillEllipse (thumb);
    g.setColour (Colour (0xff40ffe8));
    g.drawEllipse (thumb, 1.4f);
}

//==============================================================================
void FuturisticLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos, float startAngle, float endAngle, juce::Slider& slider)
{
    // A slider without the property reads false and is drawn in teal.
    const bool uv = slider.getProperties().getWithDefault (uvModeProperty, false);

    // A 6 px margin is kept on each side. The knob is a circle of half the smaller remaining side,
    // centred in the remaining area.
    const auto iw = toFloat (juce::jmax (width - 12, 0));
    const auto ih = toFloat (juce::jmax (height - 12, 0));
    const auto radius = juce::jmin (iw, ih) / 2.0f;
    // Nothing is drawn when either side is 12 px or less.
    if (radius <= 0.0f)
        return;

    const auto cx = toFloat (x) + 6.0f + iw / 2.0f;
    const auto cy = toFloat (y) + 6.0f + ih / 2.0f;
    const auto circle = [cx, cy] (float r) { return juce::Rectangle<float> (cx - r, cy - r, 2.0f * r, 2.0f * r); };
    // Every call clears and refills the single shapePath, so the returned reference is valid only
    // until the next call. Each ellipse must be filled or stroked before another is requested.
    const auto ellipse = [this] (juce::Rectangle<float> area) -> const juce::Path& {
        shapePath.clear();
        shapePath.addEllipse (area);
        return shapePath;
    };

    // Drop shadow, body and rim.
    g.setColour (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x73)));
    g.fillPath (ellipse ({ cx - radius - 2.0f, cy - radius + 4.0f, 2.0f * radius + 4.0f, 2.0f * radius + 4.0f }));

    g.setGradientFill (juce::ColourGradient (Colour (0xffd8dee4), cx - 0.4f * radius, cy - 0.7f * radius, Colour (0xff3a424a), cx + 0.3f * radius, cy + 0.8f * radius, true));
    g.fillPath (ellipse (circle (radius)));

    g.setGradientFill (juce::ColourGradient::vertical (Colour (0xfff4f8fc), cy - radius, Colour (0xff1a1e22), cy + radius));
    g.strokePath (ellipse (circle (radius)), juce::PathStrokeType (3.2f));

    // The value arc runs from the middle of the travel to the pointer.
    const auto angle = startAngle + pos * (endAngle - startAngle);
    const auto mid = startAngle + 0.5f * (endAngle - startAngle);
    const auto arcRadius = radius - 5.0f;

    // The arc always runs from the smaller to the larger of the two angles, so it can be added the
    // same way whichever side of the middle the pointer is on.
    if (std::abs (angle - mid) > arcDeadZone && arcRadius > 0.0f)
    {
        arcPath.clear();
        arcPath.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, juce::jmin (angle, mid), juce::jmax (angle, mid), true);

        g.setColour (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x8c)));
        // A dark, wider copy of the arc, offset down and to the right, serves as its shadow.
        g.strokePath (arcPath, juce::PathStrokeType (5.0f), juce::AffineTransform::translation (0.8f, 1.4f));

        for (const auto& stroke : arcStrokes)
        {
            g.setColour (Colour (uv ? stroke.violet : stroke.teal));
            g.strokePath (arcPath, juce::PathStrokeType (stroke.width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }

    // Cap with its highlight.
    const auto capR = 0.72f * radius;
    g.setGradientFill (juce::ColourGradient::vertical (Colour (0xff0e1216), cy - capR, Colour (0xff2a3238), cy + capR));
    g.fillPath (ellipse (circle (capR)));
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x59)), cx - 0.3f * capR, cy - 0.6f * capR,
                                             juce::Colours::transparentWhite, cx, cy + 0.1f * capR, true));
    g.fillPath (ellipse ({ cx - 0.85f * capR, cy - 0.85f * capR, 1.2f * capR, 0.9f * capR }));

    // Pointer, in knob coordinates pointing up, turned to the angle.
    pointerPath.clear();
    // In knob coordinates the pointer is 4.4 wide and runs from 0.58 r to about 0.16 r above the
    // centre. It is rotated about the origin first and then moved to the centre.
    pointerPath.addRoundedRectangle (-2.2f, -0.58f * radius, 4.4f, 0.72f * 0.58f * radius, 1.5f);
    const auto turn = juce::AffineTransform::rotation (angle);

    g.setColour (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x66)));
    // Shadow copy, offset 0.6 right and 1.0 down, drawn under the coloured pointer.
    g.fillPath (pointerPath, turn.translated (cx + 0.6f, cy + 1.0f));
    g.setColour (Colour (uv ? 0xff7a28d8 : 0xff1ec4b8));
    g.fillPath (pointerPath, turn.translated (cx, cy));
    g.setColour (Colour (uv ? 0x80d4a8ff : 0x738ef0e8));
    g.strokePath (pointerPath, juce::PathStrokeType (0.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt), turn.translated (cx, cy));

    // Centre dot.
    const auto d = 0.16f * radius;
    g.setGradientFill (juce::ColourGradient (Colour (0xffe8eef2), cx - 0.4f * d, cy - 0.5f * d, Colour (0xff4a5258), cx, cy + d, true));
    g.fillPath (ellipse (circle (d)));
}
