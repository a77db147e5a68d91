/*
 * Draws the shift readout as a glass panel of laid-out digit glyphs and turns mouse, wheel, key,
 * typed and accessibility input into clamped writes through the owner's callbacks. buildLayout is
 * the hub: paint, resize, hover, press, wheel and keys call it. It rebuilds the panel shapes when
 * the size changes, and the glyphs with each digit's step (from HzReadoutText) when the shown text
 * changes. Hover picks a digit by its box; a press on a digit starts a stepped drag, a press
 * elsewhere starts a free one. A 33 ms timer polls the value, announces changes and repaints when
 * the shown text differs from the last frame.
 */
#include "controls/HzReadoutComponent.h"

#include "core/Ranges.h"

#include <cmath>

namespace Text = tonvek::HzReadoutText;

namespace
{
// Geometry the layout and the paint share: the glass's inset from the edge,
// the smallest glass that shows digits, the glass's corner radius.
constexpr float inset = 6.0f;
constexpr float minInnerSize = 8.0f;
constexpr float glassCorner = 6.0f;

// Gesture scales: pixels per digit step, hertz per pixel of a free drag.
constexpr float pixelsPerDigitStep = 14.0f;
constexpr float pixelsPerFineDigitStep = 28.0f;
// Example: a digit drag of 30 px up gives trunc(30/14) = 2 steps, or 1 step with Shift at 28 px; a
// free drag of 30 px adds 30/2.5 = 12 Hz, or 30/40 = 0.75 Hz with Shift.
constexpr double pixelsPerHz = 2.5;
constexpr double finePixelsPerHz = 40.0;
// Free-drag results are rounded to these grids: 0.001 Hz normally, 0.01 Hz with Shift.
constexpr double freeDragGrid = 0.001;
constexpr double fineFreeDragGrid = 0.01;

// Keys step the digit under the mouse, or the units digit.
constexpr double defaultKeyStep = 1.0;

const juce::Colour bodyTopColour (0xff2a3038);
const juce::Colour bodyBottomColour (0xff0a0c10);
const juce::Colour rimColour (0x8c606870);
// The tint is laid over both glass gradient ends in rebuildPanel rather than filled separately.
const juce::Colour glassTopColour (0xff031a18);
const juce::Colour glassBottomColour (0xff000806);
const juce::Colour glassTintColour (0x1420c8b0);
const juce::Colour glareColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x2e)));
const juce::Colour highlightColour (0x2e40ffe0);
const juce::Colour activeDigitColour (0xffa8fff0);
const juce::Colour digitColour (0xf240ffe0);
const juce::Colour unitColour (0xa67ad0c0);
const juce::Colour scanLineColour (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x1f)));
const juce::Colour typedTextColour (0xffb8fff0);
const juce::Colour typedHighlightColour (0x5540e0d0);

// The painted digits and the typing field both use this font, so typed text matches the digits in
// size.
juce::Font digitFont (float height)
{
    return juce::Font (height, juce::Font::bold);
}

/** The device pixel an edge at logical coordinate v falls on, back in
    logical units, so that fills start and end on pixel boundaries. */
float snapToPixel (float v, float scale)
{
    // Example: at scale 1.5, v = 7.0 gives round(10.5) = 11 device pixels, which is 11/1.5 ≈ 7.33
    // logical.
    return std::round (v * scale) / scale;
}

/** A one-pixel-high logical row snapped to whole device rows, at least one. */
juce::Rectangle<float> snappedRow (float left, float top, float width, float scale)
{
    const auto x0 = snapToPixel (left, scale);
    const auto x1 = snapToPixel (left + width, scale);
    const auto y0 = snapToPixel (top, scale);
    // The row always ends at least one device pixel below its top. At scale 1 it is one pixel
    // high; at scale 2 it is two device rows.
    const auto y1 = juce::jmax (y0 + 1.0f / scale, snapToPixel (top + 1.0f, scale));
    return { x0, y0, juce::jmax (x1 - x0, 0.0f), y1 - y0 };
}
} // namespace

