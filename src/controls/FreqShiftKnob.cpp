/*
 * A rotary slider for the frequency shift whose value-to-position curve comes from a KnobMapping
 * shape instead of the slider's linear mapping. setMapping installs the shape and range, and the
 * two proportion overrides send every drag and draw through that shape. Mouse handling sends right
 * or Ctrl clicks to onRightClick and switches between normal and fine drag sensitivity on Shift.
 * Wheel notches and arrow keys become fixed hertz steps through stepBy.
 */
#include "controls/FreqShiftKnob.h"

#include "controls/KnobControlsAccessibility.h"
#include "targeting/NoteUtils.h"

namespace
{
bool isMenuClick (const juce::ModifierKeys& mods)
{
    // A platform popup-menu click, a right button or Ctrl all count, so Ctrl-click acts as a
    // right-click.
    return mods.isPopupMenu() || mods.isRightButtonDown() || mods.isCtrlDown();
}
} // namespace

FreqShiftKnob::FreqShiftKnob()
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
{
    setTitle ("Frequency shift");
    setWantsKeyboardFocus (true);
    setMouseDragSensitivity (dragPixels);
    // The shape and range are set before the value, so 0 is applied within the default shape's
    // limits.
    setMapping ({});
    setValue (0.0, juce::dontSendNotification);
}

void FreqShiftKnob::setMapping (const tonvek::KnobMapping::Shape& shape)
{
    mapping = shape;
    // The interval makes the slider snap values to multiples of intervalHz.
    setRange (shape.minimum, shape.maximum, tonvek::KnobMapping::intervalHz);
    repaint();
}

double FreqShiftKnob::proportionOfLengthToValue (double proportion)
{
    return tonvek::KnobMapping::proportionToValue (mapping, proportion);
}

double FreqShiftKnob::valueToProportionOfLength (double value)
{
    return tonvek::KnobMapping::valueToProportion (mapping, value);
}

void FreqShiftKnob::mouseDown (const juce::MouseEvent& e)
{
    // Remembered so the drag and release of a menu press are swallowed; the base handler is not
    // called, so no drag begins.
    menuPress = isMenuClick (e.mods);
    if (menuPress)
    {
        if (onRightClick != nullptr)
            onRightClick();
        return;
    }

    fineDrag = e.mods.isShiftDown();
    setMouseDragSensitivity (fineDrag ? fineDragPixels : dragPixels);
    juce::Slider::mouseDown (e);
}

void FreqShiftKnob::mouseDrag (const juce::MouseEvent& e)
{
    if (menuPress || ! isEnabled())
        return;

    const auto fine = e.mods.isShiftDown();
    setMouseDragSensitivity (fine ? fineDragPixels : dragPixels);

    if (fine != fineDrag)
    {
        // The slider measures a drag from its press; starting a new press
        // here carries on from the current value at the new sensitivity.
        fineDrag = fine;
        juce::Slider::mouseDown (e);
        return;
    }

    juce::Slider::mouseDrag (e);
}

void FreqShiftKnob::mouseUp (const juce::MouseEvent& e)
{
    if (menuPress)
    {
        menuPress = false;
        return;
    }

    juce::Slider::mouseUp (e);
}

void FreqShiftKnob::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A quick second right-click is still the menu, not Set Key.
    if (! isEnabled() || isMenuClick (e.mods))
        return;

    // The base handler runs first, then onDoubleClick.
    juce::Slider::mouseDoubleClick (e);
    if (onDoubleClick != nullptr)
        onDoubleClick();
}

void FreqShiftKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! isEnabled())
    {
        // A disabled knob hands the wheel to the base Component handler instead of stepping.
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    // One notch is one step whatever the wheel's speed; an event that moves
    // neither way (the end of a trackpad fling) moves nothing.
    const auto delta = wheel.deltaY != 0.0f ? wheel.deltaY : -wheel.deltaX;
    if (delta == 0.0f)
        return;

    // Shift picks the fine step; only the sign of the delta matters.
    const auto unit = e.mods.isShiftDown() ? fineStepHz : stepHz;
    stepBy (delta > 0.0f ? unit : -unit);
}

bool FreqShiftKnob::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Ctrl, Alt and Command combinations are left unhandled for other shortcuts; Shift only
    // selects the fine step.
    if (! isEnabled() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;

    const auto unit = mods.isShiftDown() ? fineStepHz : stepHz;
    const auto code = key.getKeyCode();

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

void FreqShiftKnob::stepBy (double hz)
{
    // The new value is clamped to the current range and sent synchronously, so listeners have run
    // before a key or wheel handler returns. At the maximum a step up leaves the value unchanged.
    setValue (juce::jlimit (getMinimum(), getMaximum(), getValue() + hz), juce::sendNotificationSync);
}

std::unique_ptr<juce::AccessibilityHandler> FreqShiftKnob::createAccessibilityHandler()
{
    tonvek::SpokenValue value;
    value.get = [this] { return getValue(); };
    // Screen-reader edits notify listeners synchronously, the same as a drag.
    value.set = [this] (double hz) { setValue (hz, juce::sendNotificationSync); };
    value.speak = [] (double hz) { return tonvek::spokenHertz (hz); };
    // Typed text goes through the note utilities' hertz parser.
    value.parse = [] (const juce::String& text) { return static_cast<double> (TonvekNoteUtils::parseHzText (text)); };
    value.range = [this] { return getRange(); };
    value.step = stepHz;
    return tonvek::makeSpokenValueHandler (*this, juce::AccessibilityRole::slider, std::move (value));
}
