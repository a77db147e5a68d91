#pragma once

#include <cmath>

/** Bad input must not reach anything that keeps a history of it (engine
    states, dry delay, detection capture, tempo envelope). */
namespace tonvek::InputGuard
{
/** The largest input magnitude passed on, +120 dBFS. No real signal comes
    near it, not even a float signal driven far over full scale, yet its
    square (1e12) and any sum of squares over a long window stay far
    below the float range in the engines, the detection analysis and the
    tempo envelope. Larger values are not harmless: after one tenth of a
    second at 1e30 the Bode network still rings near 1e18 a second later. */
inline constexpr float maxInputMagnitude = 1.0e6f;

/** True when every sample is a number of at most `limit` in magnitude.
    One pass without branches, so it costs next to nothing on clean audio;
    NaN fails the comparison too. */
inline bool allWithin (const float* x, int n, float limit) noexcept
{
    int outside = 0;
    for (int j = 0; j < n; ++j)
        outside |= ! (std::abs (x[j]) <= limit);
    return outside == 0;
}

/** Samples that are not numbers become silence, huge ones are limited. */
inline void repair (float* x, int n) noexcept
{
    for (int j = 0; j < n; ++j)
        x[j] = std::isfinite (x[j]) ? std::fmin (std::fmax (x[j], -maxInputMagnitude), maxInputMagnitude) : 0.0f;
}
} // namespace tonvek::InputGuard