//==============================================================================
class HzReadoutComponent::ValueInterface : public juce::AccessibilityValueInterface
{
public:
    // Reads go through readValue and writes through writeValue (clamped) or applyText. Each write
    // is followed by a repaint, so the new value shows without waiting for the timer.
    explicit ValueInterface (HzReadoutComponent& readout)
        : owner (readout)
    {
    }

    bool isReadOnly() const override { return false; }
    double getCurrentValue() const override { return static_cast<double> (owner.readValue()); }
    juce::String getCurrentValueAsString() const override { return Text::spokenShift (owner.readValue()); }

    void setValue (double hz) override
    {
        owner.writeValue (hz);
        owner.repaint();
    }

    void setValueAsString (const juce::String& text) override
    {
        owner.applyText (text.trim());
        owner.repaint();
    }

    AccessibleValueRange getRange() const override
    {
        const auto limit = static_cast<double> (tonvek::maxShiftHz);
        // The range and step reported here match the clamp that writeValue applies through
        // clampShift.
        return { { -limit, limit }, static_cast<double> (tonvek::shiftStepHz) };
    }

private:
    HzReadoutComponent& owner;
};

class HzReadoutComponent::ReadoutAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit ReadoutAccessibilityHandler (HzReadoutComponent& readout)
        : juce::AccessibilityHandler (readout,
                                      juce::AccessibilityRole::slider,
                                      juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [&readout] { readout.beginTyping(); }),
                                      Interfaces { std::make_unique<ValueInterface> (readout) })
        , owner (readout)
    {
    }

    // The tooltip is the only longer description the readout has.
    juce::String getHelp() const override { return owner.getTooltip(); }

private:
    HzReadoutComponent& owner;
};

//==============================================================================
HzReadoutComponent::HzReadoutComponent()
{
    setTitle ("Frequency shift");
    setWantsKeyboardFocus (true);
    // Keyboard users see where the focus is; the look-and-feel draws it.
    setHasFocusOutline (true);

    // The field is transparent and uses the digit font, so it shows as typed text on the glass;
    // paint still draws the panel but skips the digits while the field is visible.
    editor.setMultiLine (false);
    editor.setJustification (juce::Justification::centred);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::textColourId, typedTextColour);
    editor.setColour (juce::TextEditor::highlightColourId, typedHighlightColour);
    editor.setFont (digitFont (36.0f));
    // endTyping hides the field before anything is applied. A focus loss caused by that hiding,
    // after Return or Escape, therefore finds the field invisible and does not commit a second
    // time.
    editor.onReturnKey = [this] { commitEditor(); };
    editor.onEscapeKey = [this] { endTyping(); };
    editor.onFocusLost = [this] {
        if (editor.isVisible())
            commitEditor();
    };
    // The field stays hidden until beginTyping shows it.
    addChildComponent (editor);

    // The timer notices values the owner changes on its own, both for announcements and for
    // repaints.
    startTimer (33);
}

HzReadoutComponent::~HzReadoutComponent()
{
    // The field may lose focus while it is torn down; nothing is committed then.
    editor.onReturnKey = nullptr;
    editor.onEscapeKey = nullptr;
    editor.onFocusLost = nullptr;
}

//==============================================================================
float HzReadoutComponent::readValue() const
{
    // An unset callback or a non-finite value reads as 0, so formatting and drag arithmetic never
    // see NaN or infinity.
    const auto value = getValue ? getValue() : 0.0f;
    return std::isfinite (value) ? value : 0.0f;
}

void HzReadoutComponent::writeValue (double hz)
{
    // Every gesture and the accessibility setValue write through here; without onValueChange the
    // write is dropped.
    if (onValueChange)
        onValueChange (static_cast<float> (Text::clampShift (hz)));
}

void HzReadoutComponent::applyText (const juce::String& text)
{
    // onTextCommit takes precedence and gets the text as it is, a note name included. Without it,
    // the text is parsed by getFloatValue, which reads non-numeric text as 0, and is passed on
    // unclamped.
    if (onTextCommit)
        onTextCommit (text);
    else if (onValueChange)
        onValueChange (text.getFloatValue());
}

