#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

/** The editor's face as geometry: where every child goes at a given window
    size. A pure function of its input, so the editor's resized() only copies
    rectangles and fonts onto components, and the sizes can be checked without
    a window. All lengths are scaled from the 520 × 372 reference face. */
namespace tonvek
{
/** s = min (W0 / 520, H0 / 372), kept as an exact fraction so that a scaled
    length that lies on a half rounds the same way on every machine. */
struct LayoutScale
{
    juce::int64 numerator = 1;
    juce::int64 denominator = 1;

    double factor() const noexcept { return (double) numerator / (double) denominator; }
};

/** The scale for a face laid out at scaleWidth × scaleHeight (negative
    sizes count as 0). */
LayoutScale layoutScaleFor (int scaleWidth, int scaleHeight) noexcept;

/** R(k): the reference length k scaled by s, rounded to the nearest pixel
    with halves to even, and never below 1 so that nothing shown vanishes. */
int scaledLength (int referencePx, LayoutScale scale) noexcept;

struct EditorLayoutInput
{
    int width = 520;  ///< the editor's actual size: margins, widths and centring
    int height = 372; ///< follow it
    /** The size before the settings overlay grew the window; each dimension
        replaces the actual one for the scale when positive, so the controls
        keep their size while the window is grown. */
    int preGrowWidth = 0;
    int preGrowHeight = 0;

    bool customKnobMode = false;
    /** Show detect cents or Set to Key cents is on: the cents row keeps its
        height even while a readout waits for a value. */
    bool centsSettingOn = true;
    bool systemKeyCentsVisible = true;
    bool setToKeyCentsVisible = true;
    bool standalone = false;
    bool automationPanelVisible = false;

    /** Width in pixels of "FREQ SHIFT" in the bold title font of the given
        height; the editor measures it with its own font. Missing means 0. */
    std::function<int (float fontHeight)> freqShiftTitleTextWidth;
};

/** Bounds for each child of the editor; an empty rectangle is a child that is
    hidden or has no room. The type editors share their picker's bounds. */
struct EditorLayout
{
    LayoutScale scale;

    juce::Rectangle<int> brandTitle;
    juce::Rectangle<int> bpmLabel; ///< standalone only
    juce::Rectangle<int> hzGlass;

    juce::Rectangle<int> detectKeyButton;
    juce::Rectangle<int> systemKeyBox;
    juce::Rectangle<int> automationToggle;
    juce::Rectangle<int> setKeyLabel;
    juce::Rectangle<int> setToKeyBox;
    juce::Rectangle<int> freezeButton; ///< Custom knob mode only
    juce::Rectangle<int> keyDownButton;
    juce::Rectangle<int> keyUpButton;

    juce::Rectangle<int> systemKeyCents;
    juce::Rectangle<int> setToKeyCents;
    juce::Rectangle<int> detectionProgressBar; ///< painted by the editor, not a child
    juce::Rectangle<int> confidenceStrip;

    juce::Rectangle<int> freqKnob;
    juce::Rectangle<int> customMinField; ///< Custom knob mode
    juce::Rectangle<int> customMaxField;
    juce::Rectangle<int> splitNegField; ///< Original knob mode
    juce::Rectangle<int> splitPosField;
    juce::Rectangle<int> negCurvePane; ///< Custom knob mode, with room beside the field
    juce::Rectangle<int> posCurvePane;
    juce::Rectangle<int> freqShiftTitle;

    /** The band kept below the rows for the automation panel's master strip,
        file buttons, file label and loop box; empty while the panel is hidden. */
    juce::Rectangle<int> bottomBand;

    float brandTitleFontHeight = 13.0f;     ///< bold
    float bpmLabelFontHeight = 11.0f;       ///< plain
    float setKeyLabelFontHeight = 12.0f;    ///< bold
    float freqShiftTitleFontHeight = 13.5f; ///< bold
    float typeEditorFontHeight = 15.0f;     ///< both key type-in fields
};

EditorLayout layoutEditor (const EditorLayoutInput& input);
} // namespace tonvek
