#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A small pane that shows and edits the curve of one half of the Custom
    knob throw (tonvek::KnobMapping::curveShare): its amount runs from -1
    (slow start) through 0 (linear) to 1 (fast start).

    Drag up to raise the amount and down to lower it (the whole -1 ... 1 takes
    3.5 pane heights, at least 220 px); double-click, Return or Delete resets it
    to linear; the arrow keys step it by 0.1, or 0.01 with Shift.
*/
class MappingCurvePane : public juce::Component,
                         public juce::SettableTooltipClient
{
public:
    static constexpr float keyStep = 0.1f;
    static constexpr float fineKeyStep = 0.01f;

    explicit MappingCurvePane (const juce::String& title);

    /** Takes each new amount the user sets, within -1 ... 1. */
    std::function<void (float)> setValue;

    /** Shows an amount (clamped to -1 ... 1) without sending it. */
    void setAmount (float newAmount);
    float getAmount() const noexcept { return amount; }

    /** The drag distance for the whole -1 ... 1 span at a pane height. */
    static float dragSensitivityFor (float paneHeight) noexcept;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void paint (juce::Graphics& g) override;

    /** The pane's title, the slider role and the amount in words. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    /** Takes a new amount from the user: repaint, and send it when it
        differs from the last amount sent. */
    void change (float newAmount);
    void reset();
    /** Tells a screen reader that the amount changed. */
    void announceValue();

    float amount = 0.0f;
    float amountAtMouseDown = 0.0f;
    float lastSentAmount = 0.0f;
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MappingCurvePane)
};
