/*
 * Applies text committed in the editor's typed fields to the processor and returns a ViewUpdate
 * that says what the view must refresh. Both functions first parse the text with nameToMidi, and
 * any result below lowestNote counts as "not a note name".
 */
#include "processing/TypedInput.h"

#include "processing/PluginProcessor.h"
#include "targeting/NoteUtils.h"

namespace tonvek::TypedInput
{
namespace
{
    // The picker id is read back after the change, so it follows the processor's stored target
    // rather than the typed note.
    int setToKeyPickerIdOf (const TonvekAudioProcessor& processor)
    {
        return processor.getFields().targetMidi.load() + TonvekNoteUtils::pickerIdOffset;
    }

    void showKnob (ViewUpdate& update, const TonvekAudioProcessor& processor)
    {
        update.refreshKnob = true;
        // Read after the change, so the knob shows the shift the processor actually holds.
        update.knobHz = processor.getFreqShiftValue();
    }
} // namespace

ViewUpdate applyTypedInput (TonvekAudioProcessor& processor, const juce::String& text)
{
    ViewUpdate update;
    const auto note = TonvekNoteUtils::nameToMidi (text);

    // Note names are tried before hertz, so text that parses as a note never reaches parseHzText.
    if (note >= TonvekNoteUtils::lowestNote)
    {
        // A typed target recentres the Custom range, like a picked one.
        processor.setTargetMidiNote (note, true);
        update.setToKeyPickerId = setToKeyPickerIdOf (processor);
        update.refreshSystemKeyPicker = true;
    }
    else if (text.trim().isEmpty())
    {
        // The default ViewUpdate has id 0 and every flag false, so blank text leaves the whole
        // view untouched.
        return update;
    }
    else
    {
        // Held against playback and kept within the Custom range, like an Hz glass drag.
        processor.setShiftFromHzGlass (TonvekNoteUtils::parseHzText (text));
    }

    // Both the note path and the hertz path change the shift, so both end by showing the knob.
    showKnob (update, processor);
    return update;
}

ViewUpdate applyDetectedKeyText (TonvekAudioProcessor& processor, const juce::String& text)
{
    ViewUpdate update;
    update.refreshSystemKeyPicker = true;

    const auto note = TonvekNoteUtils::nameToMidi (text);
    // Only refreshSystemKeyPicker is set here, so the picker goes back to showing the processor's
    // current system key.
    if (note < TonvekNoteUtils::lowestNote)
        return update;

    processor.setSystemKeyMidi (note);
    // The processor's list is cleared here, and the flag below tells the view to hide the strip
    // that showed it.
    processor.clearDetectionCandidates();
    update.clearConfidenceCandidates = true;
    update.setToKeyPickerId = setToKeyPickerIdOf (processor);
    showKnob (update, processor);
    return update;
}
} // namespace tonvek::TypedInput
