/*
 * Builds test audio from harmonic tones. noteHz gives pitches, and chord sums tones and fades both
 * ends. progression joins four chords, with an optional bass, end to end, and capture writes the
 * result into a PitchDetector's ring.
 */
#include "support/DetectionFixtures.h"

#include "support/TestSignals.h"

#include <algorithm>
#include <cmath>

namespace DetectionFixtures
{
double noteHz (int midiNote, double cents)
{
    // Example: note 69 at 0 cents is 440 Hz, note 81 is 880 Hz, and +50 cents multiplies by about
    // 1.0293.
    return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0) * std::pow (2.0, cents / 1200.0);
}

const std::vector<float>& sawLikePartials()
{
    static const std::vector<float> partials { 1.0f, 0.5f, 0.333f, 0.25f, 0.2f, 0.167f };
    return partials;
}

std::vector<float> chord (const std::vector<int>& notes, double sampleRate, int numSamples, float amplitude)
{
    std::vector<float> out (static_cast<size_t> (numSamples), 0.0f);
    for (auto note : notes)
        mixInto (out, TestSignals::harmonicTone (noteHz (note), sampleRate, numSamples, sawLikePartials()), amplitude);

    // The fade is 20 ms (882 samples at 44100 Hz) but never more than half the signal, so the two
    // ramps cannot overlap.
    const auto fade = std::min (numSamples / 2, static_cast<int> (0.02 * sampleRate));
    for (int i = 0; i < fade; ++i)
    {
        // g rises from 0 to just under 1, and it scales sample i from the start and from the end
        // alike.
        const auto g = static_cast<float> (i) / static_cast<float> (fade);
        out[static_cast<size_t> (i)] *= g;
        out[static_cast<size_t> (numSamples - 1 - i)] *= g;
    }
    return out;
}

std::vector<float> progression (int tonicPc, bool minor, double sampleRate, double secondsPerChord, bool withBass, int bassOctave)
{
    const auto third = minor ? 3 : 4;
    // Example: tonicPc 9 in minor gives a first chord of 69, 72 and 76 (A, C, E).
    const auto tonic = 60 + tonicPc;     // octave 4
    const int roots[4] = { 0, 5, 7, 0 }; // I IV V I

    const auto perChord = static_cast<int> (secondsPerChord * sampleRate);
    std::vector<float> out;
    out.reserve (static_cast<size_t> (4 * perChord));

    for (auto degree : roots)
    {
        const auto root = tonic + degree;
        auto segment = chord ({ root, root + third, root + 7 }, sampleRate, perChord);
        if (withBass)
            mixInto (segment, chord ({ 12 * (bassOctave + 1) + tonicPc + degree }, sampleRate, perChord, 0.3f));
        out.insert (out.end(), segment.begin(), segment.end());
    }
    return out;
}

void mixInto (std::vector<float>& a, const std::vector<float>& b, float gain)
{
    // a is padded with zeros, so a shorter b only adds to a's first samples.
    if (a.size() < b.size())
        a.resize (b.size(), 0.0f);
    for (size_t i = 0; i < b.size(); ++i)
        a[i] += gain * b[i];
}

void capture (PitchDetector& detector, const std::vector<float>& audio, double sampleRate)
{
    auto& ring = detector.getRecent();
    // The ring holds at least 16384 samples, so short audio still gets a ring of that size.
    ring.prepare (sampleRate, std::max (static_cast<int> (audio.size()), 16384));
    ring.write (audio.data(), static_cast<int> (audio.size()));
}
}
