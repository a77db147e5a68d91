// The editor's periodic refresh and the helpers that bring its key area in
// step with the processor.

#include "editor/PluginEditor.h"

#include "processing/PluginProcessor.h"
#include "targeting/NoteUtils.h"

namespace
{
/** The timer leaves the knob alone within this distance of the shift. */
constexpr double knobFollowToleranceHz = 0.0005;
} // namespace

void TonvekAudioProcessorEditor::timerCallback()
{
    if (! isUserHoldingKnob() && std::abs (freqKnob.getValue() - static_cast<double> (processor.getFreqShiftValue())) > knobFollowToleranceHz)
        showKnobValue();

    followMotionRec();

    const auto counter = processor.getKeyChangeCounter();
    const auto loads = processor.getStateLoadCounter();
    if (counter != seenKeyChangeCounter || loads != seenStateLoadCounter)
    {
        seenKeyChangeCounter = counter;

        // A loaded state may bring another knob mode, range or freeze.
        if (loads != seenStateLoadCounter && ! (readKnobModeInputs() == appliedKnobMode))
            applyKnobModeFromProcessor();
        seenStateLoadCounter = loads;

        resyncPickersAndKnob();
    }

    runDetectionStep();

    // The glass repaints itself when its shown text changes; a shift written
    // elsewhere is repainted here at once.
    const auto shift = processor.getFreqShiftValue();
    if (shift != lastShownShiftHz)
    {
        lastShownShiftHz = shift;
        hzGlass.repaint();
    }

    updateTempoLabel();

    // A loaded state may switch the tips as well.
    if (tips.isEnabled() != processor.getFields().tooltipsEnabled.load())
        tips.setEnabled (processor.getFields().tooltipsEnabled.load());
    tips.timerStep();
}

bool TonvekAudioProcessorEditor::isUserHoldingKnob() const
{
    return freqKnob.getThumbBeingDragged() >= 0 || freqKnob.isMouseButtonDown() || hzGlass.isMouseButtonDown (true);
}

void TonvekAudioProcessorEditor::followMotionRec()
{
    // The panel knows which lanes play into which controls; the editor only repaints them.
    const auto follow = automationPanel.playbackFollow();
    const auto& fields = processor.getFields();

    if (follow.negCurvePane)
        negCurvePane.setAmount (fields.customNegCurveAmount.load());
    if (follow.posCurvePane)
        posCurvePane.setAmount (fields.customPosCurveAmount.load());

    if (follow.customRangeFields)
    {
        customMinField.repaint();
        customMaxField.repaint();
    }

    if (follow.splitFields)
    {
        splitNegField.repaint();
        splitPosField.repaint();
    }

    if (follow.knobCurves)
    {
        // The knob's throw follows the played curves at once.
        auto shape = freqKnob.getMapping();
        shape.negCurve = juce::jlimit (-1.0, 1.0, static_cast<double> (fields.customNegCurveAmount.load()));
        shape.posCurve = juce::jlimit (-1.0, 1.0, static_cast<double> (fields.customPosCurveAmount.load()));
        freqKnob.setMapping (shape);
        freqKnob.repaint();
    }
}

void TonvekAudioProcessorEditor::updateTempoLabel()
{
    if (! processor.isStandalone())
        return;

    const auto text = juce::String (processor.getDisplayBpm(), 2) + " BPM";
    if (bpmLabel.getText() != text)
        bpmLabel.setText (text, juce::dontSendNotification);
}

//==============================================================================
void TonvekAudioProcessorEditor::resyncPickersAndKnob()
{
    selectSetToKeyItem();
    refreshDetectedKeyBox();
    showKnobValue();

    // The readouts read their cents when they paint; a key change may have moved them.
    systemKeyCents.repaint();
    setToKeyCents.repaint();
}

