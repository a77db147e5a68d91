// The editor's layout as geometry. The expected rectangles were worked out by
// hand from the reference face (520 × 372) and its scaling rules; the
// comments give the scaled lengths R(k) and the sums that are not obvious.
// Sweeps over the resize range then check what must hold at every size.

#include "editor/EditorLayout.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace juce
{
// Readable failure messages: "x y w h".
static void PrintTo (const Rectangle<int>& r, std::ostream* os) { *os << r.toString(); }
} // namespace juce

namespace
{
using Rect = juce::Rectangle<int>;
using tonvek::EditorLayout;
using tonvek::EditorLayoutInput;

struct Child
{
    std::string_view name;
    Rect bounds;
};

std::vector<Child> childrenOf (const EditorLayout& l)
{
    return {
        { "brandTitle", l.brandTitle },
        { "bpmLabel", l.bpmLabel },
        { "hzGlass", l.hzGlass },
        { "detectKeyButton", l.detectKeyButton },
        { "systemKeyBox", l.systemKeyBox },
        { "automationToggle", l.automationToggle },
        { "setKeyLabel", l.setKeyLabel },
        { "setToKeyBox", l.setToKeyBox },
        { "freezeButton", l.freezeButton },
        { "keyDownButton", l.keyDownButton },
        { "keyUpButton", l.keyUpButton },
        { "systemKeyCents", l.systemKeyCents },
        { "setToKeyCents", l.setToKeyCents },
        { "detectionProgressBar", l.detectionProgressBar },
        { "confidenceStrip", l.confidenceStrip },
        { "freqKnob", l.freqKnob },
        { "customMinField", l.customMinField },
        { "customMaxField", l.customMaxField },
        { "splitNegField", l.splitNegField },
        { "splitPosField", l.splitPosField },
        { "negCurvePane", l.negCurvePane },
        { "posCurvePane", l.posCurvePane },
        { "freqShiftTitle", l.freqShiftTitle },
        { "bottomBand", l.bottomBand },
    };
}

enum class Knob
{
    Original,
    Custom
};
enum class Cents
{
    Both,         ///< both readouts shown
    SetToKeyOnly, ///< the setting is on but the system key has no cents yet
    Off
};
enum class Build
{
    Hosted,
    Standalone
};
enum class Panel
{
    Hidden,
    Shown
};

EditorLayoutInput inputFor (int w, int h, Knob knob, Cents cents, Build build, Panel panel, int titleTextWidth = 75)
{
    EditorLayoutInput in;
    in.width = w;
    in.height = h;
    in.customKnobMode = knob == Knob::Custom;
    in.centsSettingOn = cents != Cents::Off;
    in.systemKeyCentsVisible = cents == Cents::Both;
    in.setToKeyCentsVisible = cents != Cents::Off;
    in.standalone = build == Build::Standalone;
    in.automationPanelVisible = panel == Panel::Shown;
    in.freqShiftTitleTextWidth = [titleTextWidth] (float) { return titleTextWidth; };
    return in;
}

struct LayoutCase
{
    const char* name;
    int width, height;
    int preGrowWidth, preGrowHeight;
    Knob knob;
    Cents cents;
    Build build;
    Panel panel;
    int titleTextWidth;
    std::vector<Child> expected; ///< every child not listed is empty
};

// clang-format off
const LayoutCase layoutCases[] = {
    // The reference face: every R(k) = k. Side margin 18, inner width 484.
    // Rows 14 | title 16 | 4 | glass 62 | 10 | key row 106..138 | cents 14 | 10
    // -> knob block from 162; the band takes 34 above the bottom margin
    // (324..358), so the block gets 162 of its 168: knob area 150, title 12.
    // Key row from the right: Key + 468..502, gap 6, Key - 428..462.
    // Set to Key mirrors the system key (134..206): 520 - 206 = 314, inside
    // 232 + 6 + 32 + 2 = 272 ... 428 - 6 - 28 - 2 - 72 = 320.
    // Knob 128 in 484 × 150: x 18 + 178, y 162 + 11; fields 8 off its sides,
    // y 173 + (128 - 28) / 2. Title 75 + 6 = 81 wide, x 196 + (128 - 81) / 2.
    { "Reference", 520, 372, 0, 0, Knob::Original, Cents::Both, Build::Hosted, Panel::Hidden, 75, {
        { "brandTitle", { 18, 14, 484, 16 } },
        { "hzGlass", { 18, 34, 484, 62 } },
        { "detectKeyButton", { 18, 106, 110, 32 } },
        { "systemKeyBox", { 134, 106, 72, 32 } },
        { "automationToggle", { 210, 111, 22, 22 } },
        { "setKeyLabel", { 280, 106, 32, 32 } },
        { "setToKeyBox", { 314, 106, 72, 32 } },
        { "keyDownButton", { 428, 106, 34, 32 } },
        { "keyUpButton", { 468, 106, 34, 32 } },
        { "systemKeyCents", { 134, 140, 72, 14 } },
        { "setToKeyCents", { 314, 140, 72, 14 } },
        { "detectionProgressBar", { 18, 141, 110, 3 } },
        { "confidenceStrip", { 18, 146, 110, 34 } },
        { "freqKnob", { 196, 173, 128, 128 } },
        { "splitNegField", { 118, 223, 70, 28 } },
        { "splitPosField", { 332, 223, 70, 28 } },
        { "freqShiftTitle", { 219, 312, 81, 12 } },
    } },
    // Without the cents row the knob block starts at 148 and gets all 168:
    // knob area 148..298, title 18. Curve panes 5 outside the Custom fields,
    // 100 free each side: 72 wide, y 159 + (128 - 60) / 2. The title text
    // 50 + 6 is under 72, so it is 86 wide.
    { "ReferenceCustomStandalone", 520, 372, 0, 0, Knob::Custom, Cents::Off, Build::Standalone, Panel::Shown, 50, {
        { "brandTitle", { 18, 14, 484, 16 } },
        { "bpmLabel", { 414, 14, 88, 16 } },
        { "hzGlass", { 18, 34, 484, 62 } },
        { "detectKeyButton", { 18, 106, 110, 32 } },
        { "systemKeyBox", { 134, 106, 72, 32 } },
        { "automationToggle", { 210, 111, 22, 22 } },
        { "setKeyLabel", { 280, 106, 32, 32 } },
        { "setToKeyBox", { 314, 106, 72, 32 } },
        { "freezeButton", { 388, 106, 28, 32 } },
        { "keyDownButton", { 428, 106, 34, 32 } },
        { "keyUpButton", { 468, 106, 34, 32 } },
        { "detectionProgressBar", { 18, 141, 110, 3 } },
        { "confidenceStrip", { 18, 146, 110, 34 } },
        { "freqKnob", { 196, 159, 128, 128 } },
        { "customMinField", { 118, 209, 70, 28 } },
        { "customMaxField", { 332, 209, 70, 28 } },
        { "negCurvePane", { 41, 193, 72, 60 } },
        { "posCurvePane", { 407, 193, 72, 60 } },
        { "freqShiftTitle", { 217, 298, 86, 18 } },
        { "bottomBand", { 18, 324, 484, 34 } },
    } },
    // The smallest window: s = 280 / 372 = 0.7527 (the height limits).
    // R: 2->2 3->2 4->3 5->4 6->5 8->6 10->8 14->11 16->12 18->14 22->17
    // 28->21 32->24 33->25 34->26 60->45 62->47 70->53 72->54 86->65 88->66
    // 110->83 128->96 150->113 168->126. Margin 14, inner 14..386.
    // Rows 11 | 12 | 3 | 47 | 8 | key row 81..105 | 11 | 8 -> 124; band
    // 243..269, so the block gets 119: knob area 113, title 6.
    // Key row: 14+83 | 5 | 102+54 | 3 | toggle 159+17, y 81 + (24 - 17) / 2;
    // Key + 360..386, Key - 329..355. Mirror 400 - 156 = 244 within
    // 176 + 5 + 24 + 2 = 207 ... 329 - 5 - 21 - 2 - 54 = 247.
    // Knob 96: x 14 + 138, y 124 + 8. Fields 53 × 21 at y 132 + 37.
    // Panes 54 × 45 at y 132 + 25, 79 free beside each field.
    { "Smallest", 400, 280, 0, 0, Knob::Custom, Cents::Both, Build::Standalone, Panel::Shown, 60, {
        { "brandTitle", { 14, 11, 372, 12 } },
        { "bpmLabel", { 320, 11, 66, 12 } },
        { "hzGlass", { 14, 26, 372, 47 } },
        { "detectKeyButton", { 14, 81, 83, 24 } },
        { "systemKeyBox", { 102, 81, 54, 24 } },
        { "automationToggle", { 159, 84, 17, 17 } },
        { "setKeyLabel", { 218, 81, 24, 24 } },
        { "setToKeyBox", { 244, 81, 54, 24 } },
        { "freezeButton", { 300, 81, 21, 24 } },
        { "keyDownButton", { 329, 81, 26, 24 } },
        { "keyUpButton", { 360, 81, 26, 24 } },
        { "systemKeyCents", { 102, 107, 54, 11 } },
        { "setToKeyCents", { 244, 107, 54, 11 } },
        { "detectionProgressBar", { 14, 107, 83, 2 } },
        { "confidenceStrip", { 14, 111, 83, 26 } },
        { "freqKnob", { 152, 132, 96, 96 } },
        { "customMinField", { 93, 169, 53, 21 } },
        { "customMaxField", { 254, 169, 53, 21 } },
        { "negCurvePane", { 35, 157, 54, 45 } },
        { "posCurvePane", { 311, 157, 54, 45 } },
        { "freqShiftTitle", { 167, 237, 66, 6 } },
        { "bottomBand", { 14, 243, 372, 26 } },
    } },
    // The largest window: s = 1600 / 520 = 40 / 13 = 3.077 (the width limits).
    // R: 2->6 3->9 4->12 5->15 6->18 8->25 10->31 14->43 16->49 18->55 22->68
    // 28->86 32->98 33->102 34->105 60->185 62->191 70->215 72->222 86->265
    // 88->271 110->338 128->394 150->462 168->517. Margin 55, inner 55..1545.
    // Rows 43 | 49 | 12 | 191 | 31 | key row 326..424 | 43 | 31 -> 498; the
    // block gets all 517 (band at 1052): knob area 462, title 55.
    // Mirror 1600 - 633 = 967 within 713 + 18 + 98 + 6 = 835 ...
    // 1317 - 18 - 86 - 6 - 222 = 985. Knob x 55 + (1490 - 394) / 2, y 498 + 34.
    // Progress 424 + 9, strip 433 + 9 + 6. Title 246 wide, x 603 + 74.
    { "Largest", 1600, 1200, 0, 0, Knob::Custom, Cents::Both, Build::Standalone, Panel::Shown, 240, {
        { "brandTitle", { 55, 43, 1490, 49 } },
        { "bpmLabel", { 1274, 43, 271, 49 } },
        { "hzGlass", { 55, 104, 1490, 191 } },
        { "detectKeyButton", { 55, 326, 338, 98 } },
        { "systemKeyBox", { 411, 326, 222, 98 } },
        { "automationToggle", { 645, 341, 68, 68 } },
        { "setKeyLabel", { 863, 326, 98, 98 } },
        { "setToKeyBox", { 967, 326, 222, 98 } },
        { "freezeButton", { 1195, 326, 86, 98 } },
        { "keyDownButton", { 1317, 326, 105, 98 } },
        { "keyUpButton", { 1440, 326, 105, 98 } },
        { "systemKeyCents", { 411, 430, 222, 43 } },
        { "setToKeyCents", { 967, 430, 222, 43 } },
        { "detectionProgressBar", { 55, 433, 338, 9 } },
        { "confidenceStrip", { 55, 448, 338, 105 } },
        { "freqKnob", { 603, 532, 394, 394 } },
        { "customMinField", { 363, 686, 215, 86 } },
        { "customMaxField", { 1022, 686, 215, 86 } },
        { "negCurvePane", { 126, 636, 222, 185 } },
        { "posCurvePane", { 1252, 636, 222, 185 } },
        { "freqShiftTitle", { 677, 960, 246, 55 } },
        { "bottomBand", { 55, 1052, 1490, 105 } },
    } },
    // Short: s = 300 / 372 = 25 / 31 = 0.806, centring across the full 520.
    // R: 2->2 3->2 4->3 5->4 6->5 8->6 10->8 14->11 16->13 18->15 22->18
    // 28->23 32->26 33->27 34->27 60->48 62->50 70->56 72->58 86->69
    // 110->89 128->103 150->121 168->135. Margin 15, inner 15..505.
    // Rows 11 | 13 | 3 | 50 | 8 | key row 85..111 | 11 | 8 -> 130; band
    // 262..289, so the block gets 132: knob area 121, title 11.
    // Mirror 520 - 167 = 353 within 188 + 5 + 26 + 2 = 221 ...
    // 446 - 5 - 23 - 2 - 58 = 358. The system key has no cents yet but the
    // row stays. Title 40 + 6 < 58, so 69 wide.
    { "Short", 520, 300, 0, 0, Knob::Custom, Cents::SetToKeyOnly, Build::Hosted, Panel::Hidden, 40, {
        { "brandTitle", { 15, 11, 490, 13 } },
        { "hzGlass", { 15, 27, 490, 50 } },
        { "detectKeyButton", { 15, 85, 89, 26 } },
        { "systemKeyBox", { 109, 85, 58, 26 } },
        { "automationToggle", { 170, 89, 18, 18 } },
        { "setKeyLabel", { 325, 85, 26, 26 } },
        { "setToKeyBox", { 353, 85, 58, 26 } },
        { "freezeButton", { 413, 85, 23, 26 } },
        { "keyDownButton", { 446, 85, 27, 26 } },
        { "keyUpButton", { 478, 85, 27, 26 } },
        { "setToKeyCents", { 353, 113, 58, 11 } },
        { "detectionProgressBar", { 15, 113, 89, 2 } },
        { "confidenceStrip", { 15, 117, 89, 27 } },
        { "freqKnob", { 208, 139, 103, 103 } },
        { "customMinField", { 146, 179, 56, 23 } },
        { "customMaxField", { 317, 179, 56, 23 } },
        { "negCurvePane", { 84, 166, 58, 48 } },
        { "posCurvePane", { 377, 166, 58, 48 } },
        { "freqShiftTitle", { 225, 251, 69, 11 } },
    } },
    // Narrow: s = 400 / 520 = 10 / 13 = 0.769, the height has room to spare.
    // R: 2->2 3->2 4->3 5->4 6->5 8->6 10->8 14->11 16->12 18->14 22->17
    // 28->22 32->25 33->25 34->26 60->46 62->48 70->54 72->55 86->66 88->68
    // 110->85 128->98 150->115 168->129. Margin 14, inner 14..386.
    // Rows 11 | 12 | 3 | 48 | 8 | key row 82..107 | no cents | 8 -> 115: knob
    // area 115, title 14. Mirror 400 - 159 = 241 within 179 + 5 + 25 + 2 =
    // 211 ... 329 - 5 - 22 - 2 - 55 = 245. Knob x 14 + 137, y 115 + 8.
    { "Narrow", 400, 372, 0, 0, Knob::Custom, Cents::Off, Build::Standalone, Panel::Shown, 70, {
        { "brandTitle", { 14, 11, 372, 12 } },
        { "bpmLabel", { 318, 11, 68, 12 } },
        { "hzGlass", { 14, 26, 372, 48 } },
        { "detectKeyButton", { 14, 82, 85, 25 } },
        { "systemKeyBox", { 104, 82, 55, 25 } },
        { "automationToggle", { 162, 86, 17, 17 } },
        { "setKeyLabel", { 214, 82, 25, 25 } },
        { "setToKeyBox", { 241, 82, 55, 25 } },
        { "freezeButton", { 298, 82, 22, 25 } },
        { "keyDownButton", { 329, 82, 26, 25 } },
        { "keyUpButton", { 360, 82, 26, 25 } },
        { "detectionProgressBar", { 14, 109, 85, 2 } },
        { "confidenceStrip", { 14, 113, 85, 26 } },
        { "freqKnob", { 151, 123, 98, 98 } },
        { "customMinField", { 91, 161, 54, 22 } },
        { "customMaxField", { 255, 161, 54, 22 } },
        { "negCurvePane", { 32, 149, 55, 46 } },
        { "posCurvePane", { 313, 149, 55, 46 } },
        { "freqShiftTitle", { 162, 230, 76, 14 } },
        { "bottomBand", { 14, 335, 372, 26 } },
    } },
    // The settings grew a 520 × 372 window to 800 × 700: the scale stays 1,
    // every control keeps its size and the centring follows the new width.
    // Inner 18..782; band 652..686, so the block gets all 168 even with the
    // cents row: title 18. Key + 748..782, Key - 708..742. Mirror
    // 800 - 206 = 594 within 272 ... 708 - 6 - 28 - 2 - 72 = 600. Knob x
    // 18 + (764 - 128) / 2.
    { "GrownForSettings", 800, 700, 520, 372, Knob::Original, Cents::Both, Build::Hosted, Panel::Hidden, 75, {
        { "brandTitle", { 18, 14, 764, 16 } },
        { "hzGlass", { 18, 34, 764, 62 } },
        { "detectKeyButton", { 18, 106, 110, 32 } },
        { "systemKeyBox", { 134, 106, 72, 32 } },
        { "automationToggle", { 210, 111, 22, 22 } },
        { "setKeyLabel", { 560, 106, 32, 32 } },
        { "setToKeyBox", { 594, 106, 72, 32 } },
        { "keyDownButton", { 708, 106, 34, 32 } },
        { "keyUpButton", { 748, 106, 34, 32 } },
        { "systemKeyCents", { 134, 140, 72, 14 } },
        { "setToKeyCents", { 594, 140, 72, 14 } },
        { "detectionProgressBar", { 18, 141, 110, 3 } },
        { "confidenceStrip", { 18, 146, 110, 34 } },
        { "freqKnob", { 336, 173, 128, 128 } },
        { "splitNegField", { 258, 223, 70, 28 } },
        { "splitPosField", { 472, 223, 70, 28 } },
        { "freqShiftTitle", { 359, 312, 81, 18 } },
    } },
    // A host shrank the grown window below the size it grew from: the scale
    // stays 1 in 400 × 280, so rows and widths run out. Inner 18..382, band
    // 232..266: the block gets 232 - 162 = 70, the knob shrinks to 70 and
    // the title has no height. Key + 348..382, Key - 308..342; the Set to Key
    // group lies in 232 + 6 ... 308 - 6 = 238 ... 302. Mirror 400 - 206 = 194
    // is left of 238 + 32 + 2 = 272 (and 302 - 28 - 2 - 72 = 200 is too), so
    // the caption keeps 238..270, the box gets 272..302 and freeze nothing.
    // Panes: 69 free beside each field (87 - 18, 382 - 313), 64 wide.
    { "ShrunkBelowItsScale", 400, 280, 520, 372, Knob::Custom, Cents::Both, Build::Hosted, Panel::Shown, 75, {
        { "brandTitle", { 18, 14, 364, 16 } },
        { "hzGlass", { 18, 34, 364, 62 } },
        { "detectKeyButton", { 18, 106, 110, 32 } },
        { "systemKeyBox", { 134, 106, 72, 32 } },
        { "automationToggle", { 210, 111, 22, 22 } },
        { "setKeyLabel", { 238, 106, 32, 32 } },
        { "setToKeyBox", { 272, 106, 30, 32 } },
        { "keyDownButton", { 308, 106, 34, 32 } },
        { "keyUpButton", { 348, 106, 34, 32 } },
        { "systemKeyCents", { 134, 140, 72, 14 } },
        { "setToKeyCents", { 272, 140, 30, 14 } },
        { "detectionProgressBar", { 18, 141, 110, 3 } },
        { "confidenceStrip", { 18, 146, 110, 34 } },
        { "freqKnob", { 165, 162, 70, 70 } },
        { "customMinField", { 87, 183, 70, 28 } },
        { "customMaxField", { 243, 183, 70, 28 } },
        { "negCurvePane", { 18, 167, 64, 60 } },
        { "posCurvePane", { 318, 167, 64, 60 } },
        { "bottomBand", { 18, 232, 364, 34 } },
    } },
};
// clang-format on

void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.name; }

