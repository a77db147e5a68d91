/*
 * Computes Set to Key shifts as differences of ShiftMath::noteFrequency values, with every cents
 * value rounded to whole cents first. forTarget splits a shift between the knob and the Custom
 * base, and the range helpers keep values in bounds.
 */
#include "targeting/SetToKey.h"

#include "core/Ranges.h"
#include "core/ShiftMath.h"

#include <algorithm>

namespace tonvek::SetToKey
{
using ShiftMath::noteFrequency;
using ShiftMath::roundHalfEven;

namespace
{
    float rounded (float cents) noexcept { return static_cast<float> (roundHalfEven (cents)); }
} // namespace

float shiftHz (const Tuning& tuning, int note) noexcept
{
    const auto key = tuning.systemKeyMidi;
    float shift = 0.0f;

    if (tuning.centsEnabled)
    {
        const auto tc = rounded (tuning.targetCents);
        const auto dc = tuning.systemCentsValid ? rounded (tuning.systemCents) : 0.0f;
        // When the note and the rounded cents both match the key, the subtraction is skipped, so
        // the result is exactly 0 instead of a float residue.
        if (note != key || tc != dc)
            shift = noteFrequency (note, tc) - noteFrequency (key, dc);
    }
    else if (note != key)
    {
        shift = noteFrequency (note) - noteFrequency (key);
    }

    return std::clamp (shift, -maxShiftHz, maxShiftHz);
}

float systemKeyHz (const Tuning& tuning) noexcept
{
    // Unlike shiftHz, which uses 0 for invalid system cents but still applies the target cents,
    // this uses no cents unless they are both enabled and valid.
    const auto centsApply = tuning.centsEnabled && tuning.systemCentsValid;
    return noteFrequency (tuning.systemKeyMidi, centsApply ? rounded (tuning.systemCents) : 0.0f);
}

TargetShift forTarget (const Tuning& tuning, const KnobState& knob, int note, bool recentre) noexcept
{
    TargetShift result;
    result.centreMidi = knob.centreMidi;

    if (! knob.custom)
    {
        result.knobHz = shiftHz (tuning, note);
        return result;
    }

    if (recentre)
    {
        result.centreMidi = note;
        result.baseHz = shiftHz (tuning, note);
        result.knobHz = zeroWithin (knob.minHz, knob.maxHz);
        result.reanchorFreeze = knob.frozen;
        return result;
    }

    // While frozen, steps move by the frozen semitone width from the anchor
    // (no +-5000 clamp: the base may carry any amount).
    const auto shiftOf = [&] (int n) {
        if (knob.frozen)
            return static_cast<float> (n - knob.freezeAnchorMidi) * knob.freezeSemitoneHz + knob.freezeAnchorShiftHz;
        return shiftHz (tuning, n);
    };

    const auto target = shiftOf (note);
    const auto atCentre = shiftOf (knob.centreMidi);

    // The knob carries what fits the range; the base carries the rest.
    result.knobHz = clampToRange (target - atCentre, knob.minHz, knob.maxHz);
    // Knob plus base always equals the target: with range -200 … 200, a target of 700 and a centre
    // shift of 100, the knob gets 200 and the base 500.
    result.baseHz = target - result.knobHz;
    return result;
}

float zeroWithin (float lo, float hi) noexcept
{
    if (lo <= 0.0f && 0.0f <= hi)
        return 0.0f;
    // A range wholly above 0 gives lo (100 … 500 gives 100), and one wholly below gives hi.
    return lo > 0.0f ? lo : hi;
}

float clampToRange (float v, float lo, float hi) noexcept
{
    return v < lo ? lo : std::min (v, hi);
}

float wholeCents (float cents) noexcept
{
    return rounded (std::clamp (cents, -centsLimit, centsLimit));
}
} // namespace tonvek::SetToKey
