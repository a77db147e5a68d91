#pragma once

#include "core/ShiftMath.h"
#include "targeting/NoteUtils.h"

#include <array>
#include <cmath>

/** Types shared by the key detector, the pitch tracker and the detection run. */
namespace TonvekKeyDetect
{
/** What the input is expected to be; steers which analysis decides the root. */
enum class MaterialMode
{
    automatic = 0,  ///< "Auto": the key profiles, with a bass fallback when one pitch class dominates
    singleNote = 1, ///< "Single note": the harmonic pitch tracker alone
    mixLoop = 2     ///< "Mix / loop": the key profiles fused with the bass line
};

/** The frequency band the analyses look at. */
enum class DetectBand
{
    full = 0,        ///< "Full": 27.5 ... 3500 Hz
    octave3 = 1,     ///< "Octave 3": C3 ... B3
    octaves3And4 = 2 ///< "Octaves 3 & 4": C3 ... B4
};

/** Clamps a stored setting value into a material mode (unknown values become Single note). */
inline MaterialMode materialFromInt (int value) noexcept
{
    return value >= 0 && value <= 2 ? static_cast<MaterialMode> (value) : MaterialMode::singleNote;
}

/** Clamps a stored setting value into a band (unknown values become Octaves 3 & 4). */
inline DetectBand bandFromInt (int value) noexcept
{
    return value >= 0 && value <= 2 ? static_cast<DetectBand> (value) : DetectBand::octaves3And4;
}

/** The range the detector reads: A0 up to the top of a piano's fundamentals and the
    chords' upper partials (the "Full" band). */
constexpr float kLowestNoteHz = 27.5f;
constexpr float kHighestReadHz = 3500.0f;

/** The top of the bass range (about B3), unless a band reaches higher. */
constexpr float kBassCeilingHz = 250.0f;

/** Edges of a detection band in hertz, and whether the band is limited. */
struct BandLimits
{
    float lowHz = kLowestNoteHz;
    float highHz = kHighestReadHz;
    bool limited = false;
};

inline BandLimits bandLimits (DetectBand band) noexcept
{
    switch (band)
    {
        case DetectBand::octave3: return { 130.8128f, 246.9417f, true };
        case DetectBand::octaves3And4: return { 130.8128f, 493.8833f, true };
        case DetectBand::full: break;
    }
    return { kLowestNoteHz, kHighestReadHz, false };
}

/** One candidate root of the key detector. */
struct Candidate
{
    int root = 0;
    bool minor = false;
    float confidence = 0.0f;
};

/** What the key detector found; a default Result is invalid with no candidates. */
struct Result
{
    int root = 0;            ///< pitch class 0 ... 11 (0 = C)
    bool minor = false;      ///< minor family chosen (steers internal choices only)
    float confidence = 0.0f; ///< score of the chosen root
    float margin = 0.0f;     ///< (confidence - runner-up) / confidence, 1 without a runner-up
    bool valid = false;
    std::array<Candidate, 3> candidates {};
    int candidateCount = 0;
};

/** Nearest integer, halves to even (the rounding used throughout detection). */
using tonvek::ShiftMath::roundHalfEven;

/** The pitch class of a frequency (0 = C); 1 Hz or less gives 0. */
inline int pitchClassOfFrequency (double hz) noexcept
{
    if (! (hz > 1.0))
        return 0;

    auto note = static_cast<int> (roundHalfEven (12.0 * std::log2 (hz / 440.0) + 69.0));
    note = TonvekNoteUtils::clampNote (note);
    return ((note % 12) + 12) % 12;
}

/** The frequency of a pitch class in octave 3 (MIDI 48 ... 59). */
inline float octave3FrequencyOfPitchClass (int pitchClass) noexcept
{
    return static_cast<float> (440.0 * std::pow (2.0, (pitchClass - 21) / 12.0));
}
} // namespace TonvekKeyDetect