EditorLayoutInput inputOf (const LayoutCase& c)
{
    auto in = inputFor (c.width, c.height, c.knob, c.cents, c.build, c.panel, c.titleTextWidth);
    in.preGrowWidth = c.preGrowWidth;
    in.preGrowHeight = c.preGrowHeight;
    return in;
}

/** The layout as outlines with names, for a person to look at. */
juce::Image drawLayout (const EditorLayout& l, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff101418));
    g.setFont (9.0f);

    for (const auto& child : childrenOf (l))
    {
        if (child.bounds.isEmpty())
            continue;
        const auto colour = juce::Colour::fromHSV ((float) (std::hash<std::string_view> {}(child.name) % 360) / 360.0f, 0.6f, 0.95f, 1.0f);
        g.setColour (colour.withAlpha (0.25f));
        g.fillRect (child.bounds);
        g.setColour (colour);
        g.drawRect (child.bounds);
        g.drawFittedText (juce::String (child.name.data(), child.name.size()), child.bounds.reduced (1), juce::Justification::centred, 2, 0.5f);
    }
    return image;
}

class EditorLayoutCases : public ::testing::TestWithParam<LayoutCase>
{
};
} // namespace

//==============================================================================
TEST (EditorLayoutScale, TakesTheSmallerRatioOfTheReferenceFace)
{
    struct Case
    {
        int w, h;
        double factor;
    };
    const Case cases[] = {
        { 520, 372, 1.0 },
        { 400, 280, 280.0 / 372.0 },    // 0.753: the height limits
        { 1600, 1200, 1600.0 / 520.0 }, // 3.077: the width limits
        { 1040, 372, 1.0 },
        { 0, 0, 0.0 },
        { -20, 372, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.w) + " x " + std::to_string (c.h));
        EXPECT_DOUBLE_EQ (tonvek::layoutScaleFor (c.w, c.h).factor(), c.factor);
    }
}

