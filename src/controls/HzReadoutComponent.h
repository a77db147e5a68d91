#pragma once

#include "controls/HzReadoutText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

/** The "Hz glass": the large readout of the frequency shift in hertz with
    three decimals. A digit dragged up or down, the wheel over a digit or the
    Up/Down keys step that digit; a drag anywhere else changes the shift
    continuously; a double-click or Return opens a field for a typed value or
    note name. The owner reads and writes the shift through the callbacks;
    every gesture keeps the value within the shift range, typed text is passed
    on as it stands.

    Keys: Up/Down step by one unit of the digit under the mouse, or by 1 Hz
    when the mouse is over no digit; with Shift by a tenth of that unit.
    Return opens the field; in it Return commits and Escape cancels.

    The glyph layout is rebuilt only when the size or the shown text changes,
    so a repaint with an unchanged value allocates nothing of its own.
*/
class HzReadoutComponent : public juce::Component,
                           public juce::SettableTooltipClient,
                           public juce::Timer
{
public:
    HzReadoutComponent();
    ~HzReadoutComponent() override;

    /** Reads the shift in Hz; empty reads as 0. */
    std::function<float()> getValue;
    /** Writes a new shift in Hz, already limited to the shift range. */
    std::function<void (float)> onValueChange;
    /** Takes the trimmed text typed into the field (a value or a note name). */
    std::function<void (const juce::String&)> onTextCommit;

    /** One laid-out character: its box (glyph x and width, font ascent above
        the baseline, font height) and the hertz one unit of it is worth
        (0 for the sign and the point). */
    struct GlyphInfo
    {
        juce::juce_wchar character = 0;
        juce::Rectangle<float> box;
        double step = 0.0;
    };

    struct Layout
    {
        juce::Rectangle<float> digitsArea;
        juce::Rectangle<float> unitArea;
        float digitFontHeight = 36.0f;
        float unitFontHeight = 12.0f;
    };

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void timerCallback() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    friend struct HzReadoutTestAccess;

    class ValueInterface;
    class ReadoutAccessibilityHandler;

    Layout buildLayout();
    void updateHover (juce::Point<float> position);
    void commitEditor();

    float readValue() const;
    void writeValue (double hz);
    void applyText (const juce::String& text);
    void beginTyping();
    void endTyping();
    void stepByKey (bool up, bool fine);
    bool isDragging() const noexcept { return draggingDigit || draggingFree; }
    bool isActive (int index) const noexcept;
    void rebuildGlyphs (const Layout& layout, const tonvek::HzReadoutText::ShownText& text, float iw, float ih);
    void rebuildPanel (float w, float h, float iw, float ih);
    void rebuildRim (float w, float h, float scale);

    juce::TextEditor editor;
    juce::GlyphArrangement glyphs;
    juce::Array<GlyphInfo> glyphInfos;
    int hoverIndex = -1;
    int dragIndex = -1;
    double dragStep = 0.0;
    bool draggingDigit = false;
    bool draggingFree = false;
    float dragStartY = 0.0f;
    float dragStartValue = 0.0f;
    int lastDragSteps = 0;

    // What the current layout was built for; a layout call with the same size
    // and text returns it as it is.
    Layout layout;
    tonvek::HzReadoutText::ShownText layoutText;
    int layoutWidth = -1;
    int layoutHeight = -1;

    // Size-only drawing, rebuilt with the layout when the size changes.
    juce::GlyphArrangement unitGlyphs;
    juce::Path bodyShape, glassShape, glareShape, rimShape;
    juce::ColourGradient bodyFill, glassFill, glareFill;
    float rimScale = 0.0f;

    // The value the accessibility layer was last told about, and the text
    // the last frame showed (the timer repaints only when it changes).
    float announcedValue = 0.0f;
    tonvek::HzReadoutText::ShownText paintedText;

    // Where the mouse last was over the component, for the keys' digit.
    std::optional<juce::Point<float>> lastMousePosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HzReadoutComponent)
};
