/*
 * Computes the settings card's geometry as plain rectangles from a size set. SettingsMetrics
 * scales every base length by k, and the height helpers add up each group's heading, gaps and
 * rows. layoutSettingsPanel splits the card into one, two or three columns of groups, then
 * GroupStack and RowStack hand out each group's rows from the top. layoutSettingsOverlay chooses
 * between the fixed 320-pixel card and a scaled one; for the scaled one it searches for the font
 * scale whose settingsPanelContentHeight fits the area. Rectangles are clipped instead of
 * overflowing, so a cramped card gets shortened or empty rows rather than overlapping ones.
 */
#include "controls/SettingsPanelLayout.h"

#include <algorithm>
#include <cmath>

namespace tonvek
{
namespace
{
    // Rounds base × k to the nearest pixel but keeps at least 1, so a tiny k never makes a gap or
    // box vanish; 14 at k 1.15 gives 16.1, so 16.
    int scaledSize (int base, float k) noexcept
    {
        return std::max (1, juce::roundToInt (static_cast<float> (base) * k));
    }

    /** Hands out the rows of a group from the top, each at its nominal height
        but never more than what is left of the group. */
    class RowStack
    {
    public:
        explicit RowStack (juce::Rectangle<int> groupArea)
            : area (groupArea)
            , y (groupArea.getY())
        {
        }

        // Each call starts where the previous one ended. Once the group is used up, every further
        // row has height 0 at its bottom: with 10 pixels left, a nominal 26 gives a 10-pixel row,
        // then 0.
        juce::Rectangle<int> take (int nominalHeight)
        {
            const auto height = std::clamp (area.getBottom() - y, 0, std::max (nominalHeight, 0));
            const juce::Rectangle<int> row (area.getX(), y, area.getWidth(), height);
            y += height;
            return row;
        }

    private:
        juce::Rectangle<int> area;
        int y;
    };

    // The control column is cut from the right. The toggle box is the smallest of its nominal
    // size, the column's width and the row's height, centred in that column; the label keeps
    // everything to its left.
    SettingsRowBounds toggleRow (juce::Rectangle<int> row, const SettingsMetrics& m)
    {
        const auto column = row.removeFromRight (std::min (m.toggleColumnWidth, row.getWidth()));
        const auto box = std::min ({ m.toggleBoxSize, column.getWidth(), column.getHeight() });
        return { row, juce::Rectangle<int> (box, box).withCentre (column.getCentre()) };
    }

    SettingsRowBounds choiceRow (juce::Rectangle<int> row, const SettingsMetrics& m)
    {
        // The label takes the fixed left column, then a 4-pixel gap, and the box gets the rest;
        // both cuts are capped by the row's width, so a narrow row never yields negative sizes.
        const auto label = row.removeFromLeft (std::min (m.labelColumnWidth, row.getWidth()));
        row.removeFromLeft (std::min (4, row.getWidth()));
        return { label, row };
    }

    /** A group's heading, then its rows, each after the first one row gap
        below the previous. */
    struct GroupStack
    {
        // The heading and the gap under it are taken at construction, so they always come before
        // any row.
        GroupStack (juce::Rectangle<int> groupArea, const SettingsMetrics& metrics, juce::Rectangle<int>& heading)
            : stack (groupArea)
            , m (metrics)
        {
            heading = stack.take (m.headingHeight);
            stack.take (m.headingGap);
        }

        juce::Rectangle<int> nextRow (int height)
        {
            // The first row follows the heading gap directly; only later rows pay a row gap.
            if (! first)
                stack.take (m.rowGap);
            first = false;
            return stack.take (height);
        }

        SettingsRowBounds nextToggle() { return toggleRow (nextRow (m.toggleRowHeight), m); }
        SettingsRowBounds nextChoice() { return choiceRow (nextRow (m.choiceRowHeight), m); }

        RowStack stack;
        const SettingsMetrics& m;
        bool first = true;
    };

    void layoutVisibility (SettingsPanelGeometry& g, juce::Rectangle<int> area)
    {
        GroupStack group (area, g.metrics, g.visibilityHeading);
        g.tooltips = group.nextToggle();
        g.detectCents = group.nextToggle();
        g.confidenceKeys = group.nextToggle();
        g.mainFreqSplitter = group.nextToggle();
        g.customCurveWindows = group.nextToggle();
    }