TEST (EditorLayoutScale, RoundsHalvesToEvenAndNeverBelowOne)
{
    struct Case
    {
        int w, h; // the scale is taken from this size
        int k, expected;
    };
    const Case cases[] = {
        // s = 0.75 (390 / 520 = 279 / 372)
        { 390, 279, 2, 2 },   // 1.5
        { 390, 279, 6, 4 },   // 4.5
        { 390, 279, 10, 8 },  // 7.5
        { 390, 279, 14, 10 }, // 10.5
        { 390, 279, 3, 2 },   // 2.25
        { 390, 279, 1, 1 },   // 0.75
        // s = 0.5
        { 260, 186, 1, 1 }, // 0.5 rounds to 0, kept at 1
        { 260, 186, 3, 2 }, // 1.5
        { 260, 186, 5, 2 }, // 2.5
        { 260, 186, 7, 4 }, // 3.5
        // s = 10 / 520
        { 10, 10, 18, 1 }, // 0.35
        { 10, 10, 26, 1 }, // 0.5
        { 10, 10, 78, 2 }, // 1.5
        // s = 0
        { 0, 0, 150, 1 },
        // s = 40 / 13
        { 1600, 1200, 33, 102 }, // 101.54
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.w) + " x " + std::to_string (c.h) + ", k = " + std::to_string (c.k));
        EXPECT_EQ (tonvek::scaledLength (c.k, tonvek::layoutScaleFor (c.w, c.h)), c.expected);
    }
}

