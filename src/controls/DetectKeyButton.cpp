/*
 * Turns mouse, keyboard and screen-reader input on the detect button into separate press, release
 * and right-click callbacks, and draws its pressed, latched and busy looks. The private flags
 * leftHeld and keyHeld record which input began the current hold, so only that input can end it.
 * The owner-written latched and busy change only how the button is drawn and what screen readers
 * hear. Every press goes through press, and each release restores restingState before calling
 * onRelease.
 */
#include "controls/DetectKeyButton.h"

#include "controls/KeyControlsAccessibility.h"

/** A button whose value says what it is doing; press clicks it. */
class DetectKeyButton::Accessibility : public juce::AccessibilityHandler
{
public:
    explicit Accessibility (DetectKeyButton& buttonToWrap)
        : juce::AccessibilityHandler (buttonToWrap,
                                      juce::AccessibilityRole::button,
                                      juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [&buttonToWrap] { buttonToWrap.clickFromAccessibility(); }),
                                      { std::make_unique<StatusValue> (buttonToWrap) })
        , button (buttonToWrap)
    {
    }

    juce::String getTitle() const override { return tonvek::keycontrols::accessibleTitle (button, button.getTooltip()); }
    juce::String getHelp() const override { return button.getTooltip(); }

private:
    class StatusValue : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit StatusValue (DetectKeyButton& buttonToWrap)
            : button (buttonToWrap)
        {
        }

        bool isReadOnly() const override { return true; }
        void setValueAsString (const juce::String&) override {}

        juce::String getCurrentValueAsString() const override
        {
            // Busy comes before latched, and latched before a plain hold, so a latched hold during
            // a run reads "Detecting".
            if (button.busy)
                return "Detecting";
            if (button.latched)
                return "Holding, latched";
            if (button.leftHeld || button.keyHeld)
                return "Holding";
            return "Ready";
        }

    private:
        DetectKeyButton& button;
    };

    DetectKeyButton& button;
};

DetectKeyButton::DetectKeyButton()
    : juce::TextButton ("DETECT KEY")
{
    setClickingTogglesState (false);
    setTitle ("Detect key");
}

int DetectKeyButton::busyDotCount (juce::uint32 milliseconds) noexcept
{
    // Each 400 ms bucket advances the count, and modulo 3 plus one makes it cycle 1, 2, 3.
    // Example: 1000 ms is bucket 2, so three dots; 1200 ms is bucket 3, back to one.
    return static_cast<int> ((milliseconds / 400u) % 3u) + 1;
}

juce::Button::ButtonState DetectKeyButton::restingState() const
{
    // A latched button is drawn down even when no input holds it; otherwise the state follows
    // hover.
    if (latched)
        return buttonDown;

    return isMouseOver (true) ? buttonOver : buttonNormal;
}

void DetectKeyButton::mouseEnter (const juce::MouseEvent&)
{
    // Hover changes are ignored during any hold or latch so the pressed look is not overwritten.
    if (! leftHeld && ! latched && ! keyHeld)
        setState (buttonOver);
}

void DetectKeyButton::mouseExit (const juce::MouseEvent&)
{
    if (! leftHeld && ! latched && ! keyHeld)
        setState (buttonNormal);
}

void DetectKeyButton::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    // Right-click and Ctrl-click only report to the owner; they never start or end a press.
    if (e.mods.isRightButtonDown() || e.mods.isCtrlDown())
    {
        if (onRightClick)
            onRightClick();
        return;
    }

    // Only the left button presses. The base handler is not called, so presses reach the owner
    // through these callbacks alone.
    if (! e.mods.isLeftButtonDown())
        return;

    leftHeld = true;
    press();
}

void DetectKeyButton::mouseDrag (const juce::MouseEvent&)
{
    // Dragging off the button does not release it, not even visually.
    if (leftHeld || latched)
        setState (buttonDown);
}

void DetectKeyButton::mouseUp (const juce::MouseEvent&)
{
    // Releasing the right button of a latch gesture while the left one is
    // still held must not end the hold.
    if (juce::ModifierKeys::getCurrentModifiersRealtime().isLeftButtonDown())
        return;

    // A latched button stays drawn pressed after any release.
    setState (restingState());

    // A release with no left hold, such as after a right-click, only restores the drawn state and
    // reports nothing.
    if (! leftHeld)
        return;

    leftHeld = false;
    if (onRelease)
        onRelease();
}

