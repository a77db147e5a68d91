#include "processing/TypedInput.h"

#include "processing/PluginProcessor.h"
#include "targeting/NoteUtils.h"

namespace tonvek::TypedInput
{
namespace
{
    int setToKeyPickerIdOf (const TonvekAudioProcessor& processor)
    {
        return processor.fields.targetMidi.load() + TonvekNoteUtils::pickerIdOffset;
    }

    void showKnob (ViewUpdate& update, const TonvekAudioProcessor& processor)
    {
        update.refreshKnob = true;
        update.knobHz = processor.getFreqShiftValue();
    }
} // namespace

ViewUpdate applyTypedInput (TonvekAudioProcessor& processor, const juce::String& text)
{
    ViewUpdate update;
    const auto note = TonvekNoteUtils::nameToMidi (text);

    if (note >= TonvekNoteUtils::lowestNote)
    {
        // A typed target recentres the Custom range, like a picked one.
        processor.setTargetMidiNote (note, true);
        update.setToKeyPickerId = setToKeyPickerIdOf (processor);
        update.refreshSystemKeyPicker = true;
    }
    else if (text.trim().isEmpty())
    {
        return update;
    }
    else
    {
        auto hz = TonvekNoteUtils::parseHzText (text);

        if (processor.fields.customKnobMode.load())
        {
            const auto lo = processor.fields.customMinHz.load();
            const auto hi = processor.fields.customMaxHz.load();
            hz = hz < lo ? lo : std::min (hz, hi);
        }

        // Playback must not overwrite the typed value at once.
        processor.getMotionRec().markLaneTouched (TonvekAutomationLane::HzGlass);
        processor.setShiftHz (hz);
    }

    showKnob (update, processor);
    return update;
}

ViewUpdate applyDetectedKeyText (TonvekAudioProcessor& processor, const juce::String& text)
{
    ViewUpdate update;
    update.refreshSystemKeyPicker = true;

    const auto note = TonvekNoteUtils::nameToMidi (text);
    if (note < TonvekNoteUtils::lowestNote)
        return update;

    processor.setSystemKeyMidi (note);
    processor.clearDetectionCandidates();
    update.clearConfidenceCandidates = true;
    update.setToKeyPickerId = setToKeyPickerIdOf (processor);
    showKnob (update, processor);
    return update;
}
} // namespace tonvek::TypedInput
