/*
 * Draws an import or export button as a rounded square holding a tray and a vertical arrow. Every
 * size comes from the shorter side of the component, so the glyph stays square and centred in any
 * bounds. The constructor names the button by direction and reuses that name as its accessible
 * title. paintButton chooses the fill, border and glyph colours from the pressed and highlighted
 * states, then strokes the tray and the arrow.
 */
#include "controls/MotionRecFileButton.h"

#include "style/StyleColours.h"

MotionRecFileButton::MotionRecFileButton (Direction d)
    : juce::Button (d == Direction::Import ? "Import MotionRec" : "Export MotionRec")
    , direction (d)
{
    setTitle (getName());
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void MotionRecFileButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Below four pixels there is no room for the glyph, so nothing at all is painted, not even the
    // box.
    const auto side = static_cast<float> (std::min (getWidth(), getHeight()));
    if (side < 4.0f)
        return;

    const auto box = juce::Rectangle<float> (side, side).withCentre (getLocalBounds().toFloat().getCentre()).reduced (0.5f);
    const auto corner = 0.2f * side;
    g.setColour (juce::Colour (down ? tonvek::colours::keyActiveBase : tonvek::colours::keyIdleBase));
    g.fillRoundedRectangle (box, corner);
    g.setColour (juce::Colour (highlighted || down ? tonvek::colours::borderBright : tonvek::colours::borderDim));
    g.drawRoundedRectangle (box, corner, 1.0f);

    // The glyph: an open tray at the foot and an arrow into or out of it.
    const auto u = side / 22.0f;
    // The stroke never thins below one pixel. For example, a side of 11 gives u = 0.5, a raw
    // stroke of 0.8 and a drawn stroke of 1.
    const auto stroke = std::max (1.0f, 1.6f * u);
    const auto cx = box.getCentreX();
    const auto top = box.getY() + 5.0f * u;
    const auto tray = box.getBottom() - 5.0f * u;
    const auto arrowEnd = tray - 3.5f * u;

    g.setColour (juce::Colour (highlighted || down ? tonvek::colours::autoButtonLit : 0xff70a0a8));
    juce::Path trayPath;
    trayPath.startNewSubPath (cx - 6.0f * u, tray - 3.0f * u);
    trayPath.lineTo (cx - 6.0f * u, tray);
    trayPath.lineTo (cx + 6.0f * u, tray);
    trayPath.lineTo (cx + 6.0f * u, tray - 3.0f * u);
    g.strokePath (trayPath, juce::PathStrokeType (stroke, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));

    // For Import the tip sits just above the tray and the head's arms rise back from it (headDir
    // -1), so the arrow points down into the tray. For Export the tip is at the top and the arms
    // drop below it, so the arrow points up and out.
    const auto tipY = direction == Direction::Import ? arrowEnd : top;
    const auto tailY = direction == Direction::Import ? top : arrowEnd;
    const auto headDir = direction == Direction::Import ? -1.0f : 1.0f;
    juce::Path arrow;
    arrow.startNewSubPath (cx, tailY);
    arrow.lineTo (cx, tipY);
    arrow.startNewSubPath (cx - 3.5f * u, tipY + headDir * 3.5f * u);
    arrow.lineTo (cx, tipY);
    arrow.lineTo (cx + 3.5f * u, tipY + headDir * 3.5f * u);
    g.strokePath (arrow, juce::PathStrokeType (stroke, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
}
