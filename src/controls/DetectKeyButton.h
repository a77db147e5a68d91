#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The "DETECT KEY" button. It reports press, release and right-click
    separately, because its owner gives the gesture three meanings (a click
    starts or stops a detection run, a hold listens for as long as it lasts,
    a right-click during a hold latches it); it never starts anything itself.

    The owner writes latched (the hold goes on without the button; drawn
    pressed) and busy (a detection run is active: an animated "Detecting"
    label), the text and the state, and repaints while busy so the dots move.
    Space and Return press the button while held and release it when let go,
    like the left mouse button. */
class DetectKeyButton : public juce::TextButton
{
public:
    DetectKeyButton();

    /** The left button (or space / Return) went down on the button. */
    std::function<void()> onPress;
    /** The left button (or the key) came up after a press on the button. */
    std::function<void()> onRelease;
    /** The right button, or Ctrl with the left, was pressed on the button. */
    std::function<void()> onRightClick;

    /** Written by the owner: the hold is latched and the button stays drawn pressed. */
    bool latched = false;
    /** Written by the owner: a detection run is active; shows the animated label. */
    bool busy = false;

    /** Paces the dots of the busy label, in milliseconds; the system's
        monotonic millisecond counter unless the owner sets another. */
    std::function<juce::uint32()> millisecondClock;

    /** True from a left press on the button until its release. */
    bool isLeftHeld() const noexcept { return leftHeld; }

    /** How many dots follow "Detecting" at a time in milliseconds: one, two,
        three, changing every 400 ms. */
    static int busyDotCount (juce::uint32 milliseconds) noexcept;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool keyWentDown) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    /** Title, role and value for screen readers, when JUCE's accessibility layer asks. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    class Accessibility;

    void press();
    void clickFromAccessibility();
    void releaseKey();
    void paintBusyLabel (juce::Graphics&);
    juce::Button::ButtonState restingState() const;

    bool leftHeld = false;
    bool keyHeld = false;
    int heldKeyCode = 0;
    bool focusRingVisible = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetectKeyButton)
};
