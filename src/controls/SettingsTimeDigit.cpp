/*
 * Builds a numeric field from a text editor plus a mouse listener on it. getValue reads the
 * editor's text back as a clamped number, and the forwarder turns left presses, vertical drags and
 * wheel turns into new text. Typed text takes effect only through commitFromEditor on Return or
 * focus loss. Drags report only real text changes, while wheel turns report on every event.
 */
#include "controls/SettingsTimeDigit.h"

#include <cmath>

namespace
{
constexpr int dragThresholdPx = 3; ///< smaller moves are a click, not a drag
constexpr double pixelsPerStep = 6.0;
constexpr int wheelStep = 1;
constexpr int shiftWheelStep = 5;
} // namespace

SettingsTimeDigit::SettingsTimeDigit()
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);

    editor.setMultiLine (false);
    editor.setJustification (juce::Justification::centred);
    editor.setInputRestrictions (3, "0123456789");
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff12181c));
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x5940e8d0));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff40e8d0));
    editor.setColour (juce::TextEditor::textColourId, juce::Colour (0xffe8f6fa));
    editor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x5540e0d0));
    editor.setFont (juce::Font (12.0f));
    // The field is barely taller than its text: no top indent, so the centred
    // line sits in the middle.
    editor.setIndents (4, 0);
    editor.setWantsKeyboardFocus (true);
    editor.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    // Return and focus loss both commit, so leaving the field after Return commits and reports
    // again.
    editor.onReturnKey = [this] { commitFromEditor(); };
    editor.onFocusLost = [this] { commitFromEditor(); };
    editor.addMouseListener (&forwarder, false);
    addAndMakeVisible (editor);
}

SettingsTimeDigit::~SettingsTimeDigit()
{
    // Members are destroyed in reverse order, forwarder first, so the editor drops it before then.
    editor.removeMouseListener (&forwarder);
}

int SettingsTimeDigit::limited (juce::int64 value) const noexcept
{
    // Clamps in 64 bits before narrowing; e.g. 999 with the default 0 ... 59 gives 59.
    return static_cast<int> (juce::jlimit (static_cast<juce::int64> (minValue), static_cast<juce::int64> (maxValue), value));
}

int SettingsTimeDigit::getValue() const
{
    // Only leading digits count; a field without any reads as 0.
    const auto text = editor.getText();
    const auto digits = text.initialSectionContainingOnly ("0123456789");
    return limited (digits.isEmpty() ? 0 : digits.getLargeIntValue());
}

void SettingsTimeDigit::setShownValue (int value)
{
    editor.setText (juce::String (value), false);
}

void SettingsTimeDigit::showAndReport (int value)
{
    const auto text = juce::String (limited (value));
    // Skips both the write and the report when the step lands on the shown text, e.g. while a drag
    // is held past maxValue.
    if (editor.getText() == text)
        return;

    editor.setText (text, false);
    if (onDigitChange)
        onDigitChange();
}

void SettingsTimeDigit::commitFromEditor()
{
    // Writes even unchanged values, turning "007" into "7", and reports every time.
    editor.setText (juce::String (getValue()), false);
    if (onDigitChange)
        onDigitChange();
}

void SettingsTimeDigit::resized()
{
    editor.setBounds (getLocalBounds());
}

//==============================================================================
SettingsTimeDigit::EditorMouseForwarder::EditorMouseForwarder (SettingsTimeDigit& owner)
    : digit (owner)
{
}

void SettingsTimeDigit::EditorMouseForwarder::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;

    pressed = true;
    dragged = false;
    pressY = e.getEventRelativeTo (&digit).getPosition().y;
    // Drags are measured from this value and pressY, not per event, so rounding does not
    // accumulate.
    valueAtPress = digit.getValue();
    digit.editor.grabKeyboardFocus();
}

void SettingsTimeDigit::EditorMouseForwarder::mouseDrag (const juce::MouseEvent& e)
{
    if (! pressed)
        return;

    const auto y = e.getEventRelativeTo (&digit).getPosition().y;
    // Movements under 3 px still count as a click; once past, dragged stays set, so moving back
    // near pressY keeps tracking.
    if (! dragged && std::abs (y - pressY) < dragThresholdPx)
        return;

    dragged = true;
    // Upward drags raise the value, one unit per 6 px; halves round away from zero.
    const auto steps = static_cast<int> (std::round (static_cast<double> (pressY - y) / pixelsPerStep));
    digit.showAndReport (digit.limited (static_cast<juce::int64> (valueAtPress) + steps));
}

void SettingsTimeDigit::EditorMouseForwarder::mouseUp (const juce::MouseEvent&)
{
    // A press without a drag gets the field ready for typing.
    if (pressed && ! dragged)
        digit.editor.selectAll();
    pressed = false;
    dragged = false;
}

void SettingsTimeDigit::EditorMouseForwarder::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Only the sign counts, one step per event whatever its size; horizontal movement is used with
    // its sign flipped.
    const auto delta = wheel.deltaY != 0.0f ? wheel.deltaY : -wheel.deltaX;
    const auto step = e.mods.isShiftDown() ? shiftWheelStep : wheelStep;
    const auto value = static_cast<juce::int64> (digit.getValue()) + (delta > 0.0f ? step : -step);
    const auto text = juce::String (digit.limited (value));
    digit.editor.setText (text, false);
    if (digit.onDigitChange)
        digit.onDigitChange();
}
