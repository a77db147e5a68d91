/*
 * Edits one curve amount held in the pane. Drags, arrow keys and screen-reader requests all pass
 * through change, which clamps the amount, repaints, announces it and hands it to setValue. reset
 * sets the amount to 0 and sends 0, while setAmount only shows an amount and sends nothing. A drag
 * works from the amount saved on mouseDown, and lastSentAmount stops a repeat of the amount last
 * sent from going out twice. paint draws the body, a straight linear guide and the curve that
 * KnobMapping::curveShare gives for the amount.
 */
#include "controls/MappingCurvePane.h"

#include "controls/KnobControlsAccessibility.h"
#include "core/KnobMapping.h"
#include "core/Ranges.h"

#include <cmath>

namespace
{
const juce::Colour bodyTop { 0xff1e1a2a };
const juce::Colour bodyBottom { 0xff0c0a12 };
const juce::Colour hoverTint { 0x1ac890ff };
const juce::Colour rimIdle { 0x59a070e8 };
const juce::Colour rimHover { 0xbfc890ff };
const juce::Colour focusRing { 0xd9c890ff };
const juce::Colour linearGuide { 0x33c8a0ff };
const juce::Colour curveFill { 0x267a28d8 };
const juce::Colour curveLine { 0xffc890ff };

constexpr float cornerSize = 5.0f;
constexpr float plotInset = 6.0f;
constexpr int curveSegments = 40;
constexpr float unchanged = 1.0e-5f; ///< amounts closer than this count as the same

float limitAmount (float a)
{
    return juce::jlimit (-tonvek::curveAmountLimit, tonvek::curveAmountLimit, a);
}
} // namespace

