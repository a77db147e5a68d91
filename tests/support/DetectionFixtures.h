#pragma once

#include "detection/PitchDetector.h"

#include <chrono>
#include <thread>
#include <vector>

/** Musical fixtures for the key-detection tests, made in code from harmonic tones. */
namespace DetectionFixtures
{
/** 440 * 2^((note - 69) / 12) * 2^(cents / 1200). */
double noteHz (int midiNote, double cents = 0.0);

/** The partial strengths used for chord and bass tones: 1, 1/2, 1/3 ... (six partials). */
const std::vector<float>& sawLikePartials();

/** The notes (MIDI) sounded together as harmonic tones of equal level, with a
    20 ms fade at both ends so chord changes do not click. */
std::vector<float> chord (const std::vector<int>& notes, double sampleRate, int numSamples, float amplitude = 0.15f);

/** A four-chord progression in a key, each chord `secondsPerChord` long, in
    octave 4 around the tonic `tonicPc`: I-IV-V-I in major, i-iv-v-i in minor.
    With a bass, each chord's root also sounds in `bassOctave`. */
std::vector<float> progression (int tonicPc, bool minor, double sampleRate, double secondsPerChord, bool withBass, int bassOctave = 2);

/** Adds b into a (a grows to b's length when shorter). */
void mixInto (std::vector<float>& a, const std::vector<float>& b, float gain = 1.0f);

/** Prepares the detector's capture ring for the audio at `sampleRate` and writes it. */
void capture (PitchDetector& detector, const std::vector<float>& audio, double sampleRate);

/** Polls every millisecond until `done` holds; false once `seconds` have passed. */
template <typename Predicate>
bool waitUntil (Predicate done, int seconds = 60)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (seconds);
    while (! done())
    {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}
}
