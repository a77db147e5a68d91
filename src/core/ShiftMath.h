#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

/** Small numeric rules shared by the Set to Key logic and the engines. */
namespace tonvek::ShiftMath
{
/** Equal-tempered frequency of a note with cents, in single precision:
    f(n, c) = 440 * 2^((n - 69) / 12) * 2^(c / 1200). */
inline float noteFrequency (int note, float cents = 0.0f) noexcept
{
    return 440.0f * std::pow (2.0f, static_cast<float> (note - 69) / 12.0f) * std::pow (2.0f, cents / 1200.0f);
}

/** Nearest integer, halves to even. */
inline double roundHalfEven (double x) noexcept
{
    return std::nearbyint (x);
}

/** Equality with an absolute tolerance of the smallest normal float and a
    relative one of float epsilon; infinities compare exactly. */
inline bool approximatelyEqual (float a, float b) noexcept
{
    if (a == b)
        return true;
    if (std::isinf (a) || std::isinf (b))
        return false;

    const auto diff = std::abs (a - b);
    return diff <= std::numeric_limits<float>::min()
           || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

/** One-pole smoothing coefficient for a time constant: 1 - e^(-1 / (tau * fs)). */
inline double onePoleCoefficient (double tauSeconds, double sampleRate) noexcept
{
    return 1.0 - std::exp (-1.0 / (tauSeconds * std::max (sampleRate, 1.0)));
}
}
