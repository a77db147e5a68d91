#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor-wide look: dark bodies with teal accents. The editor installs
    one instance on itself so that every child without a look of its own
    inherits it.

    Special cases are chosen by component ID: the freeze toggle
    (freezeKeyId), the system key picker and its typing field (systemKeyBoxId)
    and the Set-to-Key picker (setToKeyBoxId). The FREQ SHIFT knob switches
    its accent from teal to violet through the slider property uvModeProperty. */
class FuturisticLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr const char* freezeKeyId = "freezeKey";
    static constexpr const char* systemKeyBoxId = "systemKeyBox";
    static constexpr const char* setToKeyBoxId = "setToKeyBox";
    static constexpr const char* uvModeProperty = "uvMode";

    FuturisticLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    juce::Font getLabelFont (juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    void drawKeyBox (juce::Graphics&, juce::ComboBox&, float alphaFactor);
    void drawPlainComboBox (juce::Graphics&, juce::ComboBox&, float alphaFactor);

    // Reused from paint to paint so that the knob, which repaints on every
    // drag step, builds its shapes without new allocations of its own.
    juce::Path shapePath, arcPath, pointerPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FuturisticLookAndFeel)
};
