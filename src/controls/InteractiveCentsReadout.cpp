/*
 * Shows a cents offset that lives outside the component: getValue is read on every paint, and each
 * change from a drag, the wheel, the arrow keys, the typing field or a screen reader goes through
 * writeValue, which limits it to the range and hands it to onValueChange. The typing field is a
 * hidden child TextEditor that covers the readout. showEditor fills and shows it, commitEditor or
 * cancelEditor hides it, and paint draws nothing beneath it. Without onValueChange the readout
 * only displays: nothing is written, and the accessible value is read-only.
 */
#include "controls/InteractiveCentsReadout.h"

#include "controls/KeyControlsAccessibility.h"

#include <cmath>
#include <optional>

namespace
{
constexpr double centsPerPixel = 0.35;
// Example: 20 pixels of drag move 7 cents at the normal rate, and 1.4 at this fine rate, which is
// a fifth of it.
constexpr double fineCentsPerPixel = 0.35 * 0.2;

const juce::juce_wchar centSign = 0x00a2;

/** Whole cents for display and typing; halves go to even like every other
    rounding of the system. Non-finite readings show as 0. */
int wholeCents (float value)
{
    if (! std::isfinite (value))
        return 0;

    // Limiting to a million before the cast keeps the float-to-int conversion defined for very
    // large readings.
    return static_cast<int> (std::nearbyint (juce::jlimit (-1.0e6f, 1.0e6f, value)));
}

/** "+12¢", "0¢", "-3¢". */
juce::String centsText (int cents)
{
    const auto sign = cents > 0 ? juce::String ("+") : (cents < 0 ? juce::String ("-") : juce::String());
    return sign + juce::String (std::abs (cents)) + juce::String::charToString (centSign);
}

/** "plus 12 cents", "minus 1 cent", "0 cents": what a screen reader says. */
juce::String spokenCents (int cents)
{
    const auto magnitude = std::abs (cents);
    const auto unit = magnitude == 1 ? " cent" : " cents";
    const auto sign = cents > 0 ? "plus " : (cents < 0 ? "minus " : "");
    return sign + juce::String (magnitude) + unit;
}

/** Reads "12", "+12", "-7.5", "12c" or "12 ¢". Text with anything else left
    after the unit is removed ("12 cents"), or without a digit ("-"), is no
    value. */
std::optional<float> parseTypedCents (const juce::String& typed)
{
    auto text = typed.trim();
    // Each unit mark becomes a space instead of being deleted, so a mark inside the number breaks
    // it. "1c2" turns into "1 2", and the space then fails the character check. "12 cents" becomes
    // "12  ents" and fails on its letters.
    for (const auto unit : { centSign, static_cast<juce::juce_wchar> ('c'), static_cast<juce::juce_wchar> ('C') })
        text = text.replaceCharacter (unit, ' ');

    text = text.trim();
    // Only signs, digits and points may remain, with at least one digit: "-" and "." are rejected,
    // and "+12" passes.
    if (text.isEmpty() || ! text.containsOnly ("+-0123456789.") || ! text.containsAnyOf ("0123456789"))
        return std::nullopt;

    // The value comes back unrounded and unclamped: "-7.5" gives -7.5, writeValue later limits it
    // to the range, and the display rounds it.
    return text.getFloatValue();
}
} // namespace

/** A ranged value in whole cents with its spoken text; press opens typing. */
class InteractiveCentsReadout::Accessibility : public juce::AccessibilityHandler
{
public:
    // The press action opens the typing field, as Return or a double-click do; the value interface
    // is a CentsValue bound to the same readout.
    explicit Accessibility (InteractiveCentsReadout& readoutToWrap)
        : juce::AccessibilityHandler (readoutToWrap,
                                      juce::AccessibilityRole::slider,
                                      juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [&readoutToWrap] { readoutToWrap.showEditor(); }),
                                      { std::make_unique<CentsValue> (readoutToWrap) })
        , readout (readoutToWrap)
    {
    }

    juce::String getTitle() const override { return tonvek::keycontrols::accessibleTitle (readout, readout.getTooltip()); }
    juce::String getHelp() const override { return readout.getTooltip(); }