bool HzReadoutComponent::isActive (int index) const noexcept
{
    // During a digit drag the highlight follows the dragged step, not an index. Example: dragging
    // the units digit from +9.500 to +10.500 moves it from index 1 to 2, but both have step 1.
    if (draggingDigit)
        return juce::isPositiveAndBelow (index, glyphInfos.size()) && glyphInfos.getReference (index).step == dragStep;
    return index == hoverIndex;
}

//==============================================================================
HzReadoutComponent::Layout HzReadoutComponent::buildLayout()
{
    const auto text = Text::formatShift (readValue());
    const auto sizeChanged = getWidth() != layoutWidth || getHeight() != layoutHeight;
    // ShownText compares by characters, so values that format alike keep the cached glyphs: 1.2344
    // and 1.2341 both show as +1.234.
    if (! sizeChanged && text == layoutText)
        return layout;

    layoutWidth = getWidth();
    layoutHeight = getHeight();
    layoutText = text;

    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto iw = juce::jmax (w - 2.0f * inset, 0.0f);
    const auto ih = juce::jmax (h - 2.0f * inset, 0.0f);

    // Panel shapes depend only on the size, so a change of text alone skips them.
    if (sizeChanged)
        rebuildPanel (w, h, iw, ih);

    // Old glyphs are cleared before the size check, so a glass too small for digits paints no
    // stale ones.
    glyphs.clear();
    glyphInfos.clearQuick();
    layout = {};

    if (iw < minInnerSize || ih < minInnerSize)
    {
        unitGlyphs.clear();
        return layout;
    }

    // Example: with ih = 50 and iw = 200, the unit font is jlimit(9, 22, 14) = 14, and the unit
    // width is min(40, max(14, 29.4)) = 29.4. The digits area spans the whole glass, overlapping
    // the unit column.
    layout.unitFontHeight = juce::jlimit (9.0f, 22.0f, 0.28f * ih);
    const auto uw = juce::jmin (0.2f * iw, juce::jmax (0.07f * iw, 2.1f * layout.unitFontHeight));
    layout.unitArea = { inset + iw - uw, inset, juce::jmax (uw, 0.0f), ih };
    layout.digitsArea = { inset, inset, iw, ih };

    if (sizeChanged)
    {
        // "Hz" never changes, so its glyphs are laid out only on a size change, in a whole-pixel
        // area and cut off at its width.
        const auto area = layout.unitArea.toNearestInt().toFloat();
        unitGlyphs.clear();
        unitGlyphs.addCurtailedLineOfText (juce::Font (layout.unitFontHeight), "Hz", 0.0f, 0.0f, area.getWidth(), false);
        unitGlyphs.justifyGlyphs (0, unitGlyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                  juce::Justification::centredLeft);
    }

    rebuildGlyphs (layout, text, iw, ih);
    return layout;
}

