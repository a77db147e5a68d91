#include "editor/AutomationLayout.h"

namespace tonvek
{
namespace
{
    using Lane = TonvekAutomationLane;
    using Rect = juce::Rectangle<int>;

    /** A strip of the given size centred under `control`, `gap` below it. */
    Rect centredBelow (Rect control, int width, int height, int gap)
    {
        return { control.getX() + (control.getWidth() - width) / 2, control.getBottom() + gap, width, height };
    }

    /** Under a range field, as wide as it, reaching down to the foot of the
        curve panes beside it (or of the field, when that is taller). */
    Rect belowField (Rect field, int gap, int paneHeight, int minHeight)
    {
        const int top = field.getBottom() + gap;
        const int bottom = field.getY() + field.getHeight() / 2 + std::max (field.getHeight(), paneHeight) / 2;
        return { field.getX(), top, field.getWidth(), std::max (bottom - top, minHeight) };
    }
} // namespace

AutomationLayout layoutAutomation (const EditorLayout& editor, const AutomationLayoutInput& in)
{
    AutomationLayout out;
    if (! in.panelVisible || in.settingsOverlayOpen)
        return out;

    const auto R = [scale = editor.scale] (int referencePx) { return scaledLength (referencePx, scale); };
    auto& strips = out.laneStrips;
    const auto at = [] (Lane lane) { return TonvekMotionRecEngine::index (lane); };

    // The Hz glass carries its own strip inside its left end.
    if (! editor.hzGlass.isEmpty())
    {
        const auto& glass = editor.hzGlass;
        const int w = std::max (std::min (glass.getWidth() / 4, R (52)), R (40));
        const int h = std::max (std::min (glass.getHeight() - 2 * R (8), R (52)), R (40));
        strips[at (Lane::HzGlass)] = { glass.getX() + R (8), glass.getY() + (glass.getHeight() - h) / 2, w, h };
    }

    if (! editor.freqKnob.isEmpty())
    {
        const auto& knob = editor.freqKnob;
        const int w = R (110);
        const int h = R (17);
        strips[at (Lane::FreqKnob)] = { knob.getX() + (knob.getWidth() - w) / 2, knob.getY() - R (3) - h, w, h };
    }

    const auto belowPane = [&] (Rect pane) {
        return centredBelow (pane, juce::jlimit (R (52), R (90), pane.getWidth()), R (15), R (2));
    };
    const auto underField = [&] (Rect field) { return belowField (field, R (2), R (60), R (12)); };

    if (in.customKnobMode)
    {
        if (in.curvePanesShown && ! editor.negCurvePane.isEmpty())
            strips[at (Lane::NegCurveAmount)] = belowPane (editor.negCurvePane);
        if (in.curvePanesShown && ! editor.posCurvePane.isEmpty())
            strips[at (Lane::PosCurveAmount)] = belowPane (editor.posCurvePane);
        if (! editor.customMinField.isEmpty())
            strips[at (Lane::CustomMinHz)] = underField (editor.customMinField);
        if (! editor.customMaxField.isEmpty())
            strips[at (Lane::CustomMaxHz)] = underField (editor.customMaxField);
    }
    else if (in.splitFieldsShown)
    {
        if (! editor.splitNegField.isEmpty())
            strips[at (Lane::OriginalFineNegHz)] = underField (editor.splitNegField);
        if (! editor.splitPosField.isEmpty())
            strips[at (Lane::OriginalFinePosHz)] = underField (editor.splitPosField);
    }

    const auto keys = editor.keyDownButton.getUnion (editor.keyUpButton);
    if (! keys.isEmpty())
        strips[at (Lane::TargetMidi)] = centredBelow (keys, juce::jlimit (R (52), R (100), keys.getWidth()), R (16), R (2));

    // The bottom band: file buttons at the left, the master strip at the
    // right, the file name and the loop box between them.
    const auto& band = editor.bottomBand;
    if (band.isEmpty())
        return out;

    const int side = band.getHeight() < 4 ? 1 : std::min (band.getHeight() - 2, R (22));
    const int buttonY = band.getY() + (band.getHeight() - side) / 2;
    out.importButton = { band.getX(), buttonY, side, side };
    out.exportButton = { band.getX() + side + R (3), buttonY, side, side };

    const int masterWidth = R (120);
    out.masterStrip = { band.getRight() - masterWidth, buttonY, masterWidth, side };

    const int labelStart = band.getX() + 2 * side + R (8);
    const int labelEnd = in.editorWidth / 2 - R (8);
    if (in.hasCurrentFile && labelEnd - labelStart > R (20))
        out.fileLabel = { labelStart, band.getY(), labelEnd - labelStart, band.getHeight() };

    // 76 rather than 56 wide: "4 bars" beside the box's arrow needs it,
    // down to the smallest window.
    if (in.standalone)
        out.loopLengthBox = { out.masterStrip.getX() - R (6) - R (76), buttonY, R (76), side };

    return out;
}
} // namespace tonvek
