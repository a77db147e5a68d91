// The system key, Set to Key targets, the freeze and the knob-mode switch:
// every operation that turns notes into the `freqShift` value.

#include "processing/PluginProcessor.h"

#include "processing/ParameterLayout.h"
#include "core/ShiftMath.h"
#include "targeting/NoteUtils.h"

using tonvek::ShiftMath::noteFrequency;
using tonvek::ShiftMath::roundHalfEven;

namespace
{
    // Both the Original knob range and every Set to Key shift are bounded by this value.
    constexpr float maxShift = tonvek::maxShiftHz;

    /** The value of the knob range closest to 0: a Custom range need not contain 0. */
    float zeroWithin (float lo, float hi) noexcept
    {
        if (lo <= 0.0f && 0.0f <= hi)
            return 0.0f;
        // For example, the range 100 ... 800 gives 100, and -800 ... -100 gives -100.
        return lo > 0.0f ? lo : hi;
    }

    /** Limits v to lo ... hi, lo first: stays defined (and assertion-free) when
        MotionRec playback has left the Custom range inverted. */
    float clampToRange (float v, float lo, float hi) noexcept
    {
        // With an inverted range such as lo 200 and hi 100, a value of 150 gives 200 and a value
        // of 300 gives 100.
        return v < lo ? lo : std::min (v, hi);
    }

    float wholeCents (float cents) noexcept
    {
        // Limits cents to ±100 before rounding them to a whole value.
        return static_cast<float> (roundHalfEven (juce::jlimit (-100.0f, 100.0f, cents)));
    }
} // namespace

float TonvekAudioProcessor::getFreqShiftValue() const
{
    return freqShiftParam != nullptr ? freqShiftParam->get() : 0.0f;
}

float TonvekAudioProcessor::getEffectiveShiftHz() const
{
    const auto knob = getFreqShiftValue();
    if (! fields.customKnobMode.load())
        return knob;
    // In Custom mode the shift is base plus knob, and the sum is limited to ±maxShift.
    return juce::jlimit (-maxShift, maxShift, fields.customBaseShiftHz.load() + knob);
}

float TonvekAudioProcessor::getSetToKeyShiftHz (int note) const
{
    const auto key = fields.detectedMidi.load();
    float shift = 0.0f;

    if (fields.setToKeyCentsEnabled.load())
    {
        const auto tc = static_cast<float> (roundHalfEven (fields.targetCents.load()));
        const auto dc = fields.detectedCentsValid.load() ? static_cast<float> (roundHalfEven (fields.detectedCents.load())) : 0.0f;
        // Both sides use rounded cents, and detected cents count only once they are valid. If note
        // and cents match, the shift stays exactly 0.
        if (note != key || tc != dc)
            shift = noteFrequency (note, tc) - noteFrequency (key, dc);
    }
    else if (note != key)
    {
        shift = noteFrequency (note) - noteFrequency (key);
    }

    return juce::jlimit (-maxShift, maxShift, shift);
}

float TonvekAudioProcessor::getSystemKeyFrequencyForPitch() const
{
    // Detected cents apply only when cents are enabled and a detected value exists.
    const auto centsApply = fields.setToKeyCentsEnabled.load() && fields.detectedCentsValid.load();
    const auto cents = centsApply ? static_cast<float> (roundHalfEven (fields.detectedCents.load())) : 0.0f;
    return noteFrequency (fields.detectedMidi.load(), cents);
}

void TonvekAudioProcessor::writeShift (float hz)
{
    const auto custom = fields.customKnobMode.load();
    // Custom mode limits the knob to its own range, while Original mode uses ±maxShift.
    const auto lo = custom ? fields.customMinHz.load() : -maxShift;
    const auto hi = custom ? fields.customMaxHz.load() : maxShift;
    // A NaN would pass every clamp and reach the engines.
    if (freqShiftParam == nullptr || std::isnan (hz))
        return;

    const auto value = clampToRange (hz, lo, hi);

    freqShiftParam->beginChangeGesture();
    // The gesture is always opened, but the host is only notified when the value really changes.
    if (! tonvek::ShiftMath::approximatelyEqual (freqShiftParam->get(), value))
        freqShiftParam->setValueNotifyingHost (freqShiftParam->convertTo0to1 (value));
    freqShiftParam->endChangeGesture();
}