void HzReadoutComponent::rebuildGlyphs (const Layout& area, const Text::ShownText& text, float iw, float ih)
{
    const auto str = text.toString();

    // The font shrinks until the text fits the glass, but stays readable.
    auto fontHeight = juce::jlimit (12.0f, 72.0f, 0.68f * ih);
    {
        juce::GlyphArrangement measure;
        measure.addLineOfText (digitFont (fontHeight), str, 0.0f, 0.0f);
        const auto measured = measure.getBoundingBox (0, -1, true).getWidth();
        const auto allowed = juce::jmax (0.96f * iw, 4.0f);
        // The positive-width test keeps the scale division away from zero.
        if (measured > allowed && measured > 0.0f)
            fontHeight = juce::jmax (fontHeight * allowed / measured, 10.0f);
    }
    // The height is stored even for empty text, so resized always gets a font height for the
    // field.
    layout.digitFontHeight = fontHeight;

    if (str.isEmpty())
        return;

    glyphs.addLineOfText (digitFont (fontHeight), str, 0.0f, 0.0f);
    const auto count = glyphs.getNumGlyphs();

    // Large values centre their digits and let the sign hang to the left, so
    // the digits do not jump sideways when the sign comes and goes.
    const auto first = text.chars[0];
    // Example: +123.456 has three integer digits, so its digits 123.456 are centred with the '+'
    // outside; +12.345 is centred as a whole.
    const auto hangsSign = (first == '+' || first == '-') && Text::integerDigitCount (text) >= 3;
    const auto all = glyphs.getBoundingBox (0, -1, true);
    auto centred = hangsSign && count > 1 ? glyphs.getBoundingBox (1, -1, true) : all;
    // A box with next to no size falls back to the whole text's box.
    if (centred.getWidth() < 0.5f || centred.getHeight() < 0.5f)
        centred = all;

    const auto dx = area.digitsArea.getCentreX() - centred.getCentreX();
    // Vertical centring uses the whole text, so the sign does not shift the digits up or down.
    const auto dy = area.digitsArea.getCentreY() - all.getCentreY();
    if (dx != 0.0f || dy != 0.0f)
        glyphs.moveRangeOfGlyphs (0, -1, dx, dy);

    glyphInfos.ensureStorageAllocated (count);
    // glyphInfos is filled index for index with glyphs, and each glyph index is passed as the
    // character index to stepOfCharacter.
    for (int i = 0; i < count; ++i)
    {
        const auto& glyph = glyphs.getGlyph (i);
        glyphInfos.add ({ glyph.getCharacter(), glyph.getBounds(), Text::stepOfCharacter (text, i) });
    }
}

void HzReadoutComponent::rebuildPanel (float w, float h, float iw, float ih)
{
    bodyShape.clear();
    bodyShape.addRoundedRectangle (0.0f, 0.0f, w, h, 10.0f);
    bodyFill = juce::ColourGradient (bodyTopColour, w / 2.0f, 0.0f, bodyBottomColour, w / 2.0f, h, false);

    glassShape.clear();
    glassShape.addRoundedRectangle (inset, inset, iw, ih, glassCorner);
    // The faint teal tint over the opaque glass gradient is the gradient of
    // the tinted end colours: one fill instead of two.
    glassFill = juce::ColourGradient (glassTopColour.overlaidWith (glassTintColour), inset + iw / 2.0f, inset,
                                      glassBottomColour.overlaidWith (glassTintColour), inset + iw / 2.0f, inset + ih, false);

    // The glare covers the top of the glass: 35% of its height, at most 14 px.
    const auto glareHeight = juce::jmin (0.35f * ih, 14.0f);
    glareShape.clear();
    glareShape.addRoundedRectangle (inset, inset, iw, juce::jmax (glareHeight, 0.0f), glassCorner);
    glareFill = juce::ColourGradient (glareColour, inset, inset, glareColour.withAlpha (0.0f), inset, inset + glareHeight, false);

    // paint rebuilds the rim only when the scale differs from rimScale. Zeroing it makes the next
    // frame rebuild the rim for the new size.
    rimScale = 0.0f;
}

void HzReadoutComponent::rebuildRim (float w, float h, float scale)
{
    // The rim is a whole number of device pixels wide (about 1.2 logical
    // pixels) and lies against the outer edge, so it stays sharp at any scale.
    const auto width = juce::jmax (1.0f, std::round (1.2f * scale)) / scale;
    juce::Path outline;
    // The outline is inset by half the width, so the stroke's outer edge lies on the component's
    // bounds.
    outline.addRoundedRectangle (width / 2.0f, width / 2.0f, juce::jmax (w - width, 0.0f), juce::jmax (h - width, 0.0f), 10.0f);

    rimShape.clear();
    juce::PathStrokeType (width).createStrokedPath (rimShape, outline);
    rimScale = scale;
}