bool DetectKeyButton::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    // Any modifier, or any key other than space and Return, is passed on so shortcuts keep
    // working.
    if (! isEnabled() || key.getModifiers().isAnyModifierKeyDown()
        || (code != juce::KeyPress::spaceKey && code != juce::KeyPress::returnKey))
        return false;

    // Auto-repeat sends more presses while the key is held: one hold, one press.
    if (! keyHeld && ! leftHeld)
    {
        // The code is kept so keyStateChanged can tell when that same key comes up. A key during a
        // left hold is swallowed without starting a second hold.
        keyHeld = true;
        heldKeyCode = code;
        press();
    }

    return true;
}

bool DetectKeyButton::keyStateChanged (bool keyWentDown)
{
    // Only a change in which the held key is no longer down ends the hold; other key changes are
    // left to other handlers.
    if (! keyHeld || keyWentDown || juce::KeyPress::isKeyCurrentlyDown (heldKeyCode))
        return false;

    releaseKey();
    return true;
}

void DetectKeyButton::focusGained (FocusChangeType cause)
{
    focusRingVisible = tonvek::keycontrols::showsFocusRing (cause);
    repaint();
}

void DetectKeyButton::focusLost (FocusChangeType)
{
    // The key's release goes to whoever has the focus now; end the hold here.
    if (keyHeld)
        releaseKey();

    focusRingVisible = false;
    repaint();
}

void DetectKeyButton::press()
{
    // The down state is set before onPress, so the button is already pressed when the owner's
    // handler runs.
    setState (buttonDown);
    if (onPress)
        onPress();
}

void DetectKeyButton::releaseKey()
{
    // Shared by keyStateChanged and focusLost, so a key hold ends with one onRelease whichever way
    // it ends.
    keyHeld = false;
    setState (restingState());
    if (onRelease)
        onRelease();
}

void DetectKeyButton::clickFromAccessibility()
{
    // A screen-reader press is ignored while a mouse or key hold runs, because its immediate
    // release would end that hold.
    if (! isEnabled() || leftHeld || keyHeld)
        return;

    // Press, resting state and release follow each other at once, so the owner gets a click rather
    // than a hold.
    press();
    setState (restingState());
    if (onRelease)
        onRelease();
}

void DetectKeyButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    auto& lf = getLookAndFeel();
    // The background comes from the look-and-feel, as for a normal TextButton; only the label
    // changes while busy.
    lf.drawButtonBackground (g, *this, findColour (getToggleState() ? buttonOnColourId : buttonColourId), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    if (busy)
        paintBusyLabel (g);
    else
        lf.drawButtonText (g, *this, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    if (focusRingVisible && hasKeyboardFocus (false))
        tonvek::keycontrols::paintFocusRing (g, getLocalBounds().toFloat());
}

void DetectKeyButton::paintBusyLabel (juce::Graphics& g)
{
    const auto font = getLookAndFeel().getTextButtonFont (*this, getHeight());
    auto colour = findColour (getToggleState() ? textColourOnId : textColourOffId);
    // A disabled button's busy label is drawn at half alpha.
    if (! isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);

    g.setFont (font);
    g.setColour (colour);

    // The word and three dot cells are centred together, so the word stays
    // put while the dots come and go.
    const juce::String word ("Detecting");
    const auto wordWidth = font.getStringWidthFloat (word);
    // Each dot cell is the width of a period or 28% of the font height, whichever is larger.
    const auto dot = juce::jmax (font.getStringWidthFloat ("."), 0.28f * font.getHeight());
    const auto innerHeight = juce::jmax (static_cast<float> (getHeight()) - 2.0f, 0.0f);
    const auto innerWidth = juce::jmax (static_cast<float> (getWidth()) - 8.0f, 0.0f);
    // Word plus three cells are centred in the width less 4 px on each side. Example: width 100,
    // word 60, dot 4: inner 92, x0 = 4 + 46 - 36 = 14. The word starts at 14 however many dots
    // show.
    const auto x0 = 4.0f + innerWidth / 2.0f - (wordWidth + 3.0f * dot) / 2.0f;

    g.drawText (word, juce::Rectangle<float> (x0, 1.0f, wordWidth + 1.0f, innerHeight), juce::Justification::centredLeft, false);

    // A clock set by the owner replaces the system counter for pacing the dots.
    const auto now = millisecondClock ? millisecondClock() : juce::Time::getMillisecondCounter();
    const auto dots = busyDotCount (now);
    for (int i = 0; i < dots; ++i)
        g.drawText (".", juce::Rectangle<float> (x0 + wordWidth + static_cast<float> (i) * dot, 1.0f, dot, innerHeight), juce::Justification::centred, false);
}

std::unique_ptr<juce::AccessibilityHandler> DetectKeyButton::createAccessibilityHandler()
{
    return std::make_unique<Accessibility> (*this);
}
