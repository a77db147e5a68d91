/*
 * Implements the knob's throws as pairs of inverse functions. proportionToValue clamps the
 * proportion and valueToProportion clamps the hertz to the shape's range, then each dispatches on
 * customMode to a per-half mapping. Original mode is piecewise linear, with one segment per half,
 * or two when splitIsPresent. Custom mode uses curveShare on the positive half and its complement
 * curveRest on the negative one, inverted through the exponent's reciprocal.
 */
#include "core/KnobMapping.h"

#include <algorithm>
#include <cmath>

namespace tonvek::KnobMapping
{
namespace
{
    double clampTo (double x, double lo, double hi) noexcept
    {
        return std::min (std::max (x, lo), hi);
    }

    // Spans that have collapsed to nothing still divide without blowing up.
    double divisor (double span) noexcept
    {
        return span < 1.0e-9 ? 1.0e-9 : span;
    }

    /** 1 - e(u), computed without cancellation: the negative half is
        minimum * (1 - e), and its values near 0 Hz must keep their digits. */
    double curveRest (double u, double amount) noexcept
    {
        const auto k = curveExponent (amount);
        // For a >= 0 the complement is (1 - u)^k itself; it runs from 1 at u = 0 (the minimum) to
        // 0 at u = 1 (0 Hz).
        return amount >= 0.0 ? std::pow (1.0 - u, k) : 1.0 - std::pow (u, k);
    }

    double customValue (const Shape& s, double p) noexcept
    {
        if (p < 0.5)
        {
            const auto u = clampTo (2.0 * p, 0.0, 1.0);
            // e.g. p = 0.25, a = 0: u = 0.5 and rest 0.5, so a minimum of -1000 Hz gives -500 Hz.
            return s.minimum * curveRest (u, s.negCurve);
        }

        const auto u = clampTo (2.0 * (p - 0.5), 0.0, 1.0);
        // e.g. p = 0.75, a = 1: share 1 - 0.5^16, almost the whole maximum.
        return s.maximum * curveShare (u, s.posCurve);
    }

    double customProportion (const Shape& s, double v) noexcept
    {
        if (v < 0.0)
        {
            // rest = 1 - u, the distance from 0 Hz as a share of the half.
            const auto rest = clampTo (-v / divisor (-s.minimum), 0.0, 1.0);
            const auto invK = 1.0 / curveExponent (s.negCurve);
            // Inverts curveRest: rest = (1 - u)^k gives u = 1 - rest^(1/k), rest = 1 - u^k gives u
            // = (1 - rest)^(1/k); then p = u / 2.
            return s.negCurve >= 0.0 ? 0.5 * (1.0 - std::pow (rest, invK))
                                     : 0.5 * std::pow (1.0 - rest, invK);
        }

        const auto u = clampTo (v / divisor (s.maximum), 0.0, 1.0);
        const auto invK = 1.0 / curveExponent (s.posCurve);
        const auto e = s.posCurve >= 0.0 ? 1.0 - std::pow (1.0 - u, invK) : std::pow (u, invK);
        return 0.5 + 0.5 * e;
    }

    double originalValue (const Shape& s, double p) noexcept
    {
        if (p < 0.5)
        {
            if (! splitIsPresent (s.fineNeg, s.minimum))
                return s.minimum * (1.0 - 2.0 * p);

            const auto d = clampTo (s.fineNeg, 0.0, -s.minimum);
            // Outer quarter, minimum ... -d; e.g. minimum -5000, d 100, p 0.125 gives -2550.
            if (p < 0.25)
                return s.minimum + (-d - s.minimum) * 4.0 * p;
            return -d + (p - 0.25) * 4.0 * d;
        }

        if (! splitIsPresent (s.finePos, s.maximum))
            return (2.0 * p - 1.0) * s.maximum;

        const auto d = clampTo (s.finePos, 0.0, s.maximum);
        // Inner quarter 0 ... d, then outer quarter d ... maximum; d 100 at p 0.625 gives 50 Hz.
        if (p < 0.75)
            return (p - 0.5) * 4.0 * d;
        return d + (s.maximum - d) * (p - 0.75) * 4.0;
    }

    double originalProportion (const Shape& s, double v) noexcept
    {
        if (v < 0.0)
        {
            if (! splitIsPresent (s.fineNeg, s.minimum))
                return 0.5 * (v - s.minimum) / divisor (-s.minimum);

            const auto d = clampTo (s.fineNeg, 0.0, -s.minimum);
            if (v < -d)
                return 0.25 * (v - s.minimum) / divisor (-d - s.minimum);
            return 0.25 + 0.25 * (v + d) / divisor (d);
        }

        if (! splitIsPresent (s.finePos, s.maximum))
            return 0.5 + 0.5 * v / divisor (s.maximum);

        const auto d = clampTo (s.finePos, 0.0, s.maximum);
        if (v < d)
            return 0.5 + 0.25 * v / divisor (d);
        return 0.75 + 0.25 * (v - d) / divisor (s.maximum - d);
    }
} // namespace

Shape originalShape (float fineNegHz, float finePosHz) noexcept
{
    Shape s;
    s.customMode = false;
    s.minimum = -static_cast<double> (maxShiftHz);
    s.maximum = static_cast<double> (maxShiftHz);
    // Negative fields count as magnitudes, and std::max turns a NaN into 0.
    s.fineNeg = std::max (0.0, std::abs (static_cast<double> (fineNegHz)));
    s.finePos = std::max (0.0, std::abs (static_cast<double> (finePosHz)));
    return s;
}

Shape customShape (float minHz, float maxHz, float negCurve, float posCurve) noexcept
{
    Shape s;
    s.customMode = true;
    // Only the ends near 0 are enforced: a minimum field of 0 becomes -1 Hz and a maximum of 0
    // becomes 1 Hz.
    s.minimum = static_cast<double> (std::min (minHz, customMinHighestHz));
    s.maximum = static_cast<double> (std::max (maxHz, customMaxLowestHz));
    s.negCurve = static_cast<double> (std::clamp (negCurve, -curveAmountLimit, curveAmountLimit));
    s.posCurve = static_cast<double> (std::clamp (posCurve, -curveAmountLimit, curveAmountLimit));
    return s;
}

double proportionToValue (const Shape& shape, double proportion) noexcept
{
    const auto p = clampTo (proportion, 0.0, 1.0);
    return shape.customMode ? customValue (shape, p) : originalValue (shape, p);
}

double valueToProportion (const Shape& shape, double hz) noexcept
{
    const auto v = clampTo (hz, shape.minimum, shape.maximum);
    return shape.customMode ? customProportion (shape, v) : originalProportion (shape, v);
}

bool splitIsPresent (double split, double rangeEnd) noexcept
{
    // With a range end of 5000, splits strictly between 0.5 and 4999.5 Hz count.
    return split > 0.5 && split < std::abs (rangeEnd) - 0.5;
}

double curveExponent (double amount) noexcept
{
    return std::abs (amount) * 15.0 + 1.0;
}

double curveShare (double u, double amount) noexcept
{
    const auto k = curveExponent (amount);
    // e(0) = 0 and e(1) = 1 for either sign; amount 1 at u = 0.1 gives 1 - 0.9^16 ≈ 0.815.
    return amount >= 0.0 ? 1.0 - std::pow (1.0 - u, k) : std::pow (u, k);
}
} // namespace tonvek::KnobMapping
