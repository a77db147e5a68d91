/*
 * Makes a label behave like a button. mouseUp calls onClick for presses that did not turn into
 * drags, and hitTest can shrink the clickable region to a box around the centred text.
 */
#include "style/BrandTitleLabel.h"

BrandTitleLabel::BrandTitleLabel()
{
    // The label takes clicks itself, and its children never do.
    setInterceptsMouseClicks (true, false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void BrandTitleLabel::mouseUp (const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;

    if (onClick)
        onClick();
}

bool BrandTitleLabel::hitTest (int x, int y)
{
    if (! textOnlyHitArea)
        return Label::hitTest (x, y);

    const auto text = getText();
    const auto labelFont = getFont();
    // With no text, or a font smaller than a pixel, there is nothing to hit, so every click passes
    // through.
    if (text.isEmpty() || labelFont.getHeight() < 1.0f)
        return false;

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (labelFont, text, 0.0f, 0.0f);
    const auto textWidth = glyphs.getBoundingBox (0, -1, true).getWidth();

    const auto height = static_cast<float> (getHeight());
    const auto boxWidth = textWidth + 4.0f;
    // The box is the text width plus 4, at least 85% of the label height, and centred. Example:
    // text 100 wide in a 200×40 label with a 20 px font gives x 48–152 and y 3–37.
    const auto boxHeight = juce::jmax (0.85f * height, labelFont.getHeight());
    const auto left = (static_cast<float> (getWidth()) - boxWidth) / 2.0f;
    const auto top = (height - boxHeight) / 2.0f;

    const auto px = static_cast<float> (x);
    const auto py = static_cast<float> (y);
    return left <= px && px < left + boxWidth && top <= py && py < top + boxHeight;
}
