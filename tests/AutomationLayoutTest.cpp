// Where the automation panel puts its strips, from the editor's layout.
// The expected rectangles are worked out by hand from the editor's own
// rectangles at two sizes (see EditorLayoutTest for those) and the
// placement rules; sweeps over the resize range check what must hold at
// every size.

#include "editor/AutomationLayout.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <vector>

namespace juce
{
// Readable failure messages: "x y w h".
static void PrintTo (const Rectangle<int>& r, std::ostream* os) { *os << r.toString(); }
} // namespace juce

namespace
{
using Rect = juce::Rectangle<int>;
using Lane = TonvekAutomationLane;
using Engine = TonvekMotionRecEngine;
using tonvek::AutomationLayout;
using tonvek::AutomationLayoutInput;

struct Face
{
    int width = 520;
    int height = 372;
    bool custom = false;
    bool standalone = false;
    bool panelVisible = true;
    bool hasFile = true;
    bool panesShown = true;
    bool splitShown = true;
    bool overlayOpen = false;
};

tonvek::EditorLayout editorFor (const Face& face)
{
    tonvek::EditorLayoutInput in;
    in.width = face.width;
    in.height = face.height;
    in.customKnobMode = face.custom;
    in.centsSettingOn = false;
    in.systemKeyCentsVisible = false;
    in.setToKeyCentsVisible = false;
    in.standalone = face.standalone;
    in.automationPanelVisible = face.panelVisible;
    in.freqShiftTitleTextWidth = [] (float) { return 50; };
    return tonvek::layoutEditor (in);
}

AutomationLayout automationFor (const Face& face)
{
    AutomationLayoutInput in;
    in.editorWidth = face.width;
    in.panelVisible = face.panelVisible;
    in.settingsOverlayOpen = face.overlayOpen;
    in.customKnobMode = face.custom;
    in.curvePanesShown = face.panesShown;
    in.splitFieldsShown = face.splitShown;
    in.standalone = face.standalone;
    in.hasCurrentFile = face.hasFile;
    return tonvek::layoutAutomation (editorFor (face), in);
}

std::set<Lane> shownLanes (const AutomationLayout& layout)
{
    std::set<Lane> lanes;
    for (int i = 0; i < Engine::numLanes; ++i)
        if (! layout.laneStrips[static_cast<size_t> (i)].isEmpty())
            lanes.insert (Engine::laneAt (i));
    return lanes;
}

struct Expected
{
    std::vector<std::pair<Lane, Rect>> strips; ///< lanes not listed are hidden
    Rect master, importButton, exportButton, fileLabel, loopBox;
};

struct PlacementCase
{
    const char* name;
    Face face;
    Expected expected;
};

// clang-format off
const PlacementCase placementCases[] = {
    // Reference face, Custom mode, standalone: every R(k) = k.
    // Glass 18,34 484×62: strip 8 in, min(484/4, 52) = 52 wide, 62 - 16 = 46
    // high, centred: y 34 + 8. Knob 196,159 128: 110×17 centred, 3 above.
    // Panes 41/407,193 72×60: strips 72×15, 2 under. Fields 118/332,209
    // 70×28: from 239 down to the panes' foot 209 + 14 + 30 = 253.
    // Key - / Key + 428..502: 74 wide, 2 under the row's foot 138.
    // Band 18,324 484×34: buttons 22, y 324 + 6; export 18 + 22 + 3;
    // master 502 - 120; loop box 6 + 76 left of it; the name from
    // 18 + 44 + 8 to 260 - 8.
    { "ReferenceCustomStandalone", { 520, 372, true, true }, {
        { { Lane::HzGlass, { 26, 42, 52, 46 } },
          { Lane::FreqKnob, { 205, 139, 110, 17 } },
          { Lane::NegCurveAmount, { 41, 255, 72, 15 } },
          { Lane::PosCurveAmount, { 407, 255, 72, 15 } },
          { Lane::CustomMinHz, { 118, 239, 70, 14 } },
          { Lane::CustomMaxHz, { 332, 239, 70, 14 } },
          { Lane::TargetMidi, { 428, 140, 74, 16 } } },
        { 382, 330, 120, 22 }, { 18, 330, 22, 22 }, { 43, 330, 22, 22 }, { 70, 324, 182, 34 }, { 300, 330, 76, 22 } } },
    // Original mode, hosted: the split fields 118/332,209 take the strips the
    // Custom fields had; no loop box.
    { "ReferenceOriginalHosted", { 520, 372, false, false }, {
        { { Lane::HzGlass, { 26, 42, 52, 46 } },
          { Lane::FreqKnob, { 205, 139, 110, 17 } },
          { Lane::OriginalFineNegHz, { 118, 239, 70, 14 } },
          { Lane::OriginalFinePosHz, { 332, 239, 70, 14 } },
          { Lane::TargetMidi, { 428, 140, 74, 16 } } },
        { 382, 330, 120, 22 }, { 18, 330, 22, 22 }, { 43, 330, 22, 22 }, { 70, 324, 182, 34 }, {} } },
    // Smallest window, s = 280 / 372, without the cents row: R 2->2 3->2
    // 5->4 6->5 8->6 12->9 15->11 16->12 17->13 18->14 20->15 22->17 40->30
    // 52->39 56->42 60->45 90->68 100->75 110->83 120->90. Glass 14,26
    // 372×47: 39 × max(47 - 12, 30). Knob 152,121 96: 83 wide, y 121 - 2 - 13.
    // Fields 93/254,158 53×21: from 181 to 158 + 10 + 22 = 190, at least 9.
    // Panes 35/311,146 54×45: strips 2 under their foot 191. Keys 329..386:
    // 57 wide, y 105 + 2. Band 14,243 372×26: buttons 17 at y 247; export
    // 14 + 17 + 2; master 386 - 90; loop box 296 - 5 - 57 (76 -> 57); the name from
    // 14 + 34 + 6 to 200 - 6.
    { "SmallestCustomStandalone", { 400, 280, true, true }, {
        { { Lane::HzGlass, { 20, 32, 39, 35 } },
          { Lane::FreqKnob, { 158, 106, 83, 13 } },
          { Lane::NegCurveAmount, { 35, 193, 54, 11 } },
          { Lane::PosCurveAmount, { 311, 193, 54, 11 } },
          { Lane::CustomMinHz, { 93, 181, 53, 9 } },
          { Lane::CustomMaxHz, { 254, 181, 53, 9 } },
          { Lane::TargetMidi, { 329, 107, 57, 12 } } },
        { 296, 247, 90, 17 }, { 14, 247, 17, 17 }, { 33, 247, 17, 17 }, { 54, 243, 140, 26 }, { 234, 247, 57, 17 } } },
};
// clang-format on

class AutomationPlacement : public ::testing::TestWithParam<PlacementCase>
{
};
} // namespace

