#include "processing/PitchHqShifter.h"

#include <algorithm>
#include <cmath>

PitchHqShifter::PitchHqShifter() = default;
PitchHqShifter::~PitchHqShifter() = default;

float PitchHqShifter::computeRatio (float shiftHz, float systemKeyHz) noexcept
{
    const auto s = std::max (systemKeyHz, 20.0f);
    const auto r = std::max (shiftHz + s, 20.0f) / s;
    return std::clamp (r, 0.25f, 4.0f);
}

void PitchHqShifter::updateRatio (float shiftHz, float systemKeyHz) noexcept
{
    const auto r = computeRatio (shiftHz, systemKeyHz);
    if (std::abs (r - ratio) >= 1.0e-9f)
        ratio = r;
}

void PitchHqShifter::prepare (double, int, int)
{
    // The spectral engine arrives with its own change; until then the mode
    // passes audio through and stays unprepared.
}

void PitchHqShifter::process (float* const*, int, int, float shiftHz, float systemKeyHz)
{
    updateRatio (shiftHz, systemKeyHz);
}

void PitchHqShifter::reset() {}