void TonvekAudioProcessor::setShiftHz (float hz)
{
    writeShift (hz);
}

void TonvekAudioProcessor::setTargetMidiNote (int note, bool recentre)
{
    note = TonvekNoteUtils::clampNote (note);
    fields.targetMidi.store (note);

    // Custom mode splits the shift between base and knob, while Original mode puts the whole Set
    // to Key shift on the knob.
    if (fields.customKnobMode.load())
        applyCustomTargetShift (note, recentre);
    else
        writeShift (getSetToKeyShiftHz (note));
}

void TonvekAudioProcessor::applyCustomTargetShift (int note, bool recentre)
{
    if (! fields.customKnobMode.load())
        return;

    const auto lo = fields.customMinHz.load();
    const auto hi = fields.customMaxHz.load();

    if (recentre)
    {
        const auto target = getSetToKeyShiftHz (note);
        fields.customCentreMidi.store (note);
        fields.customBaseShiftHz.store (target);
        // After recentring, the effective shift is the target plus zeroWithin, so it equals the
        // target exactly when the range contains 0.
        writeShift (zeroWithin (lo, hi));

        if (fields.customKeyFrozen.load())
        {
            // A Set to Key jump re-anchors the freeze; the step width stays.
            fields.freezeAnchorTargetMidi.store (note);
            fields.freezeAnchorShiftHz.store (target);
        }
        return;
    }

    const auto centre = fields.customCentreMidi.load();
    float target = 0.0f, atCentre = 0.0f;

    if (fields.customKeyFrozen.load())
    {
        const auto anchor = fields.freezeAnchorTargetMidi.load();
        const auto anchorShift = fields.freezeAnchorShiftHz.load();
        const auto semitone = fields.freezeSemitoneHz.load();
        // While frozen, the shift is linear in semitones. For example, anchor 60, anchor shift 0
        // and step 7 give 21 for note 63.
        target = static_cast<float> (note - anchor) * semitone + anchorShift;
        atCentre = static_cast<float> (centre - anchor) * semitone + anchorShift;
    }
    else
    {
        target = getSetToKeyShiftHz (note);
        atCentre = getSetToKeyShiftHz (centre);
    }

    // The knob carries what fits the range; the base carries the rest.
    const auto knob = clampToRange (target - atCentre, lo, hi);
    fields.customBaseShiftHz.store (target - knob);
    writeShift (knob);
}

void TonvekAudioProcessor::reapplyTarget()
{
    // Reuses the stored target after a key or cents change, without recentring.
    const auto target = fields.targetMidi.load();
    if (fields.customKnobMode.load())
        applyCustomTargetShift (target, false);
    else
        writeShift (getSetToKeyShiftHz (target));
}

void TonvekAudioProcessor::setSystemKeyMidi (int note)
{
    note = TonvekNoteUtils::clampNote (note);
    fields.detectedMidi.store (note);
    // detectedHz never includes cents.
    fields.detectedHz.store (noteFrequency (note));
    reapplyTarget();
    ++keyChangeCounter;
}

void TonvekAudioProcessor::pulseKeyStep (int direction)
{
    if (direction == 0)
        return;

    // Only the sign of direction matters. At the ends of the note range, clampNote keeps the
    // target where it is.
    const auto next = fields.targetMidi.load() + (direction >= 1 ? 1 : -1);
    setTargetMidiNote (TonvekNoteUtils::clampNote (next), false);
    ++keyChangeCounter;

    // Pulse the step parameter so that a host can record the step.
    auto* param = direction >= 1 ? keyStepUpParam : keyStepDownParam;
    if (param == nullptr)
        return;

    resettingKeyStepParams.store (true);
    param->beginChangeGesture();
    // If the value is low, it goes to 1 and back to 0. If it is already high, only the return to 0
    // runs. Both writes happen inside one gesture while the flag is raised.
    if (param->getValue() < 0.5f)
        param->setValueNotifyingHost (1.0f);
    if (param->getValue() >= 0.5f)
        param->setValueNotifyingHost (0.0f);
    param->endChangeGesture();
    resettingKeyStepParams.store (false);
}

