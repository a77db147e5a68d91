/*
 * Checks the pure layout functions for the settings card and its overlay against worked pixel
 * values. fixedCard and scaledCard build a SettingsPanelLayoutInput for the two modes and pass it
 * to layoutSettingsPanel. everyRectangle flattens the returned SettingsPanelGeometry so one size
 * check can cover every rectangle at once. The overlay tests drive layoutSettingsOverlay with
 * window sizes and insets, then check which kind of card it picks, where the card goes and which
 * font scale it settles on. Where heights at a scale are expected, they come from
 * settingsPanelContentHeight itself, so those tests hold the two functions to each other rather
 * than to fixed numbers.
 */
#include "controls/SettingsPanelLayout.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tonvek;

namespace
{
SettingsPanelGeometry fixedCard (bool timeRow)
{
    SettingsPanelLayoutInput input;
    // The height comes from fixedSettingsPanelHeight rather than a constant, so the card is laid
    // out at exactly the size the fixed mode reports; the width is left at the input's default.
    input.height = fixedSettingsPanelHeight (timeRow);
    input.timeRowVisible = timeRow;
    // The measurer ignores the font size and always returns 120, so the bold part of the
    // Processing label gets a predictable width, checked as 120 in the first test.
    input.pitchshiftersTextWidth = [] (float) { return 120; };
    return layoutSettingsPanel (input);
}

SettingsPanelGeometry scaledCard (int width, int height, float fontScale, bool timeRow = false)
{
    SettingsPanelLayoutInput input;
    input.width = width;
    input.height = height;
    // The font scale matters only in scaled mode; the fixed card is laid out without it.
    input.scaled = true;
    input.fontScale = fontScale;
    input.timeRowVisible = timeRow;
    return layoutSettingsPanel (input);
}

std::vector<juce::Rectangle<int>> everyRectangle (const SettingsPanelGeometry& g)
{
    // Single rectangles come first, then the label and control of each of the eleven rows below,
    // so a size check touches every rectangle the geometry holds, the time row's six included.
    std::vector<juce::Rectangle<int>> all { g.title, g.version, g.visibilityGroup, g.detectionGroup, g.midiGroup,
                                            g.processingGroup, g.visibilityHeading, g.detectionHeading, g.midiHeading,
                                            g.processingHeading, g.pitchshiftersName, g.pitchshiftersLatency, g.pitchshiftersToggle,
                                            g.time.hours, g.time.hoursUnit, g.time.minutes, g.time.minutesUnit, g.time.seconds,
                                            g.time.secondsUnit };
    for (const auto* row : { &g.tooltips, &g.detectCents, &g.confidenceKeys, &g.mainFreqSplitter, &g.customCurveWindows,
                             &g.keyFromBass, &g.setToKeyCents, &g.material, &g.band, &g.length, &g.notes })
    {
        all.push_back (row->label);
        all.push_back (row->control);
    }
    return all;
}
} // namespace