//==============================================================================
void HzReadoutComponent::updateHover (juce::Point<float> position)
{
    buildLayout();

    int hit = -1;
    for (int i = 0; i < glyphInfos.size(); ++i)
    {
        const auto& info = glyphInfos.getReference (i);
        // The sign and the point have step 0 and cannot be hovered.
        if (info.step <= 0.0)
            continue;

        // The hit target is the glyph box grown by 2 px on each side and 4 px above and below; the
        // first glyph that contains the point wins.
        const juce::Rectangle<float> target (info.box.getX() - 2.0f,
                                             info.box.getY() - 4.0f,
                                             juce::jmax (info.box.getWidth() + 4.0f, 0.0f),
                                             juce::jmax (info.box.getHeight() + 8.0f, 0.0f));
        if (target.contains (position))
        {
            hit = i;
            break;
        }
    }

    // An unchanged hover changes neither the cursor nor the frame.
    if (hit == hoverIndex)
        return;

    hoverIndex = hit;
    setMouseCursor (hit >= 0 ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void HzReadoutComponent::mouseMove (const juce::MouseEvent& e)
{
    if (editor.isVisible())
        return;

    lastMousePosition = e.position;
    // Hover is not re-evaluated while a drag is under way, so the dragged digit keeps its
    // highlight.
    if (! isDragging())
        updateHover (e.position);
}

void HzReadoutComponent::mouseExit (const juce::MouseEvent&)
{
    if (editor.isVisible() || isDragging())
        return;

    // With the position forgotten, the arrow keys step the units digit until the mouse returns.
    lastMousePosition.reset();
    if (hoverIndex >= 0)
    {
        hoverIndex = -1;
        setMouseCursor (juce::MouseCursor::NormalCursor);
        repaint();
    }
}

void HzReadoutComponent::mouseDown (const juce::MouseEvent& e)
{
    if (editor.isVisible())
        return;

    buildLayout();
    lastMousePosition = e.position;
    updateHover (e.position);

    dragStartY = e.position.y;
    dragStartValue = readValue();
    lastDragSteps = 0;
    draggingDigit = false;
    draggingFree = false;
    dragIndex = -1;

    // A press on a digit locks that digit's step for the whole drag. A press anywhere else, on the
    // sign, point, unit or empty glass, starts a free drag.
    if (juce::isPositiveAndBelow (hoverIndex, glyphInfos.size()) && glyphInfos.getReference (hoverIndex).step > 0.0)
    {
        draggingDigit = true;
        dragIndex = hoverIndex;
        dragStep = glyphInfos.getReference (hoverIndex).step;
    }
    else
    {
        draggingFree = true;
    }
}

void HzReadoutComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (editor.isVisible() || ! onValueChange)
        return;

    // Screen y grows downward, so the rise is positive for an upward drag.
    const auto rise = dragStartY - e.position.y;
    const auto fine = e.mods.isShiftDown();

    if (draggingDigit)
    {
        // Whole steps counted from the press in either direction, so a
        // press that wobbles by a pixel changes nothing.
        const auto steps = static_cast<int> (std::trunc (rise / (fine ? pixelsPerFineDigitStep : pixelsPerDigitStep)));
        if (steps == lastDragSteps)
            return;

        lastDragSteps = steps;
        // Back at the press point the value is the one the drag started from.
        const auto start = static_cast<double> (dragStartValue);
        // Snapping to the digit's own step also drops the lower digits. Example: from 1.234, two
        // steps of 0.01 give 1.254, which is written as 1.25.
        writeValue (steps == 0 ? start : Text::snapToStep (start + steps * dragStep, dragStep));
        repaint();
    }
    else if (draggingFree)
    {
        // The free drag is measured from the value at the press, not added up event by event.
        const auto hz = static_cast<double> (dragStartValue) + static_cast<double> (rise) / (fine ? finePixelsPerHz : pixelsPerHz);
        writeValue (Text::snapToStep (hz, fine ? fineFreeDragGrid : freeDragGrid));
        repaint();
    }
}

void HzReadoutComponent::mouseUp (const juce::MouseEvent& e)
{
    // Always ends the drag, also after a double-click opened the field.
    const auto wasDragging = isDragging();
    draggingDigit = false;
    draggingFree = false;
    dragIndex = -1;
    lastDragSteps = 0;

    // The digits may have moved under the mouse while it was held.
    if (wasDragging && ! editor.isVisible())
        updateHover (e.position);
}

void HzReadoutComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    if (editor.isVisible())
        return;

    // Clears any drag flags left by the presses of the double-click, so the field opens with no
    // drag under way.
    draggingDigit = false;
    draggingFree = false;
    dragIndex = -1;
    beginTyping();
}

void HzReadoutComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The wheel is ignored while typing or when there is no writer for the value.
    if (editor.isVisible() || ! onValueChange)
        return;

    lastMousePosition = e.position;
    buildLayout();
    updateHover (e.position);
    if (! juce::isPositiveAndBelow (hoverIndex, glyphInfos.size()))
        return;

    const auto step = glyphInfos.getReference (hoverIndex).step;
    // A wheel with only horizontal motion uses -deltaX for its direction.
    const auto delta = wheel.deltaY != 0.0f ? wheel.deltaY : -wheel.deltaX;
    if (step <= 0.0 || delta == 0.0f)
        return;

    // One step per event whatever its size.
    const auto direction = delta > 0.0f ? 1.0 : -1.0;
    // The value moves from the current value, not from a press value, and snaps to the hovered
    // digit's step.
    writeValue (Text::snapToStep (static_cast<double> (readValue()) + direction * step, step));
    repaint();
}

bool HzReadoutComponent::keyPressed (const juce::KeyPress& key)
{
    if (editor.isVisible())
        return false;

    if (key.isKeyCode (juce::KeyPress::returnKey))
    {
        beginTyping();
        return true;
    }

    const auto up = key.isKeyCode (juce::KeyPress::upKey);
    if (up || key.isKeyCode (juce::KeyPress::downKey))
    {
        // Arrow keys are consumed during a drag but do nothing, so they cannot fight the drag's
        // value.
        if (! isDragging())
            stepByKey (up, key.getModifiers().isShiftDown());
        return true;
    }

    return false;
}

void HzReadoutComponent::stepByKey (bool up, bool fine)
{
    buildLayout();
    // The hover is hit-tested again at the last mouse position, because the digits may have moved
    // since the mouse was last there.
    if (lastMousePosition.has_value())
        updateHover (*lastMousePosition);

    auto unit = defaultKeyStep;
    if (juce::isPositiveAndBelow (hoverIndex, glyphInfos.size()) && glyphInfos.getReference (hoverIndex).step > 0.0)
        unit = glyphInfos.getReference (hoverIndex).step;
    if (fine)
        unit = juce::jmax (unit / 10.0, static_cast<double> (tonvek::shiftStepHz));

    writeValue (Text::snapToStep (static_cast<double> (readValue()) + (up ? unit : -unit), unit));
    repaint();
}

