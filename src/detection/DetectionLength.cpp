/*
 * Turns length settings, tempo, material and hold time into run lengths in seconds and capture
 * sizes in samples. Every result is clamped, so an odd tempo, setting or sample rate still yields
 * a usable value.
 */
#include "detection/DetectionLength.h"

#include <algorithm>
#include <cmath>

namespace TonvekKeyDetect
{
namespace
{
    int validBars (int bars) noexcept
    {
        // Any other bar count falls back to 2.
        return (bars == 1 || bars == 2 || bars == 4 || bars == 8 || bars == 16) ? bars : 2;
    }

    int samplesFor (double seconds, double sampleRate) noexcept
    {
        // A negative rate counts as zero. The 2e9 cap keeps the cast inside int, and the floor
        // guarantees at least 16384 samples.
        const auto n = roundHalfEven (seconds * std::max (sampleRate, 0.0));
        return std::max (static_cast<int> (std::min (n, 2.0e9)), 16384);
    }
} // namespace

double autoLengthSeconds (double tempoBpm) noexcept
{
    // Tempos under 20 bpm count as 20. At 120 bpm, 240 / 120 * 16 = 32 s, clamped to 30.
    return std::clamp (240.0 / std::max (tempoBpm, 20.0) * 16.0, 8.0, 30.0);
}

double clickLengthSeconds (const LengthSettings& settings, double tempoBpm) noexcept
{
    const auto t = std::max (tempoBpm, 20.0);

    // Unknown kinds keep 2.5 s.
    double length = 2.5;
    switch (settings.kind)
    {
        case static_cast<int> (LengthKind::bars):
            // 2 bars at 120 bpm: 2 * 4 * 60 / 120 = 4 s.
            length = validBars (settings.bars) * 4.0 * 60.0 / t;
            break;
        case static_cast<int> (LengthKind::beats):
            length = std::clamp (settings.beats, 1, 4) * 60.0 / t;
            break;
        case static_cast<int> (LengthKind::customTime):
            length = std::clamp (settings.customHours, 0, 10) * 3600.0
                     + std::clamp (settings.customMinutes, 0, 59) * 60.0
                     + std::clamp (settings.customSeconds, 0, 59);
            break;
        case static_cast<int> (LengthKind::automatic):
            length = autoLengthSeconds (t);
            break;
        default:
            break;
    }

    return std::clamp (length, minimumRunSeconds, maximumRunSeconds);
}

double holdLengthSeconds (double heldSeconds) noexcept
{
    return std::clamp (heldSeconds, minimumRunSeconds, maximumRunSeconds);
}

CustomTime holdCustomTime (double heldSeconds) noexcept
{
    const auto secs = std::max (1, static_cast<int> (roundHalfEven (holdLengthSeconds (heldSeconds))));
    // 75.4 s rounds to 75, which is 0 h 1 min 15 s. The 120 s cap keeps hours at 0.
    return { std::min (secs / 3600, 10), (secs % 3600) / 60, secs % 60 };
}

double autoMinimumListenSeconds (MaterialMode material, double tempoBpm) noexcept
{
    const auto t = std::max (tempoBpm, 20.0);
    const auto bar = 4.0 * 60.0 / t;

    double minimum = 0.5;
    if (material == MaterialMode::mixLoop)
        minimum = std::max (2.0 * bar, 4.0);
    else if (material == MaterialMode::automatic)
        minimum = std::max (bar, 1.0);

    // mixLoop at 120 bpm: a bar is 2 s, so max(4, 4) = 4 s. The result is never above the Auto
    // length.
    return std::clamp (minimum, 0.4, autoLengthSeconds (t));
}

int captureSamplesForRun (double seconds, double sampleRate) noexcept
{
    const auto length = std::clamp (seconds, minimumRunSeconds, maximumRunSeconds);
    // 4 s at 48000 Hz becomes 5 s, which is 240000 samples. A 0.5 s run is raised to 3 s.
    return samplesFor (std::clamp (length + 1.0, 3.0, maximumRunSeconds), sampleRate);
}

int captureSamplesForHold (double sampleRate) noexcept
{
    return samplesFor (maximumRunSeconds, sampleRate);
}
} // namespace TonvekKeyDetect
