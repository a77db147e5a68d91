/*
 * Draws the editor's own hover tips over its children, replacing the window-based tooltip display.
 * A mouse listener on the editor and all its children forwards moves, presses, drags and releases
 * to EditorHelpTips. Each move finds the deepest visible component under the mouse and walks up to
 * the first tooltip client with text, and a change of text restarts the delay clock. timerStep
 * shows that text once showDelayMs has passed, placing a box sized from a keyword-coloured layout,
 * and paintOverChildren draws the box. A press or a drag suppresses tips until the release, and
 * disabling the tips or leaving the editor clears them.
 */
#include "editor/EditorHelpTips.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// A word that a tip colours when it stands alone, paired with its ARGB colour.
struct Keyword
{
    const char* word;
    juce::uint32 colour;
};

// The automation buttons' own colours, so a tip names a button in its colour.
constexpr Keyword keywords[] = {
    { "Read", 0xff40f080 },
    { "Write", 0xffff5050 },
    { "Clear", 0xffc0c8d0 },
    { "Power", 0xff40e8d0 },
};

const juce::Colour tipBackground = juce::Colours::black;
const juce::Colour tipOutline { 0xff555555 };

// Indexes outside the text count as non-letters, so the start and end of the text act as word
// boundaries.
bool isLetterAt (const juce::String& text, int index)
{
    return index >= 0 && index < text.length() && juce::CharacterFunctions::isLetter (text[index]);
}

/** The keyword standing as a whole word at index, or nullptr. */
const Keyword* keywordAt (const juce::String& text, int index)
{
    // A match must not follow a letter, so "Overwrite" does not colour "write"; the check after
    // the word rejects "Reader".
    if (isLetterAt (text, index - 1))
        return nullptr;

    for (const auto& keyword : keywords)
    {
        const auto length = static_cast<int> (std::strlen (keyword.word));
        if (text.substring (index, index + length) == keyword.word && ! isLetterAt (text, index + length))
            return &keyword;
    }
    return nullptr;
}
} // namespace

juce::TextLayout layoutTooltipText (juce::LookAndFeel& lookAndFeel, const juce::String& text, juce::Colour colour,
                                    float maxWidth, float fontHeight)
{
    // The look-and-feel's typeface is used when it has one; otherwise the default font at the
    // requested height.
    juce::Font font (fontHeight);
    if (auto typeface = lookAndFeel.getTypefaceForFont (font))
        font = juce::Font (typeface).withHeight (fontHeight);

    juce::AttributedString attributed;
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.setJustification (juce::Justification::centred);

    // plainStart marks where the current uncoloured run began. For "Press Read now", "Press " is
    // appended plain, "Read" in its colour, then " now" plain by the tail append.
    int plainStart = 0;
    for (int i = 0; i < text.length();)
    {
        if (const auto* keyword = keywordAt (text, i))
        {
            const auto length = static_cast<int> (std::strlen (keyword->word));
            if (i > plainStart)
                attributed.append (text.substring (plainStart, i), font, colour);
            attributed.append (text.substring (i, i + length), font, juce::Colour (keyword->colour));
            i += length;
            plainStart = i;
        }
        else
        {
            ++i;
        }
    }
    if (plainStart < text.length())
        attributed.append (text.substring (plainStart), font, colour);

    juce::TextLayout layout;
    // The width is kept at least 1, so a zero or negative width still produces a layout.
    layout.createLayout (attributed, std::max (maxWidth, 1.0f));
    return layout;
}

EditorTooltipWindow::EditorTooltipWindow (juce::Component* parent)
    : juce::TooltipWindow (parent)
{
}

//==============================================================================
ChildTooltipMouseForwarder::ChildTooltipMouseForwarder (tonvek::EditorHelpTips& helpTips)
    : tips (helpTips)
{
}

// Each forwarded event goes to the shared EditorHelpTips; the exit handler checks whether the
// mouse has left the whole editor.
void ChildTooltipMouseForwarder::mouseMove (const juce::MouseEvent& e)
{
    tips.forwardedMouseMove (e);
}