//==============================================================================
TEST_P (EditorLayoutCases, PlacesEveryChild)
{
    const auto& c = GetParam();
    const auto layout = tonvek::layoutEditor (inputOf (c));

    for (const auto& child : childrenOf (layout))
    {
        SCOPED_TRACE (child.name);
        const auto expected = std::find_if (c.expected.begin(), c.expected.end(), [&] (const Child& e) { return e.name == child.name; });
        if (expected == c.expected.end())
            EXPECT_TRUE (child.bounds.isEmpty()) << child.bounds.toString();
        else
            EXPECT_EQ (child.bounds, expected->bounds);
    }

    EXPECT_FALSE (UiTest::saveImage (drawLayout (layout, c.width, c.height), "map").isEmpty());
}

INSTANTIATE_TEST_SUITE_P (, EditorLayoutCases, ::testing::ValuesIn (layoutCases),
                          [] (const ::testing::TestParamInfo<LayoutCase>& param) { return std::string (param.param.name); });

TEST (EditorLayout, FontsFollowTheScale)
{
    struct Case
    {
        int w, h, preW, preH;
        float s;
        float typeEditor; // 15 · s limited to 11 ... 36
    };
    const Case cases[] = {
        { 520, 372, 0, 0, 1.0f, 15.0f },
        { 400, 280, 0, 0, 280.0f / 372.0f, 15.0f * 280.0f / 372.0f }, // 11.29
        { 1600, 1200, 0, 0, 1600.0f / 520.0f, 36.0f },                // 46.2 limited
        { 800, 700, 260, 186, 0.5f, 11.0f },                          // 7.5 limited
        { 800, 700, 520, 0, 1.0f, 15.0f },                            // the width before growing, the height now
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.w) + " x " + std::to_string (c.h));
        auto in = inputFor (c.w, c.h, Knob::Original, Cents::Both, Build::Standalone, Panel::Hidden);
        in.preGrowWidth = c.preW;
        in.preGrowHeight = c.preH;
        float measuredAt = 0.0f;
        in.freqShiftTitleTextWidth = [&measuredAt] (float fontHeight) {
            measuredAt = fontHeight;
            return 80;
        };

        const auto layout = tonvek::layoutEditor (in);
        EXPECT_FLOAT_EQ ((float) layout.scale.factor(), c.s);
        EXPECT_FLOAT_EQ (layout.brandTitleFontHeight, 13.0f * c.s);
        EXPECT_FLOAT_EQ (layout.bpmLabelFontHeight, 11.0f * c.s);
        EXPECT_FLOAT_EQ (layout.setKeyLabelFontHeight, 12.0f * c.s);
        EXPECT_FLOAT_EQ (layout.freqShiftTitleFontHeight, 13.5f * c.s);
        EXPECT_FLOAT_EQ (measuredAt, 13.5f * c.s);
        EXPECT_FLOAT_EQ (layout.typeEditorFontHeight, c.typeEditor);
    }
}

