#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of one automation-strip button in the Push style: a raised key
    that glows in its role's colour when on, and faintly when hovered. */
class FuturisticPushLookAndFeel : public juce::LookAndFeel_V4
{
public:
    enum class Role
    {
        Read = 0,  ///< plays the recorded automation back
        Write = 1, ///< records
        Clear = 2, ///< erases (a momentary button)
        Power = 3  ///< switches the lane on or off; drawn as the power symbol when it has no text
    };

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The power symbol, an open ring with a stem through its gap, centred in
        area. Nothing is drawn in areas too small to show it. */
    static void drawPowerGlyph (juce::Graphics&, juce::Rectangle<float> area, bool on);

    Role role = Role::Read;
};
