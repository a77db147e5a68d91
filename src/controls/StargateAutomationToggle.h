#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The round switch that shows and hides the automation panel: a dark disc
    with a teal ring and a small figure, bright when on. A press flips it
    (no release needed, so it answers at once); space and Return flip it
    from the keyboard. */
class StargateAutomationToggle : public juce::Component,
                                 public juce::SettableTooltipClient
{
public:
    StargateAutomationToggle();

    /** Called after a press has flipped `on` (read it for the new state). */
    std::function<void()> onToggle;

    bool isOn() const noexcept { return on; }
    /** Sets the state without calling onToggle. */
    void setOn (bool shouldBeOn);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void flip();

    bool on = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StargateAutomationToggle)
};