TEST (SettingsLayout, FixedCardRowsAndTheLengthRowThatGivesUpItsGap)
{
    struct Case
    {
        bool timeRow;
        int cardHeight;
        int lengthHeight;
        int timeRowHeight;
    };
    // Showing the time row adds 32 pixels to the card (594 to 626). The detection group grows from
    // 176 to 208, the length control gets its full 28 pixels instead of 22, and the 20-pixel time
    // row appears.
    for (const auto& c : { Case { false, 594, 22, 0 }, Case { true, 626, 28, 20 } })
    {
        SCOPED_TRACE (c.timeRow ? "with the time row" : "without the time row");
        EXPECT_EQ (fixedSettingsPanelHeight (c.timeRow), c.cardHeight);

        const auto g = fixedCard (c.timeRow);
        EXPECT_EQ (g.columns, 1);
        EXPECT_EQ (g.material.control.getHeight(), 28);
        EXPECT_EQ (g.band.control.getHeight(), 28);
        EXPECT_EQ (g.length.control.getHeight(), c.lengthHeight);
        EXPECT_EQ (g.time.hours.getHeight(), c.timeRowHeight);

        // Groups from y = 50 with 14-pixel gaps; the last one ends where the footer begins.
        EXPECT_EQ (g.visibilityGroup, juce::Rectangle<int> (14, 50, 292, 176));
        // 50 + 176 + 14 = 240: the detection group starts one gap below the visibility group.
        EXPECT_EQ (g.detectionGroup.getY(), 240);
        EXPECT_EQ (g.detectionGroup.getHeight(), c.timeRow ? 208 : 176);
        EXPECT_EQ (g.midiGroup.getHeight(), 50);
        EXPECT_EQ (g.processingGroup.getHeight(), 48);
        // From the bottom up come a 14-pixel margin, the 22-pixel version line and a 16-pixel gap,
        // so the version line sits at cardHeight - 36, as the next check expects.
        EXPECT_EQ (g.processingGroup.getBottom() + 16 + 22 + 14, c.cardHeight);
        EXPECT_EQ (g.version, juce::Rectangle<int> (14, c.cardHeight - 36, 292, 22));

        // Toggle rows: the 22-pixel box centred in the 36-pixel column on the right.
        EXPECT_EQ (g.tooltips.control, juce::Rectangle<int> (14 + 292 - 36 + 7, 50 + 22 + 2, 22, 22));
        // The label keeps the rest of the group width, 292 - 36 = 256. The box sits at x 277,
        // which is 7 = (36 - 22) / 2 into that column, and at y 74, two pixels under the 22-pixel
        // heading.
        EXPECT_EQ (g.tooltips.label.getWidth(), 292 - 36);
        // Choice rows: a 64-pixel label, 4 pixels, the box.
        EXPECT_EQ (g.material.label.getWidth(), 64);
        // The label and the gap together put the box at x = 82, 68 pixels in from the group's left
        // edge at 14.
        EXPECT_EQ (g.material.control.getX(), 14 + 68);
        // The Processing label splits at the measured width of its bold part.
        EXPECT_EQ (g.pitchshiftersName.getWidth(), 120);
        // The latency note starts exactly where the measured name ends, with no gap between them.
        EXPECT_EQ (g.pitchshiftersLatency.getX(), g.pitchshiftersName.getRight());
    }
}

TEST (SettingsLayout, TimeRowSharesItsWidthAndShrinksWithoutNegativeSizes)
{
    // The fixed card: 224 pixels for 3 × 36 + 3 × 18 + 5 × 3 = 177; the 47
    // spare go to the digits, 16, 16 and 15.
    const auto fixed = fixedCard (true).time;
    // The row starts where the choice boxes start, at 14 + 68, and its 224 pixels end at the
    // group's right edge, 306.
    EXPECT_EQ (fixed.hours.getX(), 14 + 68);
    EXPECT_EQ (fixed.hours.getWidth(), 52);
    EXPECT_EQ (fixed.minutes.getWidth(), 52);
    EXPECT_EQ (fixed.seconds.getWidth(), 51);
    EXPECT_EQ (fixed.hoursUnit.getWidth(), 18);
    // Each unit label is followed by the 3-pixel spacing before the next digit field.
    EXPECT_EQ (fixed.minutes.getX(), fixed.hoursUnit.getRight() + 3);
    EXPECT_EQ (fixed.secondsUnit.getRight(), 14 + 292);

    // Narrower than natural: everything shrinks by one factor, down to the floors.
    // 120 of 177 pixels: digits 24, labels 12, spacing 2 use 118; the 2 left
    // go to hours and minutes.
    const auto narrow = layoutSettingsTimeRow ({ 0, 0, 120, 20 }, 1.0f);
    EXPECT_EQ (narrow.hours.getWidth(), 25);
    EXPECT_EQ (narrow.minutes.getWidth(), 25);
    EXPECT_EQ (narrow.seconds.getWidth(), 24);
    EXPECT_EQ (narrow.hoursUnit.getWidth(), 12);
    // After shrinking, the row may end short of its 120 pixels but never past them.
    EXPECT_LE (narrow.secondsUnit.getRight(), 120);

    // These widths lie below the 120 traced above, down to zero. The row starts at x = 10, so the
    // right-edge check works against an origin that is not zero.
    for (const auto width : { 0, 5, 60, 100 })
    {
        const auto tiny = layoutSettingsTimeRow ({ 10, 0, width, 20 }, 1.0f);
        for (const auto& r : { tiny.hours, tiny.hoursUnit, tiny.minutes, tiny.minutesUnit, tiny.seconds, tiny.secondsUnit })
        {
            EXPECT_GE (r.getWidth(), 0) << width;
            EXPECT_LE (r.getRight(), 10 + width) << width;
        }
    }
}

