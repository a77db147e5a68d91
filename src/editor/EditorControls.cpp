// The editor's answers to its controls: each gesture goes to a named
// operation of the processor, and the face then shows what the processor made
// of it.

#include "editor/PluginEditor.h"

#include "processing/PluginProcessor.h"
#include "targeting/NoteUtils.h"

using namespace tonvek;

void TonvekAudioProcessorEditor::onKnobValueChange()
{
    // The processor keeps the shift inside the Custom range in Custom mode.
    processor.setShiftFromKnob (static_cast<float> (freqKnob.getValue()));
}

void TonvekAudioProcessorEditor::onSetKey()
{
    processor.setTargetToSystemKey();
    resyncPickersAndKnob();
}

void TonvekAudioProcessorEditor::onFreqShiftTitleClick()
{
    // The mode is read back from the processor after the toggle, so the knob range is applied
    // before the value and the pickers are shown in the new mode.
    processor.setCustomKnobMode (! processor.getFields().customKnobMode.load());
    applyKnobModeFromProcessor();
    showKnobValue();
    resyncPickersAndKnob();
    repaint();
}

void TonvekAudioProcessorEditor::onHzGlassChange (float hz)
{
    processor.setShiftFromHzGlass (hz);
    showKnobValue();
}

void TonvekAudioProcessorEditor::onSystemKeyPicked()
{
    const auto id = systemKeyBox.getSelectedId();
    // The flag is set while the editor itself changes the selection, so those changes do not feed
    // back into the processor; an id of 0 means nothing is selected.
    if (updatingSystemKeyBox || id <= 0)
        return;

    // Picker ids carry an offset; subtracting it gives the MIDI note.
    processor.setSystemKeyMidi (id - TonvekNoteUtils::pickerIdOffset);
    // A new system key makes the old detection candidates stale, so the strip is emptied and
    // hidden along with them.
    processor.clearDetectionCandidates();
    confidenceStrip.candidateCount = 0;
    confidenceStrip.selectedIndex = 0;
    confidenceStrip.setVisible (false);
    resyncPickersAndKnob();
}

void TonvekAudioProcessorEditor::onSetToKeyPicked()
{
    const auto id = setToKeyBox.getSelectedId();
    if (updatingSetToKeyBox || id <= 0)
        return;

    processor.setTargetMidiNote (id - TonvekNoteUtils::pickerIdOffset, true);
    resyncPickersAndKnob();
}

void TonvekAudioProcessorEditor::onKeyStep (int direction)
{
    processor.stepTargetFromEditor (direction);
    resyncPickersAndKnob();
}

void TonvekAudioProcessorEditor::onFreezeClicked()
{
    processor.setCustomKeyFrozen (freezeButton.getToggleState());
    resyncPickersAndKnob();
}

void TonvekAudioProcessorEditor::showTypeEditor (juce::TextEditor& editor, NoteKeyComboBox& box, const juce::String& text)
{
    editor.setBounds (box.getBounds());
    editor.setText (text, false);
    editor.setVisible (true);
    editor.toFront (false);
    editor.grabKeyboardFocus();
    editor.selectAll();
}

void TonvekAudioProcessorEditor::applyViewUpdate (const TypedInput::ViewUpdate& update)
{
    // The picker is left alone while its type editor covers it, so a processor update does not
    // change the selection under the user's typing.
    if (update.setToKeyPickerId > 0 && ! setToKeyTypeEditor.isVisible())
    {
        // The guard makes onSetToKeyPicked return early for this programmatic change and is reset
        // when the scope ends.
        const juce::ScopedValueSetter<bool> guard (updatingSetToKeyBox, true);
        setToKeyBox.setSelectedId (update.setToKeyPickerId, juce::dontSendNotification);
    }

    if (update.clearConfidenceCandidates)
    {
        confidenceStrip.candidateCount = 0;
        confidenceStrip.selectedIndex = 0;
        confidenceStrip.setVisible (false);
    }

    if (update.refreshSystemKeyPicker)
        refreshDetectedKeyBox();

    // The knob is set without notification, so onKnobValueChange does not send the value back to
    // the processor.
    if (update.refreshKnob)
        freqKnob.setValue (update.knobHz, juce::dontSendNotification);
}

void TonvekAudioProcessorEditor::onCandidateClicked (int index)
{
    // Candidate clicks are ignored during a hold and while a long hold's length is in use.
    if (detectHold.isHoldActive() || detectHold.isHoldLengthUsed())
        return;

    if (processor.chooseDetectionCandidate (index))
        resyncPickersAndKnob();

    // The strip is refreshed even when the processor refuses the choice.
    refreshConfidenceStrip();
}

void TonvekAudioProcessorEditor::onAcceptCandidates()
{
    // Accepting is blocked during a hold or a running detection, when the candidates are still
    // changing.
    if (detectHold.isHoldActive() || processor.getDetectionState().running.load())
        return;

    processor.acceptDetectionCandidates();
    confidenceStrip.candidateCount = 0;
    confidenceStrip.selectedIndex = 0;
    confidenceStrip.setVisible (false);
}
