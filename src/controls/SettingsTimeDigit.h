#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** One field of the custom detection time (hours, minutes or seconds): a
    small text field of up to three digits that also takes drags and the
    wheel. Every value it shows after a gesture or a commit lies within
    minValue ... maxValue; each change is reported through onDigitChange. */
class SettingsTimeDigit : public juce::Component
{
public:
    SettingsTimeDigit();
    ~SettingsTimeDigit() override;

    int minValue = 0;
    int maxValue = 59;

    /** A gesture or a commit changed the shown value (or confirmed it). */
    std::function<void()> onDigitChange;

    /** The shown text as a number (its leading digits, 0 without any),
        limited to the range. */
    int getValue() const;
    /** Shows value as it is, without calling onDigitChange. */
    void setShownValue (int value);

    /** Limits the typed value to the range, writes it back and reports it
        (Return and loss of focus). */
    void commitFromEditor();

    juce::TextEditor& getTextEditor() noexcept { return editor; }

    /** The listener on the text field that turns drags, wheel turns and
        presses into value changes. */
    class EditorMouseForwarder : public juce::MouseListener
    {
    public:
        explicit EditorMouseForwarder (SettingsTimeDigit& owner);

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    private:
        SettingsTimeDigit& digit;
        bool pressed = false;
        bool dragged = false;
        int pressY = 0;
        int valueAtPress = 0;
    };

    EditorMouseForwarder& getEditorMouseForwarder() noexcept { return forwarder; }

    void resized() override;
    /** The wheel belongs to the digit: the text field's unused turns must
        not scroll the card around it. */
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}

private:
    int limited (juce::int64 value) const noexcept;
    /** Shows value limited to the range; reports it when the text changed. */
    void showAndReport (int value);

    juce::TextEditor editor;
    EditorMouseForwarder forwarder { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsTimeDigit)
};
