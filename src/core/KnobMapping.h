#pragma once

#include "core/Ranges.h"

/** The FREQ SHIFT knob's throw: where along its travel (a proportion,
    0 at the left stop, 0.5 at 0 Hz, 1 at the right stop) each shift in Hz
    sits, in both directions. The knob and anything that has to agree with it
    share these definitions.

    Original mode spans the range linearly per half, except that a fine split
    d on a side gives the inner quarter of the travel to 0 ... d and the outer
    quarter to the rest of that half. Custom mode bends each half with a curve
    amount a: with k = |a| * 15 + 1 and u the position within the half (0 at
    its left end), the half's share reached is e(u) = 1 - (1 - u)^k for a >= 0
    and u^k for a < 0, so 0 is linear and |a| = 1 gives the exponent 16.
*/
namespace tonvek::KnobMapping
{
/** The knob's value interval in Hz: the `freqShift` parameter's step, held as
    the exact decimal so that the knob's value grid lands on whole hertz. */
inline constexpr double intervalHz = 0.001;
static_assert (static_cast<float> (intervalHz) == shiftStepHz);

/** Everything the throw depends on. The range ends are expected on either
    side of 0; the splits are magnitudes; the curves -1 ... 1. */
struct Shape
{
    bool customMode = false;
    double minimum = -static_cast<double> (maxShiftHz);
    double maximum = static_cast<double> (maxShiftHz);
    double fineNeg = 0.0;  ///< Original mode: fine zone below 0 Hz
    double finePos = 0.0;  ///< Original mode: fine zone above 0 Hz
    double negCurve = 0.0; ///< Custom mode: bend of the negative half
    double posCurve = 0.0; ///< Custom mode: bend of the positive half
};

/** The Original-mode shape for the processor's split fields: the full
    -5000 ... 5000 Hz with the splits taken as magnitudes. */
Shape originalShape (float fineNegHz, float finePosHz) noexcept;

/** The Custom-mode shape for the processor's range and curve fields: the
    range never narrower than -1 ... 1 Hz, the curves limited to -1 ... 1. */
Shape customShape (float minHz, float maxHz, float negCurve, float posCurve) noexcept;

/** The shift at a proportion of the travel (clamped to 0 ... 1). */
double proportionToValue (const Shape& shape, double proportion) noexcept;

/** The proportion of the travel at a shift (clamped to the range). */
double valueToProportion (const Shape& shape, double hz) noexcept;

/** A split is a fine zone only when it is clearly inside its half: within
    half a hertz of 0 or of the range end the half stays linear. */
bool splitIsPresent (double split, double rangeEnd) noexcept;

/** The curve exponent k = |amount| * 15 + 1. */
double curveExponent (double amount) noexcept;

/** e(u): the share of a Custom half reached at the position u (0 ... 1)
    within it, for a curve amount. */
double curveShare (double u, double amount) noexcept;
} // namespace tonvek::KnobMapping