TEST_P (AutomationPlacement, PutsEachPartBesideItsControl)
{
    const auto& c = GetParam();
    const auto layout = automationFor (c.face);

    for (int i = 0; i < Engine::numLanes; ++i)
    {
        const auto lane = Engine::laneAt (i);
        Rect expected;
        for (const auto& [l, r] : c.expected.strips)
            if (l == lane)
                expected = r;
        EXPECT_EQ (layout.strip (lane), expected) << "lane " << i;
    }
    EXPECT_EQ (layout.masterStrip, c.expected.master);
    EXPECT_EQ (layout.importButton, c.expected.importButton);
    EXPECT_EQ (layout.exportButton, c.expected.exportButton);
    EXPECT_EQ (layout.fileLabel, c.expected.fileLabel);
    EXPECT_EQ (layout.loopLengthBox, c.expected.loopBox);
}

INSTANTIATE_TEST_SUITE_P (, AutomationPlacement, ::testing::ValuesIn (placementCases),
                          [] (const auto& param) { return std::string (param.param.name); });

TEST (AutomationLayout, WhichStripsShowFollowsTheKnobModeAndTheShownControls)
{
    struct Case
    {
        bool custom, panesShown, splitShown;
        std::set<Lane> lanes;
    };
    const std::set<Lane> always { Lane::HzGlass, Lane::FreqKnob, Lane::TargetMidi };
    const auto with = [&always] (std::set<Lane> extra) {
        extra.insert (always.begin(), always.end());
        return extra;
    };
    const Case cases[] = {
        { true, true, true, with ({ Lane::NegCurveAmount, Lane::PosCurveAmount, Lane::CustomMinHz, Lane::CustomMaxHz }) },
        { true, false, true, with ({ Lane::CustomMinHz, Lane::CustomMaxHz }) },
        { false, true, true, with ({ Lane::OriginalFineNegHz, Lane::OriginalFinePosHz }) },
        { false, true, false, always }, // Original mode with the split fields hidden
    };

    for (const auto& c : cases)
    {
        Face face;
        face.custom = c.custom;
        face.panesShown = c.panesShown;
        face.splitShown = c.splitShown;
        EXPECT_EQ (shownLanes (automationFor (face)), c.lanes) << c.custom << c.panesShown << c.splitShown;
    }
}