void ChildTooltipMouseForwarder::mouseDown (const juce::MouseEvent& e)
{
    tips.forwardedMouseDown (e);
}

void ChildTooltipMouseForwarder::mouseDrag (const juce::MouseEvent& e)
{
    tips.forwardedMouseDrag (e);
}

void ChildTooltipMouseForwarder::mouseUp (const juce::MouseEvent& e)
{
    tips.forwardedMouseUp (e);
}

void ChildTooltipMouseForwarder::mouseExit (const juce::MouseEvent&)
{
    tips.handleEditorMouseExit();
}

//==============================================================================
namespace tonvek
{
juce::Rectangle<int> placeTipBox (juce::Rectangle<int> anchor, juce::Point<int> mouse, juce::Point<int> boxSize,
                                  int faceWidth, int faceHeight)
{
    // `edge` is the margin kept from the face's sides; `gap` is the space between the box and its
    // anchor.
    constexpr int edge = 4;
    constexpr int gap = 6;
    // With no anchor, a 1x1 rectangle at the mouse is used, so the box sits just beside the
    // pointer.
    if (anchor.isEmpty())
        anchor = { mouse.x, mouse.y, 1, 1 };

    const auto width = std::max (boxSize.x, 0);
    const auto height = std::max (boxSize.y, 0);
    // The box is centred on the anchor and then clamped. Example: centre 500, width 100, face 520
    // gives min(450, 416) = 416, which stays above 4.
    const auto x = std::max (edge, std::min (anchor.getCentreX() - width / 2, faceWidth - edge - width));
    const auto keepInside = [&] (int y) { return std::max (edge, std::min (y, faceHeight - edge - height)); };

    const auto below = anchor.getBottom() + gap;
    const auto above = anchor.getY() - gap - height;
    // The box goes below the anchor when it fits there, and above it otherwise.
    const auto fitsBelow = below + height <= faceHeight - edge;

    const juce::Rectangle<int> first (x, keepInside (fitsBelow ? below : above), width, height);
    // keepInside can push the box back over its anchor; then the other side is tried, and if that
    // overlaps too the first place is kept.
    if (! first.intersects (anchor))
        return first;

    const juce::Rectangle<int> other (x, keepInside (fitsBelow ? above : below), width, height);
    return other.intersects (anchor) ? first : other;
}

EditorHelpTips::TipScale EditorHelpTips::tipScaleFor (int faceWidth, int faceHeight) noexcept
{
    // s is the smaller of the height and width ratios to 372x520, at least 0.75. At 520x372, s = 1
    // and the font is 13. At 1.2x size the font is 15.6. Past 1.5x it stays at 19.5. The factor t
    // never drops below 1, so small faces keep the base size.
    const auto s = std::max (0.75f, std::min (static_cast<float> (faceHeight) / 372.0f, static_cast<float> (faceWidth) / 520.0f));
    TipScale scale;
    scale.t = std::max (s, 1.0f);
    scale.fontHeight = s <= 1.5f ? 13.0f * scale.t : 19.5f;
    scale.insetX = juce::roundToInt (8.0f * scale.t);
    scale.insetY = juce::roundToInt (7.0f * scale.t);
    return scale;
}

EditorHelpTips::EditorHelpTips (juce::Component& editorComponent, Clock millisecondClock)
    : editor (editorComponent)
    , clock (std::move (millisecondClock))
    , tooltipWindow (&editorComponent)
{
    // With no clock given, the live millisecond counter is used.
    if (! clock)
        clock = [] { return juce::Time::getMillisecondCounter(); };
}

EditorHelpTips::~EditorHelpTips()
{
    // Detaching here removes the forwarder from the editor before the forwarder itself is
    // destroyed.
    detach();
}

void EditorHelpTips::attach()
{
    // The `attached` flag makes attach idempotent; the true argument makes the editor's children
    // deliver their events to the forwarder as well.
    if (! attached)
        editor.addMouseListener (&forwarder, true);
    attached = true;
}

void EditorHelpTips::detach()
{
    if (attached)
        editor.removeMouseListener (&forwarder);
    attached = false;
}

void EditorHelpTips::setClock (Clock newClock)
{
    // An empty clock falls back to the live counter, so clock() is always callable.
    clock = newClock ? std::move (newClock) : Clock { [] { return juce::Time::getMillisecondCounter(); } };
}

void EditorHelpTips::setEnabled (bool shouldBeEnabled)
{
    enabled = shouldBeEnabled;
    if (! enabled)
        hideAndClear();
}

bool EditorHelpTips::buttonDown() const
{
    // A supplied button check replaces the live modifier state, for example to drive the tips
    // without a mouse.
    return isMouseButtonDown ? isMouseButtonDown() : juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
}

juce::Point<int> EditorHelpTips::faceSize() const
{
    // The supplied face size is used only when both sides are positive; otherwise the editor's own
    // size is used.
    if (getFaceSize)
    {
        const auto size = getFaceSize();
        if (size.x > 0 && size.y > 0)
            return size;
    }
    return { editor.getWidth(), editor.getHeight() };
}

void EditorHelpTips::clearTexts()
{
    // A repaint is asked for only when a tip was showing or pending, so repeated clears cost
    // nothing.
    const auto hadSomething = hoverText.isNotEmpty() || shownText.isNotEmpty() || ! tipBox.isEmpty();
    hoverText.clear();
    shownText.clear();
    anchor = {};
    tipBox = {};
    if (hadSomething)
        editor.repaint();
}

void EditorHelpTips::hideAndClear()
{
    tooltipWindow.hideTip();
    clearTexts();
}

juce::Component* EditorHelpTips::findDeepestComponentAtForTooltip (juce::Point<int> position) const
{
    auto* current = &editor;
    auto local = position;
    for (;;)
    {
        juce::Component* next = nullptr;
        // Children are scanned from last to first, so the one painted on top wins; only visibility
        // and bounds are tested.
        for (int i = current->getNumChildComponents(); --i >= 0;)
        {
            auto* child = current->getChildComponent (i);
            if (child->isVisible() && child->getBounds().contains (local))
            {
                next = child;
                break;
            }
        }
        if (next == nullptr)
            return current;

        // The point is moved into the chosen child's coordinates before searching deeper.
        local = next->getLocalPoint (current, local);
        current = next;
    }
}

void EditorHelpTips::handleHoverTooltipMouseAt (juce::Point<int> position)
{
    lastMouse = position;
    if (! enabled)
    {
        hideAndClear();
        return;
    }

    // With a button down or the tips suppressed, the pending and shown texts go, but lastMouse
    // still tracks the pointer.
    if (buttonDown() || suppressed)
    {
        clearTexts();
        return;
    }

    juce::String text;
    juce::Rectangle<int> owner;
    // The walk stops below the editor, so the editor's own tooltip is never shown.
    for (auto* c = findDeepestComponentAtForTooltip (position); c != nullptr && c != &editor; c = c->getParentComponent())
    {
        if (auto* client = dynamic_cast<juce::TooltipClient*> (c))
        {
            text = client->getTooltip();
            if (text.isNotEmpty())
            {
                // The owner's bounds are converted into editor coordinates and grown by 1 px, so
                // the box is kept clear of its outline too.
                owner = editor.getLocalArea (c->getParentComponent(), c->getBounds()).expanded (1);
                break;
            }
        }
    }

    // The anchor follows every move, even when the text stays the same.
    anchor = owner;
    if (text != hoverText)
    {
        // Another control: its delay starts now and the current tip goes.
        hoverText = text;
        hoverTime = clock();
        shownText.clear();
        tipBox = {};
        editor.repaint();
    }
}

void EditorHelpTips::handleEditorMouseExit()
{
    // isMouseOver(true) counts children too, so moving onto a child does not hide the tip.
    if (! editor.isMouseOver (true))
        hideAndClear();
}

void EditorHelpTips::timerStep()
{
    // In any blocking state the shown tip is dropped but hoverText is kept, so the tip can return
    // once the block ends.
    if (! enabled || suppressed || buttonDown() || hoverText.isEmpty())
    {
        shownText.clear();
        if (! tipBox.isEmpty())
        {
            tipBox = {};
            editor.repaint();
        }
        return;
    }

    // The tip waits until showDelayMs has passed since hoverTime.
    if (clock() - hoverTime < showDelayMs)
        return;

    shownText = hoverText;
    const auto size = faceSize();
    const auto scale = tipScaleFor (size.x, size.y);
    // The layout width is the face width clamped to 64..424, minus 24: a 1000 px face gives 400, a
    // 50 px face gives 40.
    const auto maxWidth = static_cast<float> (std::min (std::max (size.x, 64), 424) - 24);
    const auto layout = layoutTooltipText (editor.getLookAndFeel(), shownText, juce::Colours::white, maxWidth, scale.fontHeight);

    // The box width is capped at the face width minus 8, matching placeTipBox's 4 px margins on
    // both sides.
    const auto boxWidth = std::min (static_cast<int> (std::ceil (layout.getWidth())) + 2 * scale.insetX, size.x - 8);
    const auto boxHeight = static_cast<int> (std::ceil (layout.getHeight())) + 2 * scale.insetY;
    const auto box = placeTipBox (anchor, lastMouse, { boxWidth, boxHeight }, size.x, size.y);
    // A repaint is asked for only when the box's place or size changes.
    if (box != tipBox)
    {
        tipBox = box;
        editor.repaint();
    }
}

void EditorHelpTips::paintOverChildren (juce::Graphics& g)
{
    if (tipBox.isEmpty() || shownText.isEmpty() || ! enabled)
        return;

    const auto size = faceSize();
    const auto scale = tipScaleFor (size.x, size.y);

    g.setColour (tipBackground);
    g.fillRect (tipBox);
    g.setColour (tipOutline);
    g.drawRect (tipBox, 1);

    // The text is laid out again from the box's own inner width, clamped to 40..400, so the drawn
    // wrapping stays within the box.
    const auto maxWidth = static_cast<float> (juce::jlimit (40, 400, tipBox.getWidth() - 2 * scale.insetX));
    const auto layout = layoutTooltipText (editor.getLookAndFeel(), shownText, juce::Colours::white, maxWidth, scale.fontHeight);
    layout.draw (g, tipBox.reduced (scale.insetX, scale.insetY).toFloat());
}

void EditorHelpTips::forwardedMouseMove (const juce::MouseEvent& e)
{
    // The editor's own moves reach it through its mouseMove.
    if (e.eventComponent == &editor)
        return;
    handleHoverTooltipMouseAt (e.getEventRelativeTo (&editor).getPosition());
}

void EditorHelpTips::forwardedMouseDown (const juce::MouseEvent& e)
{
    // Any press hides the tip at once.
    hideAndClear();
    editor.repaint();

    // A combo box's menu takes the release, so its press must not leave the tips blocked.
    auto* pressed = e.eventComponent;
    const auto onComboBox = pressed != nullptr
                            && (dynamic_cast<juce::ComboBox*> (pressed) != nullptr
                                || pressed->findParentComponentOfClass<juce::ComboBox>() != nullptr);
    // A press suppresses tips until the mouse-up, except on a combo box, whose menu takes the
    // release.
    suppressed = ! onComboBox;
}

void EditorHelpTips::forwardedMouseDrag (const juce::MouseEvent& e)
{
    // Drags on the editor itself are ignored; drags on children suppress the tips and hide them.
    if (e.eventComponent == &editor)
        return;
    suppressed = true;
    hideAndClear();
}

void EditorHelpTips::forwardedMouseUp (const juce::MouseEvent& e)
{
    suppressed = false;
    // The release clears suppression and restarts the delay, so a tip reappears only after a fresh
    // wait at the release point.
    hoverTime = clock();
    handleHoverTooltipMouseAt (e.getEventRelativeTo (&editor).getPosition());
}
} // namespace tonvek
