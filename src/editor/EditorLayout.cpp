#include "editor/EditorLayout.h"

#include <algorithm>

namespace tonvek
{
namespace
{
    constexpr int referenceWidth = 520;
    constexpr int referenceHeight = 372;

    using Span = juce::Range<int>;

    /** Shares a span out from both ends: each piece gets the length it asks
        for or what is left, whichever is smaller, so when room runs out the
        pieces taken last shrink first and nothing overlaps. */
    class Sharing
    {
    public:
        explicit Sharing (Span span)
            : rest (span)
        {
        }

        Span fromStart (int length)
        {
            const Span piece (rest.getStart(), rest.getStart() + std::min (length, rest.getLength()));
            rest.setStart (piece.getEnd());
            return piece;
        }

        Span fromEnd (int length)
        {
            const Span piece (rest.getEnd() - std::min (length, rest.getLength()), rest.getEnd());
            rest.setEnd (piece.getStart());
            return piece;
        }

        Span remaining() const noexcept { return rest; }

    private:
        Span rest;
    };

    /** The part of s inside limits; an empty span at the nearer end of limits
        when they do not meet. */
    Span clipTo (Span s, Span limits)
    {
        const auto start = juce::jlimit (limits.getStart(), limits.getEnd(), s.getStart());
        const auto end = juce::jlimit (limits.getStart(), limits.getEnd(), s.getEnd());
        return { start, std::max (start, end) };
    }

    /** A span of the given length (at most the outer one's) centred in outer. */
    Span centred (Span outer, int length)
    {
        const auto start = outer.getStart() + (outer.getLength() - length) / 2;
        return { start, start + length };
    }

