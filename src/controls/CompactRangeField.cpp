/*
 * Implements a compact hertz field whose value lives with the owner, read through getValue and
 * written through setValue. Every change passes through apply, which clamps to [lowest, highest],
 * repaints and notifies accessibility. Vertical drags, wheel notches and arrow keys change the
 * value directly, while a double-click or Return opens an inline TextEditor whose text is parsed
 * on commit. A negative field shows and forces a minus sign whatever sign is typed, and the
 * accessibility handler exposes the same get, set, parse and range.
 */
#include "controls/CompactRangeField.h"

#include "controls/KnobControlsAccessibility.h"
#include "targeting/NoteUtils.h"

#include <cmath>

namespace
{
const juce::Colour bodyTop { 0xff1c262e };
const juce::Colour bodyBottom { 0xff0c1216 };
const juce::Colour hoverTint { 0x1a40e0d0 };
const juce::Colour rimIdle { 0x5950e0d0 };
const juce::Colour rimHover { 0xbf50e0d0 };
const juce::Colour focusRing { 0xd940e0d0 };
const juce::Colour valueText { 0xffd0f4f0 };
const juce::Colour editorHighlight { 0x5540e0d0 };

// Drag speed: the change grows exponentially with the distance from the
// press, so a short drag trims and a long one sweeps the whole range.
constexpr double dragGrowthPerPixel = 0.0173;
// Example: a 100-px upward drag changes the value by (e^1.73 − 1) × 42 ≈ 195 Hz; with Shift the
// scale is 10, so about 46 Hz.
constexpr double dragScale = 42.0;
constexpr double fineDragScale = 10.0;
constexpr double coarseStepFrom = 80.0; ///< beyond this change drags move in whole hertz
constexpr double stepHz = 1.0;          ///< wheel notch or arrow key
constexpr double fineStepHz = 0.1;      ///< the same with Shift

// Nearest multiple of step, halves away from zero.
double roundToStep (double value, double step)
{
    // Division by a step of 0.1 is not exact in binary, so the result can differ from the decimal
    // multiple in its last bits.
    return std::round (value / step) * step;
}
} // namespace

CompactRangeField::CompactRangeField (const juce::String& title, float lowestValue, float highestValue, bool isNegative)
    : lowest (lowestValue)
    , highest (highestValue)
    , negativeField (isNegative)
{
    // apply's jlimit also relies on lowest ≤ highest.
    jassert (lowest <= highest);
    setTitle (title);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);

    editor.setMultiLine (false);
    editor.setJustification (juce::Justification::centred);
    editor.setSelectAllWhenFocused (true);
    // At most 16 characters, limited to digits, separators, signs, space and the letters of k and
    // Hz, so text with a unit suffix can be typed.
    editor.setInputRestrictions (16, "0123456789.,+-kKhHzZ ");
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::textColourId, valueText);
    editor.setColour (juce::TextEditor::highlightColourId, editorHighlight);
    editor.setTitle (title);
    // Return and Escape hand the keys back to the field; a commit by a click
    // elsewhere leaves the focus where the click put it.
    editor.onReturnKey = [this] {
        commitEditor();
        grabKeyboardFocus();
    };
    editor.onEscapeKey = [this] { cancelEditor(); };
    // Return and Escape have already hidden the editor before focus moves, so this commits only
    // when focus is lost another way, and no value is committed twice.
    editor.onFocusLost = [this] {
        if (editor.isVisible())
            commitEditor();
    };
    addChildComponent (editor);
}

CompactRangeField::~CompactRangeField() = default;

juce::String CompactRangeField::formatValue (float value, bool isNegative)
{
    const auto magnitude = std::abs (value);
    // Two decimals below 100 and one from 100 up: 12.5 shows as +12.50 and 250 as +250.0, while 0
    // shows as 0.00 unless the field is negative.
    const auto digits = juce::String (magnitude, magnitude < 100.0f ? 2 : 1);
    if (value < 0.0f || isNegative)
        return "-" + digits;
    if (value > 0.0f)
        return "+" + digits;
    return digits;
}

