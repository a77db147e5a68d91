#pragma once

#include "core/KnobMapping.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The FREQ SHIFT knob: a rotary slider over the shift in Hz whose travel
    follows the knob mode's throw (tonvek::KnobMapping) instead of a linear
    range. Its owner gives it the shape and listens through callbacks:
    `onValueChange` (the slider's own) for moves, `onRightClick` for the
    knob mode menu and `onDoubleClick` for Set Key.

    Gestures: a drag covers the whole travel in 250 px, or 2000 px with Shift
    for fine control; each wheel notch or arrow key moves exactly 1 Hz, or
    0.01 Hz with Shift, whatever the wheel's speed. Drawn by the look-and-feel's
    rotary slider.
*/
class FreqShiftKnob : public juce::Slider
{
public:
    static constexpr int dragPixels = 250;      ///< drag distance for the whole travel
    static constexpr int fineDragPixels = 2000; ///< the same with Shift held
    static constexpr double stepHz = 1.0;       ///< one wheel notch or arrow key
    static constexpr double fineStepHz = 0.01;  ///< the same with Shift held

    FreqShiftKnob();

    /** Takes a new throw: the slider's range becomes shape.minimum ...
        shape.maximum (the value is kept inside it without notification). */
    void setMapping (const tonvek::KnobMapping::Shape& shape);
    const tonvek::KnobMapping::Shape& getMapping() const noexcept { return mapping; }

    /** Right-click or Ctrl-click: the owner opens the knob mode menu. */
    std::function<void()> onRightClick;
    /** Double-click: the owner runs Set Key. */
    std::function<void()> onDoubleClick;

    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** Title "Frequency shift", the slider role, the value spoken in hertz. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    /** Moves the value by one step in a direction, clamped to the range. */
    void stepBy (double hz);

    tonvek::KnobMapping::Shape mapping;

    // A right-click press belongs to the menu: its drag and release never
    // reach the slider (a Shift change mid-drag would start a slider press).
    bool menuPress = false;
    // Shift state of the drag in progress; a change re-anchors the drag so
    // that switching to fine control mid-drag does not make the knob jump.
    bool fineDrag = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FreqShiftKnob)
};