    /** v / 2 rounded towards minus infinity, for centring something wider than its anchor. */
    int halfDown (int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

    juce::Rectangle<int> rectOf (Span x, Span y)
    {
        return { x.getStart(), y.getStart(), x.getLength(), y.getLength() };
    }
} // namespace

LayoutScale layoutScaleFor (int scaleWidth, int scaleHeight) noexcept
{
    const juce::int64 w = std::max (0, scaleWidth);
    const juce::int64 h = std::max (0, scaleHeight);

    // w / 520 <= h / 372 without dividing
    if (w * referenceHeight <= h * referenceWidth)
        return { w, referenceWidth };
    return { h, referenceHeight };
}

int scaledLength (int referencePx, LayoutScale scale) noexcept
{
    if (scale.denominator <= 0)
        return std::max (1, referencePx);

    const auto n = (juce::int64) std::max (0, referencePx) * std::max<juce::int64> (0, scale.numerator);
    auto q = n / scale.denominator;
    const auto twiceRest = 2 * (n % scale.denominator);

    if (twiceRest > scale.denominator || (twiceRest == scale.denominator && q % 2 != 0))
        ++q;

    return (int) std::max<juce::int64> (1, q);
}

EditorLayout layoutEditor (const EditorLayoutInput& in)
{
    const int width = std::max (0, in.width);
    const int height = std::max (0, in.height);

    EditorLayout out;
    out.scale = layoutScaleFor (in.preGrowWidth > 0 ? in.preGrowWidth : width,
                                in.preGrowHeight > 0 ? in.preGrowHeight : height);
    const auto R = [scale = out.scale] (int referencePx) { return scaledLength (referencePx, scale); };
    const auto s = (float) out.scale.factor();

    out.brandTitleFontHeight = 13.0f * s;
    out.bpmLabelFontHeight = 11.0f * s;
    out.setKeyLabelFontHeight = 12.0f * s;
    out.freqShiftTitleFontHeight = 13.5f * s;
    out.typeEditorFontHeight = juce::jlimit (11.0f, 36.0f, 15.0f * s);

    const int margin = R (18);
    const Span inner (margin, std::max (margin, width - margin));

    // Between the top and bottom margins; the band at its foot is kept
    // before any row is placed, so the rows share only what is above it.
    const Span area (R (14), std::max (R (14), height - R (14)));
    const int bandHeight = std::min (area.getLength(), R (34));
    const Span band (area.getEnd() - bandHeight, area.getEnd());
    const Span rowsY (area.getStart(), band.getStart());

    Sharing rows (rowsY);
    const auto titleRow = rows.fromStart (R (16));
    rows.fromStart (R (4));
    const auto glassRow = rows.fromStart (R (62));
    rows.fromStart (R (10));
    const auto keyRow = rows.fromStart (R (32));

    const bool centsRowKept = in.centsSettingOn || in.systemKeyCentsVisible || in.setToKeyCentsVisible;
    if (centsRowKept)
        rows.fromStart (R (14));
    rows.fromStart (R (10));

    // The knob area and the title under it share R(168); the title gets
    // what the knob area leaves, so it is the first to go when short.
    Sharing knobBlock (rows.fromStart (R (168)));
    const auto knobRow = knobBlock.fromStart (R (150));
    const auto titleBand = knobBlock.remaining();

    // Title row: the brand across it, the tempo over its right end.
    out.brandTitle = rectOf (inner, titleRow);
    if (in.standalone)
        out.bpmLabel = rectOf (Sharing (inner).fromEnd (R (88)), titleRow);

    out.hzGlass = rectOf (inner, glassRow);

    // Key row: detection and system key from the left, Key - / Key + from
    // the right.
    Sharing across (inner);
    const auto detectX = across.fromStart (R (110));
    across.fromStart (R (6));
    const auto systemKeyX = across.fromStart (R (72));
    across.fromStart (R (4));
    const auto toggleSlot = across.fromStart (R (22));
    const auto keyUpX = across.fromEnd (R (34));
    across.fromEnd (R (6));
    const auto keyDownX = across.fromEnd (R (34));

    out.detectKeyButton = rectOf (detectX, keyRow);
    out.systemKeyBox = rectOf (systemKeyX, keyRow);
    out.keyUpButton = rectOf (keyUpX, keyRow);
    out.keyDownButton = rectOf (keyDownX, keyRow);

    const int toggleSide = std::min (toggleSlot.getLength(), keyRow.getLength());
    const Span toggleX (toggleSlot.getStart(), toggleSlot.getStart() + toggleSide);
    out.automationToggle = rectOf (toggleX, centred (keyRow, toggleSide));

    // Set to Key mirrors the system key about the editor's centre line, so
    // the two pickers sit symmetrically at any width; its caption must stay
    // clear of the toggle, and the freeze button (reserved in both modes so
    // the box does not move with the mode) clear of Key -.
    Sharing between ({ toggleX.getEnd(), keyDownX.getStart() });
    between.fromStart (R (6));
    between.fromEnd (R (6));
    const auto setToKeyGroup = between.remaining();

    const int mirrored = width - systemKeyX.getEnd();
    const int leftmost = setToKeyGroup.getStart() + R (32) + R (2);
    const int rightmost = setToKeyGroup.getEnd() - R (28) - R (2) - R (72);
    // In a window too narrow for both limits the caption keeps its place and
    // the box and freeze button give way.
    const int boxStart = std::max (leftmost, std::min (mirrored, rightmost));

    const auto setToKeyX = clipTo ({ boxStart, boxStart + R (72) }, setToKeyGroup);
    out.setToKeyBox = rectOf (setToKeyX, keyRow);
    out.setKeyLabel = rectOf (clipTo ({ boxStart - R (2) - R (32), boxStart - R (2) }, setToKeyGroup), keyRow);
    if (in.customKnobMode)
    {
        const int freezeStart = boxStart + R (72) + R (2);
        out.freezeButton = rectOf (clipTo ({ freezeStart, freezeStart + R (28) }, setToKeyGroup), keyRow);
    }

    // Under the key row. These take no height of their own, so in a very
    // short window they are cut at the band rather than run into it.
    const auto under = [&rowsY] (int top, int length) { return clipTo ({ top, top + length }, rowsY); };

    const auto centsY = under (keyRow.getEnd() + R (2), R (14));
    if (in.systemKeyCentsVisible)
        out.systemKeyCents = rectOf (systemKeyX, centsY);
    if (in.setToKeyCentsVisible)
        out.setToKeyCents = rectOf (setToKeyX, centsY);

    const int progressTop = keyRow.getEnd() + R (3);
    out.detectionProgressBar = rectOf (detectX, under (progressTop, R (3)));
    out.confidenceStrip = rectOf (detectX, under (progressTop + R (3) + R (2), R (34)));

    // Knob area across the inner width; the knob shrinks with it when short.
    const int knobSide = std::min ({ R (128), knobRow.getLength(), inner.getLength() });
    const auto knobX = centred (inner, knobSide);
    const auto knobY = centred (knobRow, knobSide);
    out.freqKnob = rectOf (knobX, knobY);

    const auto fieldY = centred (knobY, std::min (R (28), knobSide));
    const auto leftFieldX = clipTo ({ knobX.getStart() - R (8) - R (70), knobX.getStart() - R (8) }, inner);
    const auto rightFieldX = clipTo ({ knobX.getEnd() + R (8), knobX.getEnd() + R (8) + R (70) }, inner);

    if (in.customKnobMode)
    {
        out.customMinField = rectOf (leftFieldX, fieldY);
        out.customMaxField = rectOf (rightFieldX, fieldY);

        // A pane squeezed thinner than this is useless to drag, so it goes.
        const auto paneY = centred (knobY, std::min (R (60), knobSide));
        const int freeLeft = leftFieldX.getStart() - inner.getStart();
        const int freeRight = inner.getEnd() - rightFieldX.getEnd();

        if (freeLeft >= R (33))
        {
            const int paneEnd = leftFieldX.getStart() - R (5);
            out.negCurvePane = rectOf ({ paneEnd - std::min (R (72), freeLeft - R (5)), paneEnd }, paneY);
        }
        if (freeRight >= R (33))
        {
            const int paneStart = rightFieldX.getEnd() + R (5);
            out.posCurvePane = rectOf ({ paneStart, paneStart + std::min (R (72), freeRight - R (5)) }, paneY);
        }
    }
    else
    {
        out.splitNegField = rectOf (leftFieldX, fieldY);
        out.splitPosField = rectOf (rightFieldX, fieldY);
    }

    // The title fits its text; a short text still gets a comfortable target.
    const int textWidth = in.freqShiftTitleTextWidth ? std::max (0, in.freqShiftTitleTextWidth (out.freqShiftTitleFontHeight)) : 0;
    int titleWidth = textWidth + 6;
    if (titleWidth < R (72))
        titleWidth = R (86);
    titleWidth = std::min (titleWidth, inner.getLength());
    const int titleStart = juce::jlimit (inner.getStart(), inner.getEnd() - titleWidth,
                                         knobX.getStart() + halfDown (knobX.getLength() - titleWidth));
    out.freqShiftTitle = rectOf ({ titleStart, titleStart + titleWidth }, titleBand);

    if (in.automationPanelVisible)
        out.bottomBand = rectOf (inner, band);

    return out;
}
} // namespace tonvek
