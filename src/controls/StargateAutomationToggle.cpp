/*
 * Draws and drives a round on/off switch. Mouse presses, space or Return, and the accessibility
 * press and toggle actions all go through flip, which inverts the state, repaints, signals a value
 * change to assistive technology, then calls onToggle. setOn changes the state from outside with
 * only a repaint. The accessibility handler reads isOn live rather than storing the state.
 */
#include "controls/StargateAutomationToggle.h"

StargateAutomationToggle::StargateAutomationToggle()
{
    setTitle ("Automation panel");
    // Reachable with Tab, but a click leaves the focus where it was, so the
    // editor keeps its keys.
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void StargateAutomationToggle::setOn (bool shouldBeOn)
{
    if (on == shouldBeOn)
        return;
    on = shouldBeOn;
    repaint();
}

void StargateAutomationToggle::flip()
{
    on = ! on;
    repaint();
    // The handler may be null, so the notification is conditional.
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
    // Called last, so the callback already sees the new state.
    if (onToggle)
        onToggle();
}

void StargateAutomationToggle::mouseDown (const juce::MouseEvent&)
{
    flip();
}

bool StargateAutomationToggle::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::spaceKey || key == juce::KeyPress::returnKey)
    {
        flip();
        // Other keys return false and pass on.
        return true;
    }
    return false;
}

void StargateAutomationToggle::paint (juce::Graphics& g)
{
    // Diameter: the smaller side less 3 px, never negative; e.g. 24 x 30 gives d = 21.
    const auto d = static_cast<float> (std::max (0, std::min (getWidth() - 3, getHeight() - 3)));
    if (d <= 0.0f)
        return;

    const auto cx = 0.5f * static_cast<float> (getWidth());
    const auto cy = 0.5f * static_cast<float> (getHeight());

    const auto disc = juce::Rectangle<float> (0.96f * d, 0.96f * d).withCentre ({ cx, cy });
    g.setColour (juce::Colour (0x8c0e1418));
    g.fillEllipse (disc);
    g.setColour (juce::Colour (on ? 0xbf40e8d0 : 0x4740e8d0));
    g.drawEllipse (disc, 1.1f);

    // A figure with raised arms: a head over two strokes that spread downwards.
    const auto stroke = std::max (0.08f * d, 1.3f);
    g.setColour (juce::Colour (on ? 0xffb8fff0 : 0xff70a0a8));
    const auto headRadius = 0.1f * d;
    // With d = 21: head radius 2.1 px, stroke max(1.68, 1.3) = 1.68 px, head outline 0.85 of that.
    g.drawEllipse (juce::Rectangle<float> (2.0f * headRadius, 2.0f * headRadius).withCentre ({ cx, cy - 0.28f * d }), 0.85f * stroke);
    // Each arm runs from 0.08 d above the centre to 0.32 d below it, 0.22 d out to the side.
    g.drawLine (cx, cy - 0.08f * d, cx - 0.22f * d, cy + 0.32f * d, stroke);
    g.drawLine (cx, cy - 0.08f * d, cx + 0.22f * d, cy + 0.32f * d, stroke);
}

std::unique_ptr<juce::AccessibilityHandler> StargateAutomationToggle::createAccessibilityHandler()
{
    // A toggle button to a screen reader: pressing or toggling flips it.
    juce::AccessibilityActions actions;
    actions.addAction (juce::AccessibilityActionType::press, [this] { flip(); });
    actions.addAction (juce::AccessibilityActionType::toggle, [this] { flip(); });

    class Handler : public juce::AccessibilityHandler
    {
    public:
        Handler (StargateAutomationToggle& toggleToUse, juce::AccessibilityActions actionsToUse)
            : juce::AccessibilityHandler (toggleToUse, juce::AccessibilityRole::toggleButton, std::move (actionsToUse))
            , toggle (toggleToUse)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
            // Checkable always, checked only while on.
            return toggle.isOn() ? state.withChecked() : state;
        }

        juce::String getHelp() const override { return toggle.getTooltip(); }

    private:
        StargateAutomationToggle& toggle;
    };

    // The actions capture this and the handler holds a reference, both tied to the component that
    // owns the handler.
    return std::make_unique<Handler> (*this, std::move (actions));
}