TEST (AutomationLayout, ACurveStripGoesWithAPaneThatHasNoRoom)
{
    // The editor gives a pane no bounds when the field leaves it too little
    // width; its strip must not float under nothing.
    Face face;
    face.custom = true;
    auto editor = editorFor (face);
    editor.negCurvePane = {};

    AutomationLayoutInput in;
    in.panelVisible = true;
    in.customKnobMode = true;
    const auto lanes = shownLanes (tonvek::layoutAutomation (editor, in));
    EXPECT_EQ (lanes.count (Lane::NegCurveAmount), 0u);
    EXPECT_EQ (lanes.count (Lane::PosCurveAmount), 1u);
}

TEST (AutomationLayout, NothingShowsWhileThePanelIsOffOrTheSettingsAreOpen)
{
    for (const auto overlay : { false, true })
    {
        Face face;
        face.standalone = true;
        face.panelVisible = overlay; // the overlay hides even a visible panel
        face.overlayOpen = overlay;
        const auto layout = automationFor (face);
        EXPECT_TRUE (shownLanes (layout).empty());
        for (const auto& r : { layout.masterStrip, layout.importButton, layout.exportButton, layout.fileLabel, layout.loopLengthBox })
            EXPECT_EQ (r, Rect());
    }
}

TEST (AutomationLayout, TheFileNameShowsOnlyWithAFileAndRoomForIt)
{
    Face face;
    face.hasFile = false;
    EXPECT_TRUE (automationFor (face).fileLabel.isEmpty());

    // At the reference scale the name starts at 18 + 2 × 22 + 8 = 70 and
    // ends 8 short of the centre line; it needs a span wider than 20.
    const auto editor = editorFor (face);
    AutomationLayoutInput in;
    in.panelVisible = true;
    in.hasCurrentFile = true;
    in.editorWidth = 2 * (70 + 20 + 8);
    EXPECT_TRUE (tonvek::layoutAutomation (editor, in).fileLabel.isEmpty());
    in.editorWidth += 2;
    EXPECT_EQ (tonvek::layoutAutomation (editor, in).fileLabel, Rect (70, 324, 21, 34));
}

TEST (AutomationLayout, HoldsAcrossTheResizeRange)
{
    for (int w = 400; w <= 1600; w += 75)
        for (int h = 280; h <= 1200; h += 46)
            for (const auto custom : { false, true })
            {
                SCOPED_TRACE (juce::String (w) + " x " + juce::String (h) + (custom ? " Custom" : " Original"));
                Face face { w, h, custom, true };
                const auto editor = editorFor (face);
                const auto layout = automationFor (face);
                const auto R = [&editor] (int k) { return tonvek::scaledLength (k, editor.scale); };
                const Rect window (0, 0, w, h);

                for (const auto& r : layout.laneStrips)
                    EXPECT_TRUE (r.isEmpty() || window.contains (r)) << r.toString();

                EXPECT_TRUE (editor.hzGlass.contains (layout.strip (Lane::HzGlass)));
                EXPECT_LE (layout.strip (Lane::FreqKnob).getBottom(), editor.freqKnob.getY());
                // Centred to the pixel: a width of another parity leaves half a pixel.
                const auto knobStrip = layout.strip (Lane::FreqKnob);
                EXPECT_LE (std::abs ((2 * knobStrip.getX() + knobStrip.getWidth()) - (2 * editor.freqKnob.getX() + editor.freqKnob.getWidth())), 1);

                // Field strips hang under their fields down to the panes' foot.
                const auto fieldStrip = custom ? layout.strip (Lane::CustomMinHz) : layout.strip (Lane::OriginalFineNegHz);
                const auto field = custom ? editor.customMinField : editor.splitNegField;
                EXPECT_EQ (fieldStrip.getY(), field.getBottom() + R (2));
                EXPECT_EQ (fieldStrip.getWidth(), field.getWidth());
                EXPECT_GE (fieldStrip.getHeight(), R (12));

                // The bottom band: buttons, name, loop box and master in that
                // order from the left, none overlapping, all inside the band.
                const auto& band = editor.bottomBand;
                const Rect row[] = { layout.importButton, layout.exportButton, layout.fileLabel, layout.loopLengthBox, layout.masterStrip };
                for (size_t i = 0; i < std::size (row); ++i)
                {
                    EXPECT_TRUE (band.contains (row[i])) << i << " " << row[i].toString();
                    if (i > 0)
                    {
                        EXPECT_LE (row[i - 1].getRight(), row[i].getX()) << i;
                    }
                }
                EXPECT_EQ (layout.masterStrip.getRight(), band.getRight());
                EXPECT_EQ (layout.masterStrip.getHeight(), layout.importButton.getHeight());
                EXPECT_EQ (layout.masterStrip.getCentreY(), layout.importButton.getCentreY());
            }
}
