// The editor's side of the knob modes: loading the knob and its range
// controls from the processor, and the mode menu.

#include "editor/PluginEditor.h"

#include "core/KnobMapping.h"
#include "editor/KnobModeMenu.h"
#include "processing/PluginProcessor.h"

#include <tuple>

namespace
{
// The Freq Shift title's colour shows the knob mode: one colour for Original, the other for
// Custom.
const juce::Colour originalTitleColour { 0xffa8c4cc };
const juce::Colour customTitleColour { 0xffc8a0ff };
} // namespace

// Compares all eleven knob-mode inputs, so a difference in any one of them counts as a change that
// needs a fresh apply.
bool TonvekAudioProcessorEditor::KnobModeInputs::operator== (const KnobModeInputs& o) const noexcept
{
    return std::tie (custom, frozen, pitchRatioMode, showSplits, showCurves, minHz, maxHz, negCurve, posCurve, fineNegHz, finePosHz)
           == std::tie (o.custom, o.frozen, o.pitchRatioMode, o.showSplits, o.showCurves, o.minHz, o.maxHz, o.negCurve, o.posCurve, o.fineNegHz,
                        o.finePosHz);
}

// Each field is loaded on its own, so the snapshot is taken one field at a time rather than all at
// once.
TonvekAudioProcessorEditor::KnobModeInputs TonvekAudioProcessorEditor::readKnobModeInputs() const noexcept
{
    const auto& f = processor.getFields();
    KnobModeInputs in;
    in.custom = f.customKnobMode.load();
    in.frozen = f.customKeyFrozen.load();
    in.pitchRatioMode = f.pitchRatioMode.load();
    in.showSplits = f.showMainFreqSplitter.load();
    in.showCurves = f.showCustomCurveWindows.load();
    in.minHz = f.customMinHz.load();
    in.maxHz = f.customMaxHz.load();
    in.negCurve = f.customNegCurveAmount.load();
    in.posCurve = f.customPosCurveAmount.load();
    in.fineNegHz = f.originalFineNegHz.load();
    in.finePosHz = f.originalFinePosHz.load();
    return in;
}

void TonvekAudioProcessorEditor::applyKnobModeFromProcessor()
{
    const auto& fields = processor.getFields();
    // The snapshot is stored before anything else, so that the timer's later comparison after a
    // state load sees these inputs as already applied.
    appliedKnobMode = readKnobModeInputs();
    const auto custom = fields.customKnobMode.load();

    // Sets the mode as a knob property, which the look-and-feel can read when it draws the knob.
    freqKnob.getProperties().set (FuturisticLookAndFeel::uvModeProperty, custom);
    freqShiftTitle.setColour (juce::Label::textColourId, custom ? customTitleColour : originalTitleColour);

    if (custom)
    {
        // The Custom mapping is built from the min and max Hz and the two curve amounts. The curve
        // panes get the same amounts, so they match the knob's throw.
        freqKnob.setMapping (tonvek::KnobMapping::customShape (fields.customMinHz.load(), fields.customMaxHz.load(),
                                                               fields.customNegCurveAmount.load(), fields.customPosCurveAmount.load()));
        negCurvePane.setAmount (fields.customNegCurveAmount.load());
        posCurvePane.setAmount (fields.customPosCurveAmount.load());
    }
    else
    {
        freqKnob.setMapping (tonvek::KnobMapping::originalShape (fields.originalFineNegHz.load(), fields.originalFinePosHz.load()));
    }

    customMinField.setVisible (custom);
    customMaxField.setVisible (custom);
    // The curve panes show only in Custom with the curve setting on. The splitter fields show only
    // in Original with the splitter setting on, so the two pairs are never shown together.
    const auto curvesShown = custom && fields.showCustomCurveWindows.load();
    negCurvePane.setVisible (curvesShown);
    posCurvePane.setVisible (curvesShown);
    const auto splitsShown = ! custom && fields.showMainFreqSplitter.load();
    splitNegField.setVisible (splitsShown);
    splitPosField.setVisible (splitsShown);

    freezeButton.setVisible (custom);
    // Sets the toggle without notification, so showing the stored freeze state does not trigger
    // the button's own handler.
    freezeButton.setToggleState (fields.customKeyFrozen.load(), juce::dontSendNotification);

    // All six side controls are repainted, whether this mode shows or hides them.
    for (juce::Component* c : { static_cast<juce::Component*> (&customMinField), static_cast<juce::Component*> (&customMaxField),
                                static_cast<juce::Component*> (&splitNegField), static_cast<juce::Component*> (&splitPosField),
                                static_cast<juce::Component*> (&negCurvePane), static_cast<juce::Component*> (&posCurvePane) })
        c->repaint();

    // Switching to Custom or narrowing its range pulls the shift inside.
    processor.clampShiftToCustomRange();

    freqKnob.setTooltip (tonvek::KnobModeMenu::knobTooltip (custom, fields.pitchRatioMode.load()));
    freqKnob.repaint();

    // The Custom-only children are sized by the layout, which depends on the mode.
    resized();
}

// After the processor clamps the shift, the pickers and knob are resynced so the knob shows the
// clamped value.
void TonvekAudioProcessorEditor::clampShiftToCustomRange()
{
    processor.clampShiftToCustomRange();
    resyncPickersAndKnob();
}

void TonvekAudioProcessorEditor::showKnobModeMenu()
{
    showMenuAtKnob (tonvek::KnobModeMenu::build (processor.getFields().customKnobMode.load()),
                    [this] (int item) { applyKnobModeChoice (item); });
}

void TonvekAudioProcessorEditor::applyKnobModeChoice (int menuItem)
{
    // An item that maps to no mode changes nothing.
    const auto custom = tonvek::KnobModeMenu::customModeForItem (menuItem);
    if (! custom)
        return;

    // The mode is written to the processor first and then read back. The knob value is shown after
    // that, because applying the mode can clamp the shift.
    processor.setCustomKnobMode (*custom);
    applyKnobModeFromProcessor();
    showKnobValue();
    resyncPickersAndKnob();
}