TEST (SettingsLayout, ScaledCardChoosesColumnsByWidth)
{
    struct Case
    {
        int width;
        float fontScale;
        int columns;
    };
    // At font scale 1 (k = 1.15) three columns need 3 × 230 + 40 = 730 pixels;
    // at 2 (k = 2.3) 3 × 460 + 40 = 1420.
    for (const auto& c : { Case { 730, 1.0f, 3 }, Case { 729, 1.0f, 2 }, Case { 1420, 2.0f, 3 }, Case { 1419, 2.0f, 2 }, Case { 320, 1.0f, 2 } })
    {
        // A height of 2000 leaves ample vertical room, so the column choice here rests on width
        // and font scale. Even 320 pixels gives two columns, so two is the fewest this test sees
        // for a scaled card.
        const auto g = scaledCard (c.width, 2000, c.fontScale);
        EXPECT_EQ (g.columns, c.columns) << c.width << " px at " << c.fontScale;
    }

    const auto two = scaledCard (729, 2000, 1.0f);
    // Two columns: visibility and detection share the first row with a gap between them, and midi
    // and processing sit under them in the same two columns.
    EXPECT_EQ (two.visibilityGroup.getY(), two.detectionGroup.getY());
    EXPECT_LT (two.visibilityGroup.getRight(), two.detectionGroup.getX());
    EXPECT_EQ (two.midiGroup.getX(), two.visibilityGroup.getX());
    EXPECT_EQ (two.processingGroup.getX(), two.detectionGroup.getX());
    EXPECT_EQ (two.midiGroup.getY(), two.processingGroup.getY());

    const auto three = scaledCard (730, 2000, 1.0f);
    // Three columns: midi takes the third column beside the other two, and processing stacks under
    // midi one groupGap down, ending at the right margin.
    EXPECT_EQ (three.midiGroup.getY(), three.visibilityGroup.getY());
    EXPECT_EQ (three.processingGroup.getX(), three.midiGroup.getX());
    EXPECT_EQ (three.processingGroup.getY(), three.midiGroup.getBottom() + three.metrics.groupGap);
    EXPECT_EQ (three.midiGroup.getRight(), 730 - three.metrics.margin);
}

TEST (SettingsLayout, ContentHeightHoldsEveryGroupWhole)
{
    // At its content height a scaled card cuts no group short, in either arrangement.
    for (const auto timeRow : { false, true })
        for (const auto scale : { 1.0f, 1.37f, 2.0f, 3.5f })
            for (const auto width : { 320, 729, 730, 1100, 1600, 2400 })
            {
                // The height is taken from settingsPanelContentHeight and fed back to
                // layoutSettingsPanel. The checks therefore hold both functions to the same
                // metrics across font scales, across widths either side of the 730-pixel
                // three-column threshold, and in both time row states.
                const auto height = settingsPanelContentHeight (scale, width, timeRow);
                const auto g = scaledCard (width, height, scale, timeRow);
                const auto& m = g.metrics;
                SCOPED_TRACE (juce::String (width) + " px at " + juce::String (scale) + (timeRow ? " with time row" : ""));
                EXPECT_EQ (g.visibilityGroup.getHeight(), m.visibilityHeight());
                EXPECT_EQ (g.detectionGroup.getHeight(), m.detectionHeight (timeRow));
                EXPECT_EQ (g.midiGroup.getHeight(), m.midiHeight());
                EXPECT_EQ (g.processingGroup.getHeight(), m.processingHeight());
                // Without the time row the length control loses rowGap, as the fixed card's 22
                // against 28 shows.
                EXPECT_EQ (g.length.control.getHeight(), timeRow ? m.choiceRowHeight : m.choiceRowHeight - m.rowGap);
                // The footer gap above the version line stays clear of the last group.
                EXPECT_LE (g.processingGroup.getBottom(), g.version.getY() - m.footerGap);
            }
}