    void layoutDetection (SettingsPanelGeometry& g, juce::Rectangle<int> area, bool timeRowVisible)
    {
        GroupStack group (area, g.metrics, g.detectionHeading);
        g.keyFromBass = group.nextToggle();
        g.setToKeyCents = group.nextToggle();
        g.material = group.nextChoice();
        g.band = group.nextChoice();
        g.length = group.nextChoice();

        if (timeRowVisible)
        {
            // The time row uses the toggle row height, which is what detectionHeight adds for it.
            // It is indented by the label column plus the 4-pixel gap, so its digits line up under
            // the choice boxes.
            auto row = group.nextRow (g.metrics.toggleRowHeight);
            row.removeFromLeft (std::min (g.metrics.labelColumnWidth + 4, row.getWidth()));
            g.time = layoutSettingsTimeRow (row, g.metrics.k);
        }
    }

    void layoutMidi (SettingsPanelGeometry& g, juce::Rectangle<int> area)
    {
        GroupStack group (area, g.metrics, g.midiHeading);
        g.notes = group.nextChoice();
    }

    void layoutProcessing (SettingsPanelGeometry& g, juce::Rectangle<int> area, int nameWidth)
    {
        GroupStack group (area, g.metrics, g.processingHeading);
        auto row = group.nextToggle();
        g.pitchshiftersToggle = row.control;
        // The bold name gets the measured text width, capped by the label's width. The latency
        // note takes what is left, which is the whole label when nameWidth is 0.
        g.pitchshiftersName = row.label.removeFromLeft (std::clamp (nameWidth, 0, row.label.getWidth()));
        g.pitchshiftersLatency = row.label;
    }
    /** The free margin beside the scaled card: wider for a wider reference. */
    int outerMarginFor (int referenceWidth) noexcept
    {
        // A reference 960 wide gives a ratio of 1.5 and a margin of 36.75, so 37; below 640 the
        // ratio stays at 1, and above 1280 it stays at 2.
        const auto widthRatio = std::clamp (static_cast<double> (referenceWidth) / 640.0, 1.0, 2.0);
        return std::max (juce::roundToInt (widthRatio * 24.5), 18);
    }
} // namespace

SettingsMetrics SettingsMetrics::atSizeScale (float k) noexcept
{
    SettingsMetrics m;
    m.k = k;
    m.margin = scaledSize (14, k);
    m.titleHeight = scaledSize (22, k);
    m.headingHeight = scaledSize (18, k);
    m.toggleRowHeight = scaledSize (26, k);
    m.choiceRowHeight = scaledSize (28, k);
    m.headingGap = scaledSize (4, k);
    m.rowGap = scaledSize (6, k);
    m.groupGap = scaledSize (14, k);
    m.footerGap = scaledSize (16, k);
    m.toggleBoxSize = scaledSize (22, k);
    m.labelColumnWidth = scaledSize (64, k);
    m.toggleColumnWidth = scaledSize (36, k);
    m.titleFont = 15.0f * k;
    m.headingFont = 12.0f * k;
    m.rowFont = 13.0f * k;
    m.smallFont = 11.0f * k;
    return m;
}

SettingsMetrics SettingsMetrics::forFontScale (float fontScale) noexcept
{
    // Font scales below 1 count as 1, so k is never below 1.15; fontScale 2 gives k 2.3 and a
    // margin of 32.
    return atSizeScale (1.15f * std::max (fontScale, 1.0f));
}

int SettingsMetrics::visibilityHeight() const noexcept
{
    // Five toggle rows with the four gaps between them; at k 1 that is 18 + 4 + 130 + 24 = 176.
    return headingHeight + headingGap + 5 * toggleRowHeight + 4 * rowGap;
}

int SettingsMetrics::detectionHeight (bool timeRowVisible) const noexcept
{
    // One row gap fewer than the five rows need: the Length row gives it up
    // while the time row is hidden, the time row while it is shown.
    const auto rows = headingHeight + headingGap + 3 * choiceRowHeight + 2 * toggleRowHeight + 3 * rowGap;
    // The time row adds one row gap and one toggle row, 32 pixels at k 1.
    return timeRowVisible ? rows + rowGap + toggleRowHeight : rows;
}

int SettingsMetrics::midiHeight() const noexcept
{
    return headingHeight + headingGap + choiceRowHeight;
}

int SettingsMetrics::processingHeight() const noexcept
{
    return headingHeight + headingGap + toggleRowHeight;
}

int fixedSettingsPanelHeight (bool timeRowVisible) noexcept
{
    // At k 1 the groups start at 50 and end 176 + 14 + 176 + 14 + 50 + 14 + 48 later, at 542. That
    // is 594 less the footer gap, the version line and the margin; the time row adds 32 more.
    return timeRowVisible ? 626 : 594;
}

bool settingsPanelUsesTwoColumns (int panelWidth, const SettingsMetrics& metrics) noexcept
{
    // At fontScale 1 (k 1.15) the threshold is 3 × 230 + 40 = 730 pixels.
    return panelWidth < 3 * scaledSize (200, metrics.k) + 40;
}

int settingsPanelContentHeight (float fontScale, int panelWidth, bool timeRowVisible) noexcept
{
    const auto m = SettingsMetrics::forFontScale (fontScale);
    const auto v = m.visibilityHeight();
    const auto d = m.detectionHeight (timeRowVisible);
    const auto frame = 2 * m.titleHeight + m.footerGap;

    if (settingsPanelUsesTwoColumns (panelWidth, m))
    {
        // The second band holds the MIDI and Processing groups side by side, so only the taller of
        // the two counts.
        const auto secondBand = m.headingHeight + m.headingGap + std::max (m.choiceRowHeight, m.toggleRowHeight);
        return frame + 5 * m.margin + secondBand + std::max (v, d);
    }

    // With three columns, the third column stacks MIDI over Processing with a gap between them,
    // and the tallest column sets the height.
    return frame + 4 * m.margin + std::max ({ m.midiHeight() + m.margin + m.processingHeight(), v, d });
}

SettingsTimeRowBounds layoutSettingsTimeRow (juce::Rectangle<int> row, float k)
{
    auto digit = scaledSize (36, k);
    auto unit = std::max (scaledSize (18, k), 14);
    auto spacing = std::max (scaledSize (3, k), 2);

    const auto available = std::max (row.getWidth(), 0);
    // The full width at k 1 is 3 × 36 + 3 × 18 + 5 × 3 = 177 pixels.
    const auto natural = 3 * digit + 3 * unit + 5 * spacing;
    if (available < natural)
    {
        // A narrower row shrinks all three sizes by the same factor, rounding down, but not below
        // 22, 12 and 1. At 150 pixels the factor is about 0.847, which gives 30, 15 and 2, or 145
        // in all.
        const auto factor = static_cast<double> (available) / static_cast<double> (natural);
        const auto shrink = [factor] (int size, int lowest) {
            return std::max (lowest, static_cast<int> (std::floor (size * factor)));
        };
        digit = shrink (digit, 22);
        unit = shrink (unit, 12);
        spacing = shrink (spacing, 1);
    }

    // Leftover width goes to the digits, with the first ones taking the remainder; in the example
    // above, 5 extra pixels make the digits 32, 32 and 31 wide.
    const auto extra = std::max (0, available - (3 * digit + 3 * unit + 5 * spacing));
    const auto share = extra / 3;
    const auto remainder = extra % 3;
    const int digitWidths[] = { digit + share + (remainder >= 1 ? 1 : 0),
                                digit + share + (remainder >= 2 ? 1 : 0),
                                digit + share };

    juce::Rectangle<int> parts[6];
    auto x = row.getX();
    for (int i = 0; i < 3; ++i)
    {
        // Intersecting with the row clips any part that the minimum sizes push past the row's
        // right edge, possibly to nothing.
        parts[2 * i] = juce::Rectangle<int> (x, row.getY(), digitWidths[i], row.getHeight()).getIntersection (row);
        x += digitWidths[i] + spacing;
        parts[2 * i + 1] = juce::Rectangle<int> (x, row.getY(), unit, row.getHeight()).getIntersection (row);
        x += unit + spacing;
    }

    return { parts[0], parts[1], parts[2], parts[3], parts[4], parts[5] };
}

SettingsPanelGeometry layoutSettingsPanel (const SettingsPanelLayoutInput& input)
{
    SettingsPanelGeometry g;
    // The fixed card ignores fontScale and always uses k 1.
    g.metrics = input.scaled ? SettingsMetrics::forFontScale (input.fontScale) : SettingsMetrics::atSizeScale (1.0f);
    const auto& m = g.metrics;

    const auto width = std::max (input.width, 0);
    const auto height = std::max (input.height, 0);
    const auto innerWidth = std::max (width - 2 * m.margin, 0);

    g.title = { m.margin, m.margin, innerWidth, m.titleHeight };
    g.version = { m.margin, std::max (height - m.margin - m.titleHeight, 0), innerWidth, m.titleHeight };

    // Groups never reach into the footer: the version line and the gap above it.
    const auto footerTop = height - m.margin - m.titleHeight - m.footerGap;
    // A group starting at top gets its nominal height, less whatever would cross footerTop, and 0
    // when it starts below footerTop.
    const auto limited = [footerTop] (int nominal, int top) { return std::clamp (footerTop - top, 0, nominal); };

    const auto v = m.visibilityHeight();
    const auto d = m.detectionHeight (input.timeRowVisible);
    const auto mi = m.midiHeight();
    const auto p = m.processingHeight();
    const auto y0 = m.margin + m.titleHeight + m.groupGap;
    const auto x0 = m.margin;

    if (! input.scaled)
    {
        g.columns = 1;
        auto y = y0;
        // Groups are stacked downward with a group gap after each, and each one is clipped by
        // limited at its own top.
        const auto place = [&] (int nominal) {
            const juce::Rectangle<int> area (x0, y, innerWidth, limited (nominal, y));
            y += area.getHeight() + m.groupGap;
            return area;
        };
        g.visibilityGroup = place (v);
        g.detectionGroup = place (d);
        g.midiGroup = place (mi);
        g.processingGroup = place (p);
    }
    else if (settingsPanelUsesTwoColumns (width, m))
    {
        g.columns = 2;
        // The left column gets half of the width left after one gap, rounded down, and the right
        // column gets the rest; innerWidth 601 with a gap of 16 gives 292 and 293.
        const auto left = std::max ((innerWidth - m.groupGap) / 2, 0);
        const auto rightX = x0 + left + m.groupGap;
        const auto right = std::max (innerWidth - left - m.groupGap, 0);

        // Both columns of a band start at the same y, and the next band starts below the taller
        // group, so the shorter group leaves empty space below it.
        const auto firstBand = limited (std::max (v, d), y0);
        g.visibilityGroup = { x0, y0, left, std::min (v, firstBand) };
        g.detectionGroup = { rightX, y0, right, std::min (d, firstBand) };

        const auto y1 = y0 + firstBand + m.groupGap;
        const auto secondBand = limited (std::max (mi, p), y1);
        g.midiGroup = { x0, y1, left, std::min (mi, secondBand) };
        g.processingGroup = { rightX, y1, right, std::min (p, secondBand) };
    }
    else
    {
        g.columns = 3;
        // The third column takes the rounding remainder, and Processing is placed under MIDI in
        // it.
        const auto column = std::max ((innerWidth - 2 * m.groupGap) / 3, 0);
        const auto third = std::max (innerWidth - 2 * column - 2 * m.groupGap, 0);
        const auto x1 = x0 + column + m.groupGap;
        const auto x2 = x1 + column + m.groupGap;

        g.visibilityGroup = { x0, y0, column, limited (v, y0) };
        g.detectionGroup = { x1, y0, column, limited (d, y0) };
        g.midiGroup = { x2, y0, third, limited (mi, y0) };
        const auto processingY = y0 + g.midiGroup.getHeight() + m.groupGap;
        g.processingGroup = { x2, processingY, third, limited (p, processingY) };
    }

    // The name is measured in the row font of the chosen size set; without a callback its width is
    // 0.
    const auto nameWidth = input.pitchshiftersTextWidth ? input.pitchshiftersTextWidth (m.rowFont) : 0;
    layoutVisibility (g, g.visibilityGroup);
    layoutDetection (g, g.detectionGroup, input.timeRowVisible);
    layoutMidi (g, g.midiGroup);
    layoutProcessing (g, g.processingGroup, nameWidth);
    return g;
}

int settingsOverlayCardWidth (int overlayWidth, int referenceWidth, bool compact) noexcept
{
    const auto usableWidth = compact ? overlayWidth : overlayWidth - 20;
    const auto outer = outerMarginFor (referenceWidth);
    // The same rule as the scaled area in layoutSettingsOverlay: the outer margins apply only if
    // more than 79 pixels remain, and the result is at least 320. An overlay 1000 wide with
    // reference 960, not compact, has 980 usable pixels, margins of 37 and a card 906 wide.
    const auto areaWidth = usableWidth - 2 * outer > 79 ? usableWidth - 2 * outer : usableWidth;
    return std::max (areaWidth, fixedSettingsPanelWidth);
}

SettingsOverlayLayout layoutSettingsOverlay (const SettingsOverlayLayoutInput& input)
{
    SettingsOverlayLayout result;

    const auto top = input.compact ? std::max (input.topInset, 0) : std::max (input.topInset, 4);
    const auto margin = input.compact ? 0 : 10;
    const auto usableWidth = input.width - 2 * margin;
    const auto usableHeight = input.height - top - std::max (input.bottomInset, 0);
    // Too little room returns Kind::none with empty bounds; a compact overlay skips the height
    // test.
    if (usableWidth < 48 || (! input.compact && usableHeight <= 47))
        return result;

    // A narrow reference always gets the fixed card, centred horizontally at the top; a compact
    // overlay stretches it to at least the usable height.
    if (input.referenceWidth < 640)
    {
        result.kind = SettingsOverlayLayout::Kind::fixed;
        const auto panelWidth = std::min (fixedSettingsPanelWidth, usableWidth);
        auto panelHeight = fixedSettingsPanelHeight (input.timeRowVisible);
        if (input.compact)
            panelHeight = std::max (panelHeight, usableHeight);
        result.bounds = { margin + (usableWidth - panelWidth) / 2, top, panelWidth, panelHeight };
        result.panelSize = { panelWidth, panelHeight };
        return result;
    }

    result.kind = SettingsOverlayLayout::Kind::scaled;

    const auto outer = outerMarginFor (input.referenceWidth);
    const auto area = usableWidth - 2 * outer > 79
                          ? juce::Rectangle<int> (margin + outer, top, usableWidth - 2 * outer, std::max (usableHeight, 0))
                          : juce::Rectangle<int> (margin, top, usableWidth, std::max (usableHeight, 0));

    const auto areaHeight = area.getHeight();
    // The card is at least 320 wide even when the area is narrower, while the viewport keeps the
    // area's width.
    const auto panelWidth = std::max (area.getWidth(), fixedSettingsPanelWidth);
    const auto contentAt = [&] (float scale) {
        return settingsPanelContentHeight (scale, panelWidth, input.timeRowVisible);
    };
    // Overshooting the area by one pixel still counts as fitting.
    const auto fits = [&] (float scale) { return contentAt (scale) <= areaHeight + 1; };

    constexpr float largestScale = 3.5f;
    const auto widthScale = std::max (static_cast<float> (area.getWidth()) / 640.0f, 1.0f);
    float guess = input.preferredFontScale;
    // With no preference, the guess scales the width scale by how much room the content leaves:
    // width scale 1.5, area 900 and content 600 give 2.25.
    if (guess < 1.0f)
    {
        const auto content = contentAt (widthScale);
        guess = content > 0 && content < areaHeight
                    ? widthScale * static_cast<float> (areaHeight) / static_cast<float> (content)
                    : widthScale;
    }
    guess = std::clamp (guess, 1.0f, largestScale);

    auto scale = guess;
    // A guess that fits, including a preferred scale, is used as is, with no search for a larger
    // one.
    if (! fits (guess))
    {
        if (fits (widthScale))
        {
            // Bisect between a scale that fits and one that does not.
            auto low = widthScale;
            auto high = guess;
            // Fourteen halvings shrink the interval by a factor of 16384, so a gap of 0.75 ends
            // under 0.0001 wide; low always stays a scale that fits.
            for (int i = 0; i < 14; ++i)
            {
                const auto middle = 0.5f * (low + high);
                (fits (middle) ? low : high) = middle;
            }
            scale = low;
        }
        else
        {
            // Not even the width scale fits, so the card keeps that scale and scrolls.
            scale = widthScale;
        }
    }

    const auto content = contentAt (scale);
    const auto viewportHeight = std::clamp (content, 0, areaHeight);
    result.fontScale = scale;
    result.panelSize = { panelWidth, content };
    // The viewport is no taller than the area and is centred in it vertically.
    result.bounds = { area.getX(), area.getY() + (areaHeight - viewportHeight) / 2, area.getWidth(), viewportHeight };
    // Scrolling starts only when the content overshoots the area by more than two pixels, a looser
    // tolerance than the one pixel fits allows.
    result.scrolls = content > areaHeight + 2;
    return result;
}
} // namespace tonvek
