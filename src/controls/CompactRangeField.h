#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A small numeric field for one end of the knob's Custom range or one fine
    split size. It reads and writes through its owner's callbacks and keeps
    every value it sends inside `lowest` ... `highest`.

    Drag up or down to change the value (slowly near the press, faster further
    away; Shift for tenths), turn the wheel or press the arrow keys for whole
    hertz (tenths with Shift), double-click or press Return to type a value. A
    negative field shows and takes negative values only: typing 100 there
    means -100.
*/
class CompactRangeField : public juce::Component,
                          public juce::SettableTooltipClient
{
public:
    CompactRangeField (const juce::String& title, float lowest, float highest, bool negativeField);
    ~CompactRangeField() override;

    /** Reads the value shown; without it the field shows 0. */
    std::function<float()> getValue;
    /** Takes a new value, already within the limits; without it the field
        cannot be changed. */
    std::function<void (float)> setValue;

    float getLowest() const noexcept { return lowest; }
    float getHighest() const noexcept { return highest; }
    bool isNegativeField() const noexcept { return negativeField; }
    bool isEditing() const { return editor.isVisible(); }

    /** The shown text of a value: 2 decimals below 100 Hz in magnitude, 1
        from there up; "-" for negative values and in a negative field, "+"
        for positive ones. */
    static juce::String formatValue (float value, bool negativeField);

    /** The bold font height for a field of this height. */
    static float fontHeightFor (float fieldHeight) noexcept;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

    /** Hides the inline editor and applies what was typed (blank changes nothing). */
    void commitEditor();

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The field's title, the slider role and its value in hertz. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    float currentValue() const;
    /** Clamps, sends and repaints. */
    void apply (double value);
    void stepBy (double hz);
    void openEditor();
    void cancelEditor();

    float lowest;
    float highest;
    bool negativeField;

    bool dragging = false;
    float dragStartY = 0.0f;
    float dragStartValue = 0.0f;
    bool hovered = false;

    juce::TextEditor editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompactRangeField)
};
