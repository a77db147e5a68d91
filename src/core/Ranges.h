#pragma once

/** The ranges and limits of the values that every layer shares: the shift,
    the knob's Custom range, its fine splits and curves. Each is declared
    once; setters, the state document and MotionRec playback clamp to these. */
namespace tonvek
{
inline constexpr float maxShiftHz = 5000.0f; ///< the shift spans -maxShiftHz ... maxShiftHz
inline constexpr float shiftStepHz = 0.001f; ///< the `freqShift` interval

/** Custom knob range: its lower end stays below 0 and its upper end
    above, so the knob always spans at least -1 ... 1 Hz. */
inline constexpr float customMinLowestHz = -maxShiftHz;
inline constexpr float customMinHighestHz = -1.0f;
inline constexpr float customMaxLowestHz = 1.0f;
inline constexpr float customMaxHighestHz = maxShiftHz;

/** Custom curve amounts: -1 (slow start) ... 0 (linear) ... 1 (fast start). */
inline constexpr float curveAmountLimit = 1.0f;

/** Original-mode fine splits, stored as magnitudes up to the half range. */
inline constexpr float maxFineSplitHz = maxShiftHz;

/** User cents of the system key and the target are whole numbers in -100 ... 100. */
inline constexpr float centsLimit = 100.0f;
} // namespace tonvek