float CompactRangeField::fontHeightFor (float fieldHeight) noexcept
{
    // Example: a 30-px field gives 15.6 px; the bounds of 11 and 32 apply below about 21 px and
    // above about 61 px.
    return juce::jlimit (11.0f, 32.0f, 0.52f * fieldHeight);
}

float CompactRangeField::currentValue() const
{
    // Without getValue the field reads as 0.
    return getValue != nullptr ? getValue() : 0.0f;
}

void CompactRangeField::apply (double value)
{
    // Without setValue the field is display-only; a NaN is dropped rather than clamped.
    if (setValue == nullptr || std::isnan (value))
        return;

    // The value is clamped in double, then narrowed to float for setValue.
    setValue (static_cast<float> (juce::jlimit (static_cast<double> (lowest), static_cast<double> (highest), value)));
    repaint();
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void CompactRangeField::stepBy (double hz)
{
    apply (static_cast<double> (currentValue()) + hz);
}

void CompactRangeField::mouseDown (const juce::MouseEvent& e)
{
    if (editor.isVisible())
        return;

    // The start y and start value are kept, so each drag event recomputes from the press instead
    // of accumulating.
    dragging = true;
    dragStartY = e.position.y;
    dragStartValue = currentValue();
}

void CompactRangeField::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || setValue == nullptr)
        return;

    const auto dy = static_cast<double> (dragStartY - e.position.y); // upwards is positive
    const auto fine = e.mods.isShiftDown();
    // Only |dy| sets the size of the change; the sign of dy sets the direction.
    const auto change = (std::exp (std::abs (dy) * dragGrowthPerPixel) - 1.0) * (fine ? fineDragScale : dragScale);
    const auto value = static_cast<double> (dragStartValue) + (dy < 0.0 ? -change : change);
    // Fine drags and changes up to 80 Hz snap to 0.1 Hz, and larger ones snap to whole hertz. For
    // example, a 100-px drag (≈195 Hz) from 12.34 lands on 207.
    const auto step = (fine || change <= coarseStepFrom) ? fineStepHz : stepHz;
    apply (roundToStep (value, step));
}

void CompactRangeField::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}

void CompactRangeField::mouseDoubleClick (const juce::MouseEvent&)
{
    openEditor();
}

void CompactRangeField::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (setValue == nullptr || editor.isVisible())
        return;

    // Horizontal scrolling counts only when deltaY is zero, with its sign inverted. Only the sign
    // matters, so each event moves exactly one step.
    const auto delta = wheel.deltaY != 0.0f ? wheel.deltaY : -wheel.deltaX;
    if (delta == 0.0f)
        return;

    const auto unit = e.mods.isShiftDown() ? fineStepHz : stepHz;
    stepBy (delta > 0.0f ? unit : -unit);
}

void CompactRangeField::mouseMove (const juce::MouseEvent&)
{
    // Repaints only on the first move after entering, not on every move.
    if (! hovered)
    {
        hovered = true;
        repaint();
    }
}

void CompactRangeField::mouseEnter (const juce::MouseEvent& e)
{
    mouseMove (e);
}

void CompactRangeField::mouseExit (const juce::MouseEvent&)
{
    if (hovered)
    {
        hovered = false;
        repaint();
    }
}

bool CompactRangeField::keyPressed (const juce::KeyPress& key)
{
    // While the editor is open, keys belong to it.
    if (editor.isVisible())
        return false;

    const auto mods = key.getModifiers();
    // Returning false lets modified keys travel on to parent components.
    if (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;

    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::returnKey)
    {
        openEditor();
        return true;
    }

    const auto unit = mods.isShiftDown() ? fineStepHz : stepHz;
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
    {
        stepBy (unit);
        return true;
    }

    if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
    {
        stepBy (-unit);
        return true;
    }

    return false;
}