void TonvekAudioProcessorEditor::selectSetToKeyItem()
{
    if (setToKeyTypeEditor.isVisible())
        return;

    const juce::ScopedValueSetter<bool> guard (updatingSetToKeyBox, true);
    setToKeyBox.setSelectedId (processor.getFields().targetMidi.load() + TonvekNoteUtils::pickerIdOffset, juce::dontSendNotification);
}

void TonvekAudioProcessorEditor::selectSystemKeyItem()
{
    const juce::ScopedValueSetter<bool> guard (updatingSystemKeyBox, true);
    systemKeyBox.setSelectedId (processor.getFields().detectedMidi.load() + TonvekNoteUtils::pickerIdOffset, juce::dontSendNotification);
}

void TonvekAudioProcessorEditor::showKnobValue()
{
    freqKnob.setValue (processor.getFreqShiftValue(), juce::dontSendNotification);
}

bool TonvekAudioProcessorEditor::isDetectionPending() const
{
    const auto& run = processor.getDetectionState();
    return run.running.load() || run.resultReady.load();
}

void TonvekAudioProcessorEditor::refreshDetectedKeyBox()
{
    const auto& fields = processor.getFields();
    const auto wasShowingSystemCents = systemKeyCents.isVisible();
    const auto wasShowingTargetCents = setToKeyCents.isVisible();
    const auto frozen = fields.customKnobMode.load() && fields.customKeyFrozen.load();
    const auto pending = detectHold.isDetecting() || isDetectionPending();

    if (! systemKeyTypeEditor.isVisible() && ! pending)
        selectSystemKeyItem();

    // While a detection is pending the readout stays hidden until its result.
    if (! pending)
    {
        systemKeyCents.setVisible (fields.showDetectCents.load() && fields.detectedCentsValid.load());
        systemKeyCents.setEnabled (! frozen);
    }

    setToKeyCents.setVisible (fields.setToKeyCentsEnabled.load());
    setToKeyCents.setEnabled (! frozen);
    settings.bringToFront();

    if (systemKeyCents.isVisible() != wasShowingSystemCents || setToKeyCents.isVisible() != wasShowingTargetCents)
        resized();
}

void TonvekAudioProcessorEditor::refreshConfidenceStrip()
{
    const auto& fields = processor.getFields();
    const auto& run = processor.getDetectionState();
    const auto count = juce::jlimit (0, DetectConfidenceStrip::maxCandidates, run.confidenceCount.load());

    if (! fields.showConfidenceKeys.load() || count == 0)
    {
        confidenceStrip.candidateCount = 0;
        confidenceStrip.setVisible (false);
        return;
    }

    for (int i = 0; i < DetectConfidenceStrip::maxCandidates; ++i)
    {
        const auto slot = static_cast<size_t> (i);
        const auto pitchClass = run.confidencePitchClasses[slot].load();
        confidenceStrip.candidateNames[slot] = i < count && pitchClass >= 0 ? TonvekNoteUtils::midiToName (pitchClass % 12 + 48) : juce::String();
        confidenceStrip.candidateScores[slot] = i < count ? run.confidenceScores[slot].load() : 0.0f;
    }

    confidenceStrip.candidateCount = count;
    confidenceStrip.selectedIndex = juce::jlimit (0, count - 1, run.confidenceSelected.load());

    // A timed run replaces the candidates when it ends; a hold shows its live preview.
    const auto hiddenByRun = run.running.load() && ! run.holdRun.load() && ! detectHold.isHoldLengthUsed();
    confidenceStrip.setVisible (! hiddenByRun);
    confidenceStrip.repaint();
}

void TonvekAudioProcessorEditor::setDetectKeyButtonIdleText()
{
    const auto changed = detectKeyButton.busy || detectKeyButton.getButtonText() != "DETECT KEY";
    detectKeyButton.busy = false;
    detectButtonBusyShown = false;
    detectKeyButton.setButtonText ("DETECT KEY");
    if (changed)
        detectKeyButton.repaint();
}