TEST (SettingsLayout, TooSmallCardsHaveNoNegativeRectangles)
{
    // Sizes run from nothing up to a full-width but short card, in both modes, with a large font
    // scale and the time row shown so that the content is large.
    for (const auto scaled : { false, true })
        for (const auto& size : { juce::Point<int> (0, 0), juce::Point<int> (10, 10), juce::Point<int> (60, 120), juce::Point<int> (320, 200) })
        {
            SettingsPanelLayoutInput input;
            input.width = size.x;
            input.height = size.y;
            input.scaled = scaled;
            input.fontScale = 2.5f;
            input.timeRowVisible = true;
            for (const auto& r : everyRectangle (layoutSettingsPanel (input)))
            {
                EXPECT_GE (r.getWidth(), 0);
                EXPECT_GE (r.getHeight(), 0);
            }
        }
}

TEST (SettingsOverlayLayoutTest, NarrowReferenceGivesTheFixedCard)
{
    SettingsOverlayLayoutInput input;
    input.width = 520;
    input.height = 700;
    input.topInset = 28;
    input.bottomInset = 12;
    input.referenceWidth = 520;
    input.preferredFontScale = 2.0f; // the fixed card ignores it

    auto layout = layoutSettingsOverlay (input);
    EXPECT_EQ (layout.kind, SettingsOverlayLayout::Kind::fixed);
    // Side margins of 10 leave 500 usable pixels. The 320-pixel card is centred in them at x = 10
    // + 90 = 100 and placed at the top inset.
    EXPECT_EQ (layout.bounds, juce::Rectangle<int> (10 + (500 - 320) / 2, 28, 320, 594));

    input.timeRowVisible = true;
    // Only the height follows the time row; the position stays the same.
    EXPECT_EQ (layoutSettingsOverlay (input).bounds.getHeight(), 626);

    // Narrower than the card: the card narrows to the usable width.
    input.width = 300;
    // 300 minus two 10-pixel margins leaves 280, so the card keeps its height and takes all of the
    // usable width.
    EXPECT_EQ (layoutSettingsOverlay (input).bounds, juce::Rectangle<int> (10, 28, 280, 626));

    // Compact: no side margin, stretched to a taller window.
    input = {};
    // Resetting the input clears the insets and the preferred scale set above, so the compact card
    // fills the whole 320 × 700 area.
    input.width = 320;
    input.height = 700;
    input.compact = true;
    input.referenceWidth = 320;
    EXPECT_EQ (layoutSettingsOverlay (input).bounds, juce::Rectangle<int> (0, 0, 320, 700));
}

TEST (SettingsOverlayLayoutTest, GivesUpWithoutRoom)
{
    struct Case
    {
        int width, height;
        bool compact;
        SettingsOverlayLayout::Kind kind;
    };
    for (const auto& c : { Case { 67, 400, false, SettingsOverlayLayout::Kind::none },   // usable width 47
                           Case { 68, 400, false, SettingsOverlayLayout::Kind::fixed },  // 48
                           Case { 400, 87, false, SettingsOverlayLayout::Kind::none },   // usable height 47
                           Case { 400, 88, false, SettingsOverlayLayout::Kind::fixed },  // 48
                           Case { 400, 20, true, SettingsOverlayLayout::Kind::fixed } }) // compact ignores the height
    {
        // The usable size is the width minus 20 for the side margins, and the height minus the 28
        // + 12 insets. 48 in either direction is the least at which a card is laid out.
        SettingsOverlayLayoutInput input;
        input.width = c.width;
        input.height = c.height;
        input.topInset = 28;
        input.bottomInset = 12;
        input.compact = c.compact;
        // The compact case drops the insets, so only its 400-pixel width and 20-pixel height
        // count.
        if (c.compact)
            input.topInset = input.bottomInset = 0;
        EXPECT_EQ (layoutSettingsOverlay (input).kind, c.kind) << c.width << " x " << c.height;
    }
}