TEST (EditorLayout, TitleWithoutAMeasureGetsTheWideTarget)
{
    auto in = inputFor (520, 372, Knob::Original, Cents::Off, Build::Hosted, Panel::Hidden);
    in.freqShiftTitleTextWidth = nullptr;
    // 0 + 6 < 72: 86 wide, centred on the knob (196 + 21), 148 + 150 down.
    EXPECT_EQ (tonvek::layoutEditor (in).freqShiftTitle, Rect (217, 298, 86, 18));
}

//==============================================================================
namespace
{
struct Variant
{
    const char* what;
    void (*apply) (EditorLayoutInput&);
    std::vector<std::string_view> mayDiffer;
};

const Variant variants[] = {
    { "Custom knob mode", [] (EditorLayoutInput& in) { in.customKnobMode = true; }, { "freezeButton", "customMinField", "customMaxField", "splitNegField", "splitPosField", "negCurvePane", "posCurvePane" } },
    { "standalone", [] (EditorLayoutInput& in) { in.standalone = true; }, { "bpmLabel" } },
    { "automation panel shown", [] (EditorLayoutInput& in) { in.automationPanelVisible = true; }, { "bottomBand" } },
    { "system key cents hidden", [] (EditorLayoutInput& in) { in.systemKeyCentsVisible = false; }, { "systemKeyCents" } },
};

Rect find (const std::vector<Child>& children, std::string_view name)
{
    for (const auto& child : children)
        if (child.name == name)
            return child.bounds;
    return {};
}
} // namespace