private:
    class CentsValue : public juce::AccessibilityValueInterface
    {
    public:
        explicit CentsValue (InteractiveCentsReadout& readoutToWrap)
            : readout (readoutToWrap)
        {
        }

        // Read-only when no writer is attached or the readout is disabled, so setValue then
        // ignores the request.
        bool isReadOnly() const override { return readout.onValueChange == nullptr || ! readout.isEnabled(); }
        double getCurrentValue() const override { return wholeCents (readout.readValue()); }
        juce::String getCurrentValueAsString() const override { return spokenCents (wholeCents (readout.readValue())); }

        void setValue (double newValue) override
        {
            if (! isReadOnly())
                readout.writeValue (static_cast<float> (newValue));
        }

        void setValueAsString (const juce::String& newValue) override
        {
            if (const auto parsed = parseTypedCents (newValue); parsed.has_value())
                setValue (*parsed);
        }

        AccessibleValueRange getRange() const override
        {
            // Bounds given in either order still form a range. Equal bounds are reported as no
            // range, and the step of 1 matches the one-cent unit of the wheel and keys.
            const auto low = juce::jmin (readout.minValue, readout.maxValue);
            const auto high = juce::jmax (readout.minValue, readout.maxValue);
            if (! (low < high))
                return {};

            return { { low, high }, 1.0 };
        }

    private:
        InteractiveCentsReadout& readout;
    };

    InteractiveCentsReadout& readout;
};

InteractiveCentsReadout::InteractiveCentsReadout()
{
    setWantsKeyboardFocus (true);

    editor.setMultiLine (false);
    editor.setJustification (juce::Justification::centred);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::textColourId, juce::Colour (0xff9ab0b8));
    editor.setFont (juce::Font (11.0f));

    // Return and Escape come from the keyboard, so it stays with the readout;
    // a commit by focus loss leaves the focus where the user put it.
    editor.onReturnKey = [this] {
        commitEditor();
        grabKeyboardFocus();
    };
    editor.onEscapeKey = [this] {
        cancelEditor();
        grabKeyboardFocus();
    };
    editor.onFocusLost = [this] {
        if (editor.isVisible())
            commitEditor();
    };

    addChildComponent (editor);
}

InteractiveCentsReadout::~InteractiveCentsReadout()
{
    // Focus moving on while the readout is torn down must not write a value.
    editor.onFocusLost = nullptr;
}

float InteractiveCentsReadout::readValue() const
{
    return getValue ? getValue() : 0.0f;
}