//==============================================================================
void HzReadoutComponent::beginTyping()
{
    // The field starts with the shown text, less any leading '+': +12.500 becomes 12.500, fully
    // selected so typing replaces it.
    auto text = Text::formatShift (readValue()).toString();
    if (text.startsWithChar ('+'))
        text = text.substring (1);

    editor.setText (text, juce::dontSendNotification);
    editor.setVisible (true);
    editor.grabKeyboardFocus();
    editor.selectAll();

    // The digits are hidden while typing, so no digit stays hovered.
    hoverIndex = -1;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void HzReadoutComponent::endTyping()
{
    // Hiding the focused field hands the focus back to this component.
    editor.setVisible (false);
    repaint();
}

void HzReadoutComponent::commitEditor()
{
    // The text is read before the field is hidden, and the owner's callback runs with the field
    // already closed.
    const auto text = editor.getText().trim();
    endTyping();
    applyText (text);
}

//==============================================================================
void HzReadoutComponent::resized()
{
    // The field sits inside the panel, 10 px from the sides and 8 px from the top and bottom.
    editor.setBounds (10, 8, juce::jmax (getWidth() - 20, 0), juce::jmax (getHeight() - 16, 0));
    // The field's font follows the fitted digit height. Calling buildLayout here also rebuilds the
    // panel shapes for the new size.
    editor.applyFontToAllText (digitFont (buildLayout().digitFontHeight));
}

void HzReadoutComponent::timerCallback()
{
    // Announcements compare the raw float, so any change is announced, even one that shows the
    // same text.
    const auto value = readValue();
    if (value != announcedValue)
    {
        announcedValue = value;
        if (auto* handler = getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
    }

    // Only a value that shows differently needs a new frame. Typing shows
    // the field's text, and a drag repaints with each change.
    if (! editor.isVisible() && ! isDragging() && Text::formatShift (value) != paintedText)
        repaint();
}

std::unique_ptr<juce::AccessibilityHandler> HzReadoutComponent::createAccessibilityHandler()
{
    return std::make_unique<ReadoutAccessibilityHandler> (*this);
}

//==============================================================================
void HzReadoutComponent::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto iw = juce::jmax (w - 2.0f * inset, 0.0f);
    const auto ih = juce::jmax (h - 2.0f * inset, 0.0f);

    // Also brings the panel shapes up to date with the size.
    buildLayout();
    // Records what this frame shows, for the timer's comparison.
    paintedText = layoutText;

    // The scale is floored at 0.01 so the rim's divisions by it stay finite.
    const auto scale = juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), 0.01f);
    // The rim is rebuilt when the window moves to a display with another scale, or after a resize.
    if (scale != rimScale)
        rebuildRim (w, h, scale);

    {
        // The glass is opaque, so the body is filled only around it (and under
        // its rounded corners, where the two blend): most of a frame's
        // gradient work is saved, the pixels stay the same.
        const juce::Graphics::ScopedSaveState unclipped (g);
        // The two excluded rectangles form a cross that covers the glass except its four corner
        // squares. Example: a 200 × 50 glass with a corner of 6 excludes (6, 12, 200, 38) and (12,
        // 6, 188, 50). A glass too small for the cross gets the body filled everywhere.
        const auto corner = static_cast<int> (glassCorner);
        const auto innerW = static_cast<int> (iw);
        const auto innerH = static_cast<int> (ih);
        if (innerW > 2 * corner && innerH > 2 * corner)
        {
            const auto left = static_cast<int> (inset);
            g.excludeClipRegion (juce::Rectangle<int> (left, left + corner, innerW, innerH - 2 * corner));
            g.excludeClipRegion (juce::Rectangle<int> (left + corner, left, innerW - 2 * corner, innerH));
        }
        g.setGradientFill (bodyFill);
        g.fillPath (bodyShape);
    }
    g.setColour (rimColour);
    // The rim is drawn over the body, before the glass.
    g.fillPath (rimShape);

    g.setGradientFill (glassFill);
    g.fillPath (glassShape);

    g.setGradientFill (glareFill);
    g.fillPath (glareShape);

    // While typing, the panel is drawn and the field draws the text.
    if (editor.isVisible())
        return;

    // The highlight is the glyph box grown by 1 px on each side and 2 px above and below, smaller
    // than the hit target.
    g.setColour (highlightColour);
    for (int i = 0; i < glyphInfos.size(); ++i)
    {
        const auto& info = glyphInfos.getReference (i);
        if (info.step > 0.0 && isActive (i))
            g.fillRoundedRectangle (info.box.getX() - 1.0f,
                                    info.box.getY() - 2.0f,
                                    juce::jmax (info.box.getWidth() + 2.0f, 0.0f),
                                    juce::jmax (info.box.getHeight() + 4.0f, 0.0f),
                                    3.0f);
    }

    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto& glyph = glyphs.getGlyph (i);
        if (glyph.isWhitespace())
            continue;
        g.setColour (isActive (i) ? activeDigitColour : digitColour);
        glyph.draw (g);
    }

    g.setColour (unitColour);
    unitGlyphs.draw (g);

    // The scan lines run over the digits, each on whole device rows.
    if (ih > 0.0f && iw > 0.0f)
    {
        g.setColour (scanLineColour);
        // Example: ih = 50 gives 2.5 px spacing. The rows fall at y = 6, 8.5, 11, …, truncated to
        // 6, 8, 11, and the loop stops at 56.
        const auto spacing = juce::jmax (0.05f * ih, 2.0f);
        for (int k = 0;; ++k)
        {
            const auto y = inset + static_cast<float> (k) * spacing;
            if (y >= inset + ih)
                break;
            g.fillRect (snappedRow (inset, std::trunc (y), iw, scale));
        }
    }
}
