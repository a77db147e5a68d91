#pragma once

#include "detection/DetectionRunState.h"
#include "detection/KeyDetectTypes.h"

/** How long a detection run listens: the length rules of the Detect key
    button, free of any processor or editor state. */
namespace TonvekKeyDetect
{
/** The detection settings that a clicked run's length depends on. */
struct LengthSettings
{
    int kind = 0;          ///< `LengthKind` as stored
    int bars = 2;          ///< 1, 2, 4, 8 or 16 (anything else counts as 2)
    int beats = 4;         ///< 1 ... 4
    int customHours = 0;   ///< 0 ... 10
    int customMinutes = 0; ///< 0 ... 59
    int customSeconds = 2; ///< 0 ... 59
};

/** A recording length split into the custom-time fields. */
struct CustomTime
{
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
};

inline constexpr double minimumRunSeconds = 0.2;
inline constexpr double maximumRunSeconds = 120.0;
inline constexpr double holdThresholdSeconds = 0.25;

/** Sixteen 4/4 bars at the tempo, limited to 8 ... 30 s: the Auto length. */
double autoLengthSeconds (double tempoBpm) noexcept;

/** The length of a clicked run for the settings and tempo, limited to 0.2 ... 120 s. */
double clickLengthSeconds (const LengthSettings& settings, double tempoBpm) noexcept;

/** The length of a held run (limited to 0.2 ... 120 s). */
double holdLengthSeconds (double heldSeconds) noexcept;

/** The custom time a hold of `heldSeconds` stores: whole seconds, at least 1. */
CustomTime holdCustomTime (double heldSeconds) noexcept;

/** How long an Auto run listens before it first checks for a stable key. */
double autoMinimumListenSeconds (MaterialMode material, double tempoBpm) noexcept;

/** The capture needed for a run of `seconds`: a second of headroom, 3 ... 120 s, at least 16384 samples. */
int captureSamplesForRun (double seconds, double sampleRate) noexcept;

/** The capture a hold needs so that up to 120 s can be held. */
int captureSamplesForHold (double sampleRate) noexcept;
} // namespace TonvekKeyDetect