// A switch moves only the children it is about: changing the knob mode,
// the build or the panel never shifts anything else on the face.
TEST (EditorLayout, EachSwitchMovesOnlyItsOwnChildren)
{
    for (int w = 400; w <= 1600; w += 37)
    {
        for (int h = 280; h <= 1200; h += 41)
        {
            const auto base = inputFor (w, h, Knob::Original, Cents::Both, Build::Hosted, Panel::Hidden);
            const auto before = tonvek::layoutEditor (base);
            const auto beforeChildren = childrenOf (before);

            for (const auto& v : variants)
            {
                auto in = base;
                v.apply (in);
                const auto after = tonvek::layoutEditor (in);

                for (const auto& child : childrenOf (after))
                {
                    const bool mayDiffer = std::find (v.mayDiffer.begin(), v.mayDiffer.end(), child.name) != v.mayDiffer.end();
                    if (! mayDiffer)
                    {
                        ASSERT_EQ (child.bounds, find (beforeChildren, child.name)) << v.what << " moved " << child.name << " at " << w << " x " << h;
                    }
                }

                // The range fields of either mode sit in the same places.
                if (in.customKnobMode)
                {
                    ASSERT_EQ (after.customMinField, before.splitNegField) << w << " x " << h;
                    ASSERT_EQ (after.customMaxField, before.splitPosField) << w << " x " << h;
                    ASSERT_TRUE (after.splitNegField.isEmpty() && after.splitPosField.isEmpty());
                    ASSERT_TRUE (before.customMinField.isEmpty() && before.freezeButton.isEmpty() && before.negCurvePane.isEmpty());
                }
            }
        }
    }
}

