/*
 * Draws up to three candidate discs and an accept button, and turns mouse, keyboard and
 * screen-reader input into the owner's callbacks. getLayout works out every rectangle from the
 * current size and shownCount. Both paint and mouseDown use it, so what can be hit always matches
 * what is drawn. chooseCandidate is the one path by which a disc choice sets selectedIndex,
 * repaints, calls onCandidateClicked and informs the accessibility layer, while accept only
 * forwards to onAccept. The owner writes candidateCount and selectedIndex directly, and they are
 * clamped wherever they are read, so out-of-range values never index past the arrays.
 */
#include "controls/DetectConfidenceStrip.h"

#include "controls/KeyControlsAccessibility.h"

#include <cmath>

namespace
{
const juce::Colour discFill (0xff12181c);
const juce::Colour ringColour (0xff40e8d0);
const juce::Colour selectedFill (0x3840e8d0);
const juce::Colour selectedName (0xffe8f6fa);
const juce::Colour otherName (0xcce8f6fa);
const juce::Colour acceptTop (0xff58f0dc);
const juce::Colour acceptBottom (0xff2cb8a8);
const juce::Colour acceptRim (0x8ca8fff4);
const juce::Colour checkMark (0xff0a1014);

/** A score usable in a ratio: anything not finite or below zero counts as 0. */
float usableScore (float score) noexcept
{
    // Example: NaN, infinity, -2 and 0 all give 0, while 3.5 stays 3.5, so one bad score cannot
    // distort the ratios of the others.
    return std::isfinite (score) && score > 0.0f ? score : 0.0f;
}
} // namespace

/** The chosen note as value ("E, 1 of 3"), settable by name; press accepts. */
class DetectConfidenceStrip::Accessibility : public juce::AccessibilityHandler
{
public:
    explicit Accessibility (DetectConfidenceStrip& stripToWrap)
        : juce::AccessibilityHandler (stripToWrap,
                                      juce::AccessibilityRole::group,
                                      juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [&stripToWrap] { stripToWrap.accept(); }),
                                      { std::make_unique<ChoiceValue> (stripToWrap) })
    {
    }

private:
    class ChoiceValue : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit ChoiceValue (DetectConfidenceStrip& stripToWrap)
            : strip (stripToWrap)
        {
        }

        // Read-only when nothing is shown or the strip is disabled, so a screen reader cannot
        // choose among no candidates.
        bool isReadOnly() const override { return strip.shownCount() == 0 || ! strip.isEnabled(); }

        juce::String getCurrentValueAsString() const override
        {
            const auto count = strip.shownCount();
            if (count == 0)
                return "No candidates";

            // selectedIndex is clamped here because the owner writes it directly; with three
            // names, the first being E, and selectedIndex 0 this reads "E, 1 of 3".
            const auto index = juce::jlimit (0, count - 1, strip.selectedIndex);
            return strip.candidateNames[static_cast<size_t> (index)] + ", " + juce::String (index + 1) + " of " + juce::String (count);
        }

        void setValueAsString (const juce::String& newValue) override
        {
            // The typed text is trimmed and compared to the shown names without regard to case,
            // and the first match is chosen, so " e " picks a disc named E; text matching no name
            // changes nothing.
            for (int i = 0; i < strip.shownCount(); ++i)
                if (strip.candidateNames[static_cast<size_t> (i)].equalsIgnoreCase (newValue.trim()))
                    return strip.chooseCandidate (i);
        }

    private:
        DetectConfidenceStrip& strip;
    };
};

DetectConfidenceStrip::DetectConfidenceStrip()
{
    setWantsKeyboardFocus (true);
    setTitle ("Confidence keys");
}

int DetectConfidenceStrip::shownCount() const noexcept
{
    // The owner may write any candidateCount; clamping keeps every loop over the arrays within
    // 0-3.
    return juce::jlimit (0, maxCandidates, candidateCount);
}