void CompactRangeField::focusGained (FocusChangeType)
{
    repaint();
}

void CompactRangeField::focusLost (FocusChangeType)
{
    repaint();
}

void CompactRangeField::openEditor()
{
    const auto value = currentValue();
    // Unlike formatValue, this shows no plus sign and always two decimals.
    const auto sign = (value < 0.0f || negativeField) ? "-" : "";
    editor.setText (sign + juce::String (std::abs (value), 2), false);
    editor.setVisible (true);
    editor.grabKeyboardFocus();
    editor.selectAll();
    // Ends any drag begun by the double-click's presses, so it can't move the value while editing.
    dragging = false;
    repaint();
}

void CompactRangeField::cancelEditor()
{
    editor.setVisible (false);
    grabKeyboardFocus();
    repaint();
}

void CompactRangeField::commitEditor()
{
    const auto text = editor.getText().trim();
    editor.setVisible (false);

    // Empty text leaves the value unchanged; the editor is hidden either way.
    if (text.isNotEmpty())
    {
        auto value = static_cast<double> (TonvekNoteUtils::parseHzText (text));
        // A negative field takes any typed magnitude as negative, so 120 and -120 both commit
        // -120.
        if (negativeField)
            value = -std::abs (value);
        apply (value);
    }

    repaint();
}

void CompactRangeField::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto body = bounds.reduced (0.5f);
    const auto corner = juce::jmin (6.0f, 0.3f * juce::jmin (body.getWidth(), body.getHeight()));

    g.setGradientFill (juce::ColourGradient::vertical (bodyTop, body.getY(), bodyBottom, body.getBottom()));
    g.fillRoundedRectangle (body, corner);
    if (hovered)
    {
        g.setColour (hoverTint);
        g.fillRoundedRectangle (body, corner);
    }

    g.setColour (hovered ? rimHover : rimIdle);
    g.drawRoundedRectangle (body, corner, 1.0f);

    // Passing true also counts the editor child, so the ring stays while typing.
    if (hasKeyboardFocus (true))
    {
        g.setColour (focusRing);
        g.drawRoundedRectangle (bounds.reduced (1.5f), juce::jmax (0.0f, corner - 1.0f), 1.4f);
    }

    // The inline editor shows the typed text in place of the value.
    if (editor.isVisible())
        return;

    g.setColour (valueText);
    g.setFont (juce::Font (fontHeightFor (bounds.getHeight()), juce::Font::bold));
    // Text stays on one line and is squeezed horizontally down to 75% before it is truncated.
    g.drawFittedText (formatValue (currentValue(), negativeField), getLocalBounds().reduced (4, 2), juce::Justification::centred, 1, 0.75f);
}

void CompactRangeField::resized()
{
    editor.setBounds (getLocalBounds().reduced (4, 2));
    editor.setFont (juce::Font (fontHeightFor (static_cast<float> (getHeight())), juce::Font::bold));
    // applyFontToAllText restyles text already in the editor; setFont alone affects only text
    // typed afterwards.
    editor.applyFontToAllText (editor.getFont());
}

std::unique_ptr<juce::AccessibilityHandler> CompactRangeField::createAccessibilityHandler()
{
    tonvek::SpokenValue value;
    value.get = [this] { return static_cast<double> (currentValue()); };
    value.set = [this] (double hz) { apply (hz); };
    value.speak = [] (double hz) { return tonvek::spokenHertz (hz); };
    value.parse = [this] (const juce::String& text) {
        const auto hz = static_cast<double> (TonvekNoteUtils::parseHzText (text));
        // Matches commitEditor, so spoken and typed entries get the same sign.
        return negativeField ? -std::abs (hz) : hz;
    };
    value.range = [this] { return juce::Range<double> (static_cast<double> (lowest), static_cast<double> (highest)); };
    // Screen-reader increments use the whole-hertz step.
    value.step = stepHz;
    return tonvek::makeSpokenValueHandler (*this, juce::AccessibilityRole::slider, std::move (value));
}