//==============================================================================
namespace
{
const std::string_view keyRowNames[] = { "detectKeyButton", "systemKeyBox", "automationToggle", "setKeyLabel", "setToKeyBox", "freezeButton", "keyDownButton", "keyUpButton" };
const std::string_view knobAreaNames[] = { "freqKnob", "customMinField", "customMaxField", "splitNegField", "splitPosField", "negCurvePane", "posCurvePane", "freqShiftTitle" };

/** What holds at any size: sizes not negative, everything shown inside the
    editor and above the bottom band, no two controls of the key row or of
    the knob area on top of each other, and the Set to Key group in order. */
::testing::AssertionResult holdsEverywhere (const EditorLayoutInput& in, const EditorLayout& l)
{
    const Rect editor (0, 0, in.width, in.height);
    const auto children = childrenOf (l);

    for (const auto& c : children)
    {
        if (c.bounds.getWidth() < 0 || c.bounds.getHeight() < 0)
            return ::testing::AssertionFailure() << c.name << " has a negative size " << c.bounds.toString();
        if (! c.bounds.isEmpty() && ! editor.contains (c.bounds))
            return ::testing::AssertionFailure() << c.name << " " << c.bounds.toString() << " leaves the editor";
        if (c.name != "bottomBand" && ! c.bounds.isEmpty() && ! l.bottomBand.isEmpty() && c.bounds.intersects (l.bottomBand))
            return ::testing::AssertionFailure() << c.name << " " << c.bounds.toString() << " runs into the band " << l.bottomBand.toString();
    }

    for (const auto* names : { &keyRowNames, &knobAreaNames })
        for (const auto a : *names)
            for (const auto b : *names)
                if (a < b && find (children, a).intersects (find (children, b)))
                    return ::testing::AssertionFailure() << a << " " << find (children, a).toString() << " overlaps " << b << " " << find (children, b).toString();

    if (! l.setToKeyBox.isEmpty())
    {
        if (l.setKeyLabel.getRight() > l.setToKeyBox.getX() || l.setKeyLabel.getX() < l.automationToggle.getRight())
            return ::testing::AssertionFailure() << "Set Key caption out of place " << l.setKeyLabel.toString();
        if (in.customKnobMode && ! l.freezeButton.isEmpty() && l.freezeButton.getX() < l.setToKeyBox.getRight())
            return ::testing::AssertionFailure() << "freeze left of the box " << l.freezeButton.toString();
    }
    return ::testing::AssertionSuccess();
}
} // namespace