DetectConfidenceStrip::Layout DetectConfidenceStrip::getLayout() const
{
    const auto width = juce::jmax (0, getWidth());
    const auto height = juce::jmax (0, getHeight());

    Layout layout;
    // The accept button takes a seventh of the width, at most 20 px, and any result under 15
    // becomes 14. Example: width 140 gives 20, width 70 gives 10 and so 14.
    layout.acceptWidth = juce::jmin (width / 7, 20);
    if (layout.acceptWidth < 15)
        layout.acceptWidth = 14;

    // The gap is a fourteenth of the height, set to 2 when below 3: height 28 gives 2, height 42
    // gives 3.
    layout.gap = height / 14;
    if (layout.gap < 3)
        layout.gap = 2;

    const auto available = juce::jmax (width - layout.acceptWidth - layout.gap, 1);
    const auto slots = juce::jmax (shownCount(), 1);
    // Disc size shares what is left between the slots and their gaps, capped at height - 1.
    // Example: width 140, height 28, three candidates: available 118, (118 - 8) / 3 = 36, capped
    // to 27. With no candidates one slot is assumed so there is no division by zero.
    layout.discSize = juce::jmin ((available - (slots + 1) * layout.gap) / slots, height - 1);

    // All three squares are laid out whatever the count; only the first shownCount are painted or
    // hit. In the example above they start at x 2, 31 and 60, with y 0.
    for (int i = 0; i < maxCandidates; ++i)
        layout.discs[static_cast<size_t> (i)] = { layout.gap + i * (layout.discSize + layout.gap),
                                                  (height - layout.discSize) / 2,
                                                  layout.discSize,
                                                  layout.discSize };

    // The button is the strip height less 4, with a floor of 8. At height 28 it is 24 px tall,
    // sits at y 2 and is flush with the right edge.
    const auto buttonHeight = juce::jmax (height, 12) - 4;
    layout.acceptButton = { width - layout.acceptWidth, (height - buttonHeight) / 2, layout.acceptWidth, buttonHeight };
    return layout;
}

void DetectConfidenceStrip::chooseCandidate (int index)
{
    // selectedIndex is set before the callback, so the new choice is already in place while
    // onCandidateClicked runs.
    selectedIndex = index;
    repaint();

    if (onCandidateClicked)
        onCandidateClicked (index);

    // The spoken value follows selectedIndex, so screen readers are told it changed.
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void DetectConfidenceStrip::accept()
{
    if (onAccept)
        onAccept();
}

void DetectConfidenceStrip::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    const auto point = e.position.roundToInt();
    const auto layout = getLayout();

    // Discs are tested before the accept button; a press in a gap does nothing.
    for (int i = 0; i < shownCount(); ++i)
    {
        if (layout.discs[static_cast<size_t> (i)].contains (point))
        {
            chooseCandidate (i);
            return;
        }
    }

    if (layout.acceptButton.contains (point))
        accept();
}

bool DetectConfidenceStrip::keyPressed (const juce::KeyPress& key)
{
    const auto count = shownCount();
    if (! isEnabled() || count == 0)
        return false;

    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        // Moving stops at either end rather than wrapping, and the key is still consumed there.
        // Because the current index is clamped first, any arrow press pulls an out-of-range
        // selectedIndex back into range.
        const auto current = juce::jlimit (0, count - 1, selectedIndex);
        const auto next = juce::jlimit (0, count - 1, current + (code == juce::KeyPress::rightKey ? 1 : -1));
        if (next != selectedIndex)
            chooseCandidate (next);
        return true;
    }

    if (code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey)
    {
        accept();
        return true;
    }

    return false;
}

void DetectConfidenceStrip::focusGained (FocusChangeType cause)
{
    // The ring is shown only for focus changes that showsFocusRing accepts; paint also requires
    // the focus to still be held.
    focusRingVisible = tonvek::keycontrols::showsFocusRing (cause);
    repaint();
}

void DetectConfidenceStrip::focusLost (FocusChangeType)
{
    focusRingVisible = false;
    repaint();
}

void DetectConfidenceStrip::paint (juce::Graphics& g)
{
    const auto count = shownCount();
    // With no candidates nothing is drawn at all, not even the accept button.
    if (count == 0)
        return;

    // The floor of 0.001 keeps the division by topScore away from zero when every score is
    // unusable.
    auto topScore = 0.001f;
    for (int i = 0; i < count; ++i)
        topScore = juce::jmax (topScore, usableScore (candidateScores[static_cast<size_t> (i)]));

    const auto layout = getLayout();
    // A strip too small for positive discs still draws its accept button.
    if (layout.discSize > 0)
        for (int i = 0; i < count; ++i)
            paintDisc (g, layout.discs[static_cast<size_t> (i)], i, topScore);

    paintAcceptButton (g, layout.acceptButton);

    if (focusRingVisible && hasKeyboardFocus (false))
        tonvek::keycontrols::paintFocusRing (g, getLocalBounds().toFloat());
}