void TonvekAudioProcessor::setCustomKnobMode (bool on)
{
    if (fields.customKnobMode.load() == on)
        return;

    if (on)
    {
        const auto knob = getFreqShiftValue();
        const auto target = fields.targetMidi.load();
        // The mode is stored before writeShift, so the Custom range bounds the knob.
        fields.customKnobMode.store (true);
        fields.customCentreMidi.store (target);
        const auto base = getSetToKeyShiftHz (target);
        fields.customBaseShiftHz.store (base);
        // Base plus knob keeps the old knob value, within the Custom range. For example, knob 300
        // and base 200 give a knob of 100.
        writeShift (knob - base);
    }
    else
    {
        // Read while still in Custom mode. After the mode switches off, writeShift limits the
        // value to ±maxShift.
        const auto effective = getEffectiveShiftHz();
        fields.customBaseShiftHz.store (0.0f);
        fields.customKeyFrozen.store (false);
        fields.customKnobMode.store (false);
        writeShift (effective);
    }

    ++keyChangeCounter;
}

void TonvekAudioProcessor::setCustomKeyFrozen (bool on)
{
    if (! fields.customKnobMode.load())
    {
        // A freeze exists only in Custom mode.
        fields.customKeyFrozen.store (false);
        return;
    }

    const auto target = fields.targetMidi.load();

    if (on)
    {
        const auto anchorShift = getEffectiveShiftHz();
        // Limited to 107 so that t + 1 stays a valid note. The step is at least 0.01 Hz.
        const auto t = juce::jlimit (-12, 107, target);
        fields.freezeAnchorTargetMidi.store (target);
        fields.freezeAnchorShiftHz.store (anchorShift);
        fields.freezeSemitoneHz.store (std::max (0.01f, noteFrequency (t + 1) - noteFrequency (t)));
        fields.customKeyFrozen.store (true);
        fields.customCentreMidi.store (target);
        fields.customBaseShiftHz.store (anchorShift);
        writeShift (zeroWithin (fields.customMinHz.load(), fields.customMaxHz.load()));
    }
    else
    {
        fields.customKeyFrozen.store (false);
        // Recomputes the split from the Set to Key shifts around the current centre.
        applyCustomTargetShift (target, false);
    }

    ++keyChangeCounter;
}

void TonvekAudioProcessor::setTargetCentsValue (float cents)
{
    // Cents cannot change while a Custom freeze holds the step.
    if (std::isnan (cents) || (fields.customKnobMode.load() && fields.customKeyFrozen.load()))
        return;

    fields.targetCents.store (wholeCents (cents));
    reapplyTarget();
    ++keyChangeCounter;
}

void TonvekAudioProcessor::setDetectedCentsValue (float cents)
{
    if (std::isnan (cents) || (fields.customKnobMode.load() && fields.customKeyFrozen.load()))
        return;

    fields.detectedCents.store (wholeCents (cents));
    fields.detectedCentsValid.store (true);
    reapplyTarget();
    ++keyChangeCounter;
}

void TonvekAudioProcessor::setSetToKeyCentsEnabled (bool on)
{
    // exchange returns the old value, so a switch from off to on is seen only once.
    const auto wasOn = fields.setToKeyCentsEnabled.exchange (on);

    // Switching on adopts the detected cents, so that the sound does not move.
    if (on && ! wasOn && fields.detectedCentsValid.load())
        fields.targetCents.store (static_cast<float> (roundHalfEven (fields.detectedCents.load())));

    reapplyTarget();
    ++keyChangeCounter;
}