MappingCurvePane::MappingCurvePane (const juce::String& title)
{
    setTitle (title);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

void MappingCurvePane::setAmount (float newAmount)
{
    // NaN is ignored; infinities end up at the limits through limitAmount.
    if (std::isnan (newAmount))
        return;

    amount = limitAmount (newAmount);
    repaint();
}

void MappingCurvePane::announceValue()
{
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

float MappingCurvePane::dragSensitivityFor (float paneHeight) noexcept
{
    // Example: a 40-pixel pane would give 140 and is raised to 220; a 100-pixel pane gives 350.
    return juce::jmax (3.5f * paneHeight, 220.0f);
}

void MappingCurvePane::change (float newAmount)
{
    newAmount = limitAmount (newAmount);
    // A change smaller than the threshold repaints, announces and sends nothing.
    if (std::abs (newAmount - amount) < unchanged)
        return;

    amount = newAmount;
    repaint();
    announceValue();

    // This test compares with the amount last sent, which setAmount does not update. Returning to
    // that amount after an outside change therefore repaints and announces but does not send
    // again.
    if (std::abs (amount - lastSentAmount) >= unchanged)
    {
        lastSentAmount = amount;
        if (setValue != nullptr)
            setValue (amount);
    }
}

void MappingCurvePane::reset()
{
    amount = 0.0f;
    lastSentAmount = 0.0f;
    repaint();
    announceValue();
    // Reset always sends 0, even when the amount was already 0.
    if (setValue != nullptr)
        setValue (0.0f);
}

void MappingCurvePane::mouseDown (const juce::MouseEvent&)
{
    amountAtMouseDown = amount;
    // The drag's origin; the sent mark is aligned with the shown amount so that the drag's first
    // step is compared with what is on screen.
    lastSentAmount = amount;
}

void MappingCurvePane::mouseDrag (const juce::MouseEvent& e)
{
    // A click without movement, including each click of a double-click, leaves the amount alone.
    if (! e.mouseWasDraggedSinceMouseDown())
        return;

    // Up raises the amount; the whole -1 ... 1 span takes s pixels.
    const auto s = dragSensitivityFor (static_cast<float> (getHeight()));
    // Example: in a 100-pixel pane s is 350, so moving 35 pixels up gives dy = -35 and adds 2 /
    // 350 × 35 = 0.2 to the amount at mouse down. dy is rounded to whole pixels first.
    const auto dy = std::round (e.position.y - e.mouseDownPosition.y);
    change (amountAtMouseDown - 2.0f / s * dy);
}

void MappingCurvePane::mouseUp (const juce::MouseEvent&)
{
    lastSentAmount = amount;
}

void MappingCurvePane::mouseDoubleClick (const juce::MouseEvent&)
{
    reset();
}

void MappingCurvePane::mouseMove (const juce::MouseEvent&)
{
    if (! hovered)
    {
        hovered = true;
        repaint();
    }
}

void MappingCurvePane::mouseEnter (const juce::MouseEvent& e)
{
    mouseMove (e);
}

void MappingCurvePane::mouseExit (const juce::MouseEvent&)
{
    if (hovered)
    {
        hovered = false;
        repaint();
    }
}

bool MappingCurvePane::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Shortcuts with Ctrl, Alt or Command pass through unhandled.
    if (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;

    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::returnKey || code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        reset();
        return true;
    }

    const auto step = mods.isShiftDown() ? fineKeyStep : keyStep;
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
    {
        change (amount + step);
        return true;
    }

    if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
    {
        change (amount - step);
        return true;
    }

    return false;
}

void MappingCurvePane::focusGained (FocusChangeType)
{
    repaint();
}

void MappingCurvePane::focusLost (FocusChangeType)
{
    repaint();
}

void MappingCurvePane::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto body = bounds.reduced (0.5f);

    g.setGradientFill (juce::ColourGradient::vertical (bodyTop, body.getY(), bodyBottom, body.getBottom()));
    g.fillRoundedRectangle (body, cornerSize);
    if (hovered)
    {
        g.setColour (hoverTint);
        g.fillRoundedRectangle (body, cornerSize);
    }

    g.setColour (hovered ? rimHover : rimIdle);
    g.drawRoundedRectangle (body, cornerSize, 1.0f);

    if (hasKeyboardFocus (false))
    {
        g.setColour (focusRing);
        g.drawRoundedRectangle (bounds.reduced (1.5f), cornerSize - 1.0f, 1.4f);
    }

    // The plot: across, the position within the knob half; up, the share of
    // the half's range reached there.
    const auto plot = body.reduced (plotInset);
    // A pane too small for a plot draws only the body and the rim.
    if (plot.getWidth() < 1.0f || plot.getHeight() < 1.0f)
        return;

    g.setColour (linearGuide);
    g.drawLine ({ plot.getBottomLeft(), plot.getTopRight() }, 1.0f);

    juce::Path curve;
    // 41 samples from u = 0 to 1; a share of 0 sits on the plot's bottom edge and a share of 1 on
    // its top edge.
    for (int i = 0; i <= curveSegments; ++i)
    {
        const auto u = static_cast<double> (i) / curveSegments;
        const auto share = tonvek::KnobMapping::curveShare (u, static_cast<double> (amount));
        const juce::Point<float> point { plot.getX() + static_cast<float> (u) * plot.getWidth(),
                                         plot.getBottom() - static_cast<float> (share) * plot.getHeight() };
        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }

    // The fill closes the curve along the plot's bottom edge.
    auto area = curve;
    area.lineTo (plot.getBottomRight());
    area.lineTo (plot.getBottomLeft());
    area.closeSubPath();
    g.setColour (curveFill);
    g.fillPath (area);

    g.setColour (curveLine);
    g.strokePath (curve, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

std::unique_ptr<juce::AccessibilityHandler> MappingCurvePane::createAccessibilityHandler()
{
    tonvek::SpokenValue value;
    value.get = [this] { return static_cast<double> (amount); };
    value.set = [this] (double a) { change (static_cast<float> (a)); };
    value.speak = [] (double a) { return tonvek::spokenCurveAmount (a); };
    // Only digits, points and signs are kept, so " +0.3 " gives 0.3; the result goes through
    // change like any user edit.
    value.parse = [] (const juce::String& text) { return text.retainCharacters ("0123456789.+-").getDoubleValue(); };
    value.range = [] { return juce::Range<double> (-static_cast<double> (tonvek::curveAmountLimit), static_cast<double> (tonvek::curveAmountLimit)); };
    value.step = static_cast<double> (keyStep);
    return tonvek::makeSpokenValueHandler (*this, juce::AccessibilityRole::slider, std::move (value));
}