void DetectConfidenceStrip::paintDisc (juce::Graphics& g, juce::Rectangle<int> square, int index, float topScore) const
{
    const auto disc = square.toFloat();
    const auto size = disc.getWidth();
    const auto selected = index == selectedIndex;
    // Strength is the disc's score over the best one, never below 0.25, so weak candidates stay
    // visible. Example: scores 8, 4, 1 give 1, 0.5 and 0.25 (raised from 0.125).
    const auto relative = juce::jlimit (0.25f, 1.0f, usableScore (candidateScores[static_cast<size_t> (index)]) / topScore);

    g.setColour (discFill);
    g.fillEllipse (disc);

    // A stronger candidate has a brighter ring; the chosen one is always bright.
    const auto ringAlpha = selected ? 0.95f : 0.3f + 0.5f * relative;
    // For those scores the unselected rings get alpha 0.8, 0.55 and 0.425, converted to a 0-255
    // byte.
    g.setColour (ringColour.withAlpha (static_cast<juce::uint8> (juce::roundToInt (ringAlpha * 255.0f))));
    // Offsetting by half a pixel and shrinking by one keeps the stroke inside the square.
    const auto ringSize = juce::jmax (size - 1.0f, 0.0f);
    g.drawEllipse (disc.getX() + 0.5f, disc.getY() + 0.5f, ringSize, ringSize, selected ? 2.2f : 1.4f);

    // The inner tint is skipped on discs of 4 px or less, where reducing by 2 on each side would
    // leave nothing.
    if (selected && size > 4.0f)
    {
        g.setColour (selectedFill);
        g.fillEllipse (disc.reduced (2.0f));
    }

    g.setColour (selected ? selectedName : otherName);
    // The name is a third of the disc's size but never under 10, and drawFittedText fits it onto
    // one line.
    g.setFont (juce::Font (juce::jmax (0.34f * size, 10.0f), juce::Font::bold));
    g.drawFittedText (candidateNames[static_cast<size_t> (index)], square, juce::Justification::centred, 1);
}

void DetectConfidenceStrip::paintAcceptButton (juce::Graphics& g, juce::Rectangle<int> area) const
{
    const auto button = area.toFloat();
    const auto d = button.getWidth();
    const auto b = button.getHeight();

    g.setGradientFill (juce::ColourGradient (acceptTop, 0.0f, button.getY(), acceptBottom, 0.0f, button.getBottom(), false));
    // Corners round by 35% of the width up to 5 px: a 20 px wide button gets 5, a 10 px one 3.5.
    const auto corner = juce::jmin (0.35f * d, 5.0f);
    g.fillRoundedRectangle (button, corner);

    g.setColour (acceptRim);
    g.drawRoundedRectangle (button.reduced (0.5f), corner, 1.0f);

    // The tick sits in a box 56% wide and 64% tall, inset 22% and 18%. Its three points are
    // fractions of that box, so it scales with the button.
    const auto x0 = button.getX() + 0.22f * d;
    const auto y0 = button.getY() + 0.18f * b;
    const auto iw = juce::jmax (0.56f * d, 0.0f);
    const auto ih = juce::jmax (0.64f * b, 0.0f);

    juce::Path tick;
    tick.startNewSubPath (x0, y0 + 0.52f * ih);
    tick.lineTo (x0 + 0.38f * iw, y0 + 0.92f * ih);
    tick.lineTo (x0 + iw, y0 + 0.12f * ih);

    g.setColour (checkMark);
    // Stroke width is 22% of the button width but at least 2.2, which gives 4.4 for a 20 px
    // button.
    g.strokePath (tick, juce::PathStrokeType (juce::jmax (0.22f * d, 2.2f), juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

std::unique_ptr<juce::AccessibilityHandler> DetectConfidenceStrip::createAccessibilityHandler()
{
    return std::make_unique<Accessibility> (*this);
}
