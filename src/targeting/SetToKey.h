#pragma once

/** The Set to Key calculation: which shift moves the system key onto a
    target note, and how that shift splits between the knob and the Custom
    base. Pure functions of their arguments, so every caller (the editor's
    operations, MIDI notes on the audio thread, MotionRec playback) gets the
    same answer from the same state. */
namespace tonvek::SetToKey
{
/** The system key and the cents that take part in the calculation. */
struct Tuning
{
    int systemKeyMidi = 60;
    float systemCents = 0.0f;
    bool systemCentsValid = false;
    float targetCents = 0.0f;
    bool centsEnabled = true;
};

/** The knob's mode and range and the freeze, as far as a target needs them. */
struct KnobState
{
    bool custom = false;
    float minHz = -5000.0f; ///< Custom range, lower end
    float maxHz = 5000.0f;  ///< Custom range, upper end
    int centreMidi = 60;    ///< Custom mode: note at which the knob was centred
    bool frozen = false;
    int freezeAnchorMidi = 60;
    float freezeAnchorShiftHz = 0.0f;
    float freezeSemitoneHz = 7.0f;
};

/** What a target does to the knob state. */
struct TargetShift
{
    float knobHz = 0.0f;         ///< the knob value to write (within the knob's range)
    float baseHz = 0.0f;         ///< Custom mode: the part outside the knob
    int centreMidi = 60;         ///< Custom mode: the centre after the move
    bool reanchorFreeze = false; ///< a recentring jump moves the freeze anchor here
};

/** S(note): the hertz that move the system key onto `note`, -5000 ... 5000.
    Exactly 0 when note and cents equal the key's. */
float shiftHz (const Tuning& tuning, int note) noexcept;

/** The frequency the Pitchshifters ratio is taken around: the system key,
    with its cents when they apply. */
float systemKeyHz (const Tuning& tuning) noexcept;

/** The knob (and, in Custom mode, the base and centre) for a target note.
    `recentre` makes the target the Custom centre, as a picked or typed
    note does; steps and MIDI notes keep the centre. */
TargetShift forTarget (const Tuning& tuning, const KnobState& knob, int note, bool recentre) noexcept;

/** The value of lo ... hi closest to 0: a Custom range need not contain 0. */
float zeroWithin (float lo, float hi) noexcept;

/** v limited to lo ... hi, lo first, so an inverted range stays defined. */
float clampToRange (float v, float lo, float hi) noexcept;

/** Cents as the user sets them: -100 ... 100, whole numbers (halves to even). */
float wholeCents (float cents) noexcept;
} // namespace tonvek::SetToKey
