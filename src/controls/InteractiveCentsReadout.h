#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A compact readout of a cents offset ("+12¢", "0¢", "-3¢").

    Drag vertically to change it (0.35 cents per pixel, a fifth of that with
    Shift; upward raises), turn the wheel or press Up/Down for one cent, or
    double-click (or press Return) to type a value; Escape drops the typing.
    Every value written is limited to [minValue, maxValue]. The readout has
    no background: the frame around it belongs to the owner's layout. */
class InteractiveCentsReadout : public juce::Component,
                                public juce::SettableTooltipClient
{
public:
    InteractiveCentsReadout();
    ~InteractiveCentsReadout() override;

    /** Reads the cents value; empty reads as 0. */
    std::function<float()> getValue;
    /** Writes a new cents value, already limited to [minValue, maxValue]. */
    std::function<void (float)> onValueChange;

    float minValue = -100.0f;
    float maxValue = 100.0f;

    /** True while the typing field is shown. */
    bool isTyping() const { return editor.isVisible(); }

    /** Shows the typing field with the value as a whole number, all selected. */
    void showEditor();
    /** Applies the typed text (a number, optionally with "c" or "¢") and hides the field. */
    void commitEditor();

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    /** Title, role and value for screen readers, when JUCE's accessibility layer asks. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    class Accessibility;

    float readValue() const;
    void writeValue (float value);
    void cancelEditor();

    juce::TextEditor editor;
    bool dragging = false;
    float dragStartY = 0.0f;
    float dragStartValue = 0.0f;
    bool focusRingVisible = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InteractiveCentsReadout)
};
