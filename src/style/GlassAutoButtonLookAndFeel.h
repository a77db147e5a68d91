#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of one automation-strip button in the Glass style: a flat,
    translucent pane with a teal outline. The Power button always shows the
    power symbol. */
class GlassAutoButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    enum class Role
    {
        Read = 0,  ///< plays the recorded automation back
        Write = 1, ///< records
        Clear = 2, ///< erases (a momentary button)
        Power = 3  ///< switches the lane on or off
    };

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    Role role = Role::Read;
};