TEST (EditorLayout, HoldsAcrossTheResizeRange)
{
    const Knob knobs[] = { Knob::Original, Knob::Custom };
    const Cents cents[] = { Cents::Both, Cents::SetToKeyOnly, Cents::Off };
    const Build builds[] = { Build::Hosted, Build::Standalone };

    for (int w = 400; w <= 1600; w += 7)
    {
        for (int h = 280; h <= 1200; h += 5)
        {
            for (const auto knob : knobs)
            {
                for (const auto c : cents)
                {
                    for (const auto build : builds)
                    {
                        const auto in = inputFor (w, h, knob, c, build, Panel::Shown);
                        const auto l = tonvek::layoutEditor (in);
                        const auto R = [&l] (int k) { return tonvek::scaledLength (k, l.scale); };
                        const auto at = std::to_string (w) + " x " + std::to_string (h);

                        ASSERT_TRUE (holdsEverywhere (in, l)) << at;

                        // Within the resize limits nothing the flags show is squeezed away.
                        for (const auto& child : childrenOf (l))
                        {
                            const bool shown = (child.name != "bpmLabel" || in.standalone)
                                               && (child.name != "freezeButton" || in.customKnobMode)
                                               && ((child.name.substr (0, 6) != "custom" && child.name.find ("CurvePane") == std::string_view::npos) || in.customKnobMode)
                                               && (child.name.substr (0, 5) != "split" || ! in.customKnobMode)
                                               && (child.name != "systemKeyCents" || in.systemKeyCentsVisible)
                                               && (child.name != "setToKeyCents" || in.setToKeyCentsVisible);
                            ASSERT_EQ (! child.bounds.isEmpty(), shown) << child.name << " " << child.bounds.toString() << " at " << at;
                        }

                        // Set to Key: never left of the toggle + gap + caption + gap,
                        // never so far right that freeze and its gap before Key - no
                        // longer fit, and otherwise the mirror of the system key.
                        const int leftmost = l.automationToggle.getRight() + R (6) + R (32) + R (2);
                        const int rightmost = l.keyDownButton.getX() - R (6) - R (28) - R (2) - R (72);
                        const int mirrored = w - l.systemKeyBox.getRight();
                        ASSERT_GE (l.setToKeyBox.getX(), leftmost) << at;
                        ASSERT_LE (l.setToKeyBox.getX(), rightmost) << at;
                        if (mirrored >= leftmost && mirrored <= rightmost)
                        {
                            ASSERT_EQ (l.setToKeyBox.getX(), mirrored) << at;
                        }
                        ASSERT_EQ (l.setToKeyBox.getWidth(), l.systemKeyBox.getWidth()) << at;
                        ASSERT_EQ (l.setKeyLabel.getRight() + R (2), l.setToKeyBox.getX()) << at;
                        if (in.customKnobMode)
                        {
                            ASSERT_EQ (l.freezeButton.getX(), l.setToKeyBox.getRight() + R (2)) << at;
                        }
                    }
                }
            }
        }
    }
}

// Hosts may resize a grown window below the size the scale comes from, and
// some ignore the limits: the sharing rules must still keep the face sane.
TEST (EditorLayout, HoldsWhenTheWindowIsSmallerThanItsScale)
{
    struct PreGrow
    {
        int w, h;
    };
    const PreGrow preGrows[] = { { 0, 0 }, { 520, 372 }, { 900, 500 }, { 1600, 1200 } };

    for (const auto pre : preGrows)
    {
        for (int w = 0; w <= 1600; w += 23)
        {
            for (int h = 0; h <= 1200; h += 17)
            {
                for (const auto knob : { Knob::Original, Knob::Custom })
                {
                    auto in = inputFor (w, h, knob, Cents::Both, Build::Standalone, Panel::Shown, 400);
                    in.preGrowWidth = pre.w;
                    in.preGrowHeight = pre.h;
                    ASSERT_TRUE (holdsEverywhere (in, tonvek::layoutEditor (in)))
                        << w << " x " << h << " laid out for " << pre.w << " x " << pre.h;
                }
            }
        }
    }
}