TEST (SettingsOverlayLayoutTest, ScaleSearchFindsTheLargestFittingScaleOrScrolls)
{
    // A 1280-pixel card area: overlay 1280 + 2 × 10 side margin + 2 × 49 outer margin.
    SettingsOverlayLayoutInput input;
    input.width = 1398;
    input.topInset = 28;
    input.bottomInset = 12;
    input.referenceWidth = 1280;

    // The content height depends only on the scale here, since the width stays 1280 and the time
    // row stays hidden.
    const auto contentAt = [] (float scale) { return settingsPanelContentHeight (scale, 1280, false); };
    const auto widthScale = 2.0f; // 1280 / 640

    struct Case
    {
        const char* name;
        int areaHeight;
    };
    // The three areas sit well above, just above and below what scale 2 needs, so both the fitting
    // search and the scrolling fallback are reached.
    for (const auto& c : { Case { "room to spare", 4000 }, Case { "a little more than scale 2 needs", contentAt (widthScale) + 60 },
                           Case { "less than scale 2 needs", contentAt (widthScale) - 100 } })
    {
        SCOPED_TRACE (c.name);
        // The overlay adds the 28 + 12 insets on top of the card area.
        input.height = c.areaHeight + 40;
        const auto layout = layoutSettingsOverlay (input);
        ASSERT_EQ (layout.kind, SettingsOverlayLayout::Kind::scaled);
        EXPECT_EQ (layout.bounds.getX(), 10 + 49);
        EXPECT_EQ (layout.bounds.getWidth(), 1280);
        EXPECT_EQ (layout.panelSize.getWidth(), 1280);
        // The panel is laid out at its content height for whatever scale was chosen, even when
        // that is taller than the bounds.
        EXPECT_EQ (layout.panelSize.getHeight(), contentAt (layout.fontScale));

        // One pixel of slack is allowed: content up to areaHeight + 1 counts as fitting. Past
        // that, the width's scale is kept and the card scrolls inside bounds exactly as tall as
        // the area.
        if (contentAt (widthScale) > c.areaHeight + 1)
        {
            EXPECT_FLOAT_EQ (layout.fontScale, widthScale);
            EXPECT_TRUE (layout.scrolls);
            EXPECT_EQ (layout.bounds.getHeight(), c.areaHeight);
            continue;
        }

        // Otherwise the scale lies between the width's scale and the 3.5 cap, and it fits. Unless
        // it is capped, it is also the largest scale that fits, to within 0.01.
        EXPECT_GE (layout.fontScale, widthScale);
        EXPECT_LE (layout.fontScale, 3.5f);
        EXPECT_LE (contentAt (layout.fontScale), c.areaHeight + 1);
        EXPECT_FALSE (layout.scrolls);
        if (layout.fontScale < 3.5f)
        {
            EXPECT_GT (contentAt (layout.fontScale + 0.01f), c.areaHeight + 1) << "a larger scale would have fitted";
        }
    }
}

TEST (SettingsOverlayLayoutTest, PreferredScaleIsKeptWhenItFits)
{
    // A 626-pixel card area, so that the width asks for no more than scale 1.
    SettingsOverlayLayoutInput input;
    input.width = 700;
    input.height = 1200;
    input.topInset = 28;
    input.bottomInset = 12;
    input.referenceWidth = 700;
    input.preferredFontScale = 1.25f;
    // With room to spare, the preferred 1.25 is used rather than the width's own scale.
    EXPECT_FLOAT_EQ (layoutSettingsOverlay (input).fontScale, 1.25f);

    // Too tall at the preferred scale: it comes down to what fits.
    input.height = 500;
    const auto layout = layoutSettingsOverlay (input);
    // Now the height decides: the scale drops below the preference rather than letting the card
    // scroll.
    EXPECT_LT (layout.fontScale, 1.25f);
    EXPECT_FALSE (layout.scrolls);
}