void InteractiveCentsReadout::writeValue (float value)
{
    if (! onValueChange)
        return;

    // Example: with minValue 100 and maxValue -100 swapped, writing 130 still sends 100.
    const auto low = juce::jmin (minValue, maxValue);
    const auto high = juce::jmax (minValue, maxValue);
    // The value is sent even when it equals the current one; repaint shows the new reading through
    // getValue.
    onValueChange (juce::jlimit (low, high, value));
    repaint();

    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void InteractiveCentsReadout::showEditor()
{
    if (! isEnabled())
        return;

    // The field starts with the rounded whole cents, set without notification. Focus then moves to
    // it and all its text is selected, so the first keystroke replaces it.
    editor.setText (juce::String (wholeCents (readValue())), juce::dontSendNotification);
    editor.setVisible (true);
    editor.grabKeyboardFocus();
    editor.selectAll();
    repaint();
}

void InteractiveCentsReadout::commitEditor()
{
    const auto text = editor.getText().trim();
    // Hiding first means onFocusLost, which commits only while the field is visible, cannot commit
    // the same text again if hiding takes the focus away.
    editor.setVisible (false);

    // Empty or unreadable text closes the field without writing anything.
    if (onValueChange && text.isNotEmpty())
        if (const auto typed = parseTypedCents (text); typed.has_value())
            writeValue (*typed);

    repaint();
}

void InteractiveCentsReadout::cancelEditor()
{
    editor.setVisible (false);
    repaint();
}

void InteractiveCentsReadout::paint (juce::Graphics& g)
{
    if (editor.isVisible())
        return;

    const auto height = static_cast<float> (getHeight());
    // The font follows the height with a floor of 10: a 14-pixel readout draws at 12, an 8-pixel
    // one at 10.
    g.setFont (juce::Font (juce::jmax (height - 2.0f, 10.0f)));
    g.setColour (juce::Colour (isEnabled() ? 0xffb0c8d0 : 0x73b0c8d0));
    g.drawText (centsText (wholeCents (readValue())), getLocalBounds(), juce::Justification::centred, false);

    if (focusRingVisible && hasKeyboardFocus (false))
        tonvek::keycontrols::paintFocusRing (g, getLocalBounds().toFloat());
}

void InteractiveCentsReadout::resized()
{
    editor.setBounds (0, 0, getWidth(), getHeight());
}

void InteractiveCentsReadout::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled() || editor.isVisible())
        return;

    dragging = true;
    dragStartY = e.position.y;
    // The drag is measured from this start, so rounding on each move never accumulates.
    dragStartValue = readValue();
}

void InteractiveCentsReadout::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || ! isEnabled() || ! onValueChange)
        return;

    const auto perPixel = e.mods.isShiftDown() ? fineCentsPerPixel : centsPerPixel;
    // Example: starting at 5 and moving 20 pixels up gives 5 + 20 × 0.35 = 12; with Shift, 5 + 1.4
    // = 6.4, written as 6.
    const auto moved = static_cast<double> (dragStartValue) + static_cast<double> (dragStartY - e.position.y) * perPixel;
    writeValue (static_cast<float> (std::round (moved)));
}

void InteractiveCentsReadout::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}

void InteractiveCentsReadout::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Vertical scrolling takes precedence; a purely horizontal scroll counts with its sign
    // reversed.
    const auto delta = wheel.deltaY != 0.0f ? wheel.deltaY : -wheel.deltaX;

    // A wheel event without movement (the end of an inertial scroll) has no direction.
    if (! isEnabled() || editor.isVisible() || ! onValueChange || delta == 0.0f)
    {
        // Unhandled wheel events go to the base class so that an enclosing component can still
        // scroll.
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    // One cent per event, whatever the size of the scroll.
    writeValue (readValue() + (delta > 0.0f ? 1.0f : -1.0f));
}

void InteractiveCentsReadout::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! isEnabled() || editor.isVisible())
        return;

    showEditor();
}

bool InteractiveCentsReadout::keyPressed (const juce::KeyPress& key)
{
    if (! isEnabled())
        return false;

    // While typing, only Escape is handled here; any other key is left unhandled.
    if (editor.isVisible())
    {
        if (key.getKeyCode() != juce::KeyPress::escapeKey)
            return false;

        cancelEditor();
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        showEditor();
        return true;
    }

    // One cent per press, the wheel's unit; whole cents have nothing finer.
    if ((key.getKeyCode() == juce::KeyPress::upKey || key.getKeyCode() == juce::KeyPress::downKey) && onValueChange)
    {
        writeValue (readValue() + (key.getKeyCode() == juce::KeyPress::upKey ? 1.0f : -1.0f));
        return true;
    }

    return false;
}

void InteractiveCentsReadout::focusGained (FocusChangeType cause)
{
    focusRingVisible = tonvek::keycontrols::showsFocusRing (cause);
    repaint();
}

void InteractiveCentsReadout::focusLost (FocusChangeType)
{
    focusRingVisible = false;
    repaint();
}

std::unique_ptr<juce::AccessibilityHandler> InteractiveCentsReadout::createAccessibilityHandler()
{
    return std::make_unique<Accessibility> (*this);
}
