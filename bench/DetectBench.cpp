// Speed of key detection (detectKeyFromRecent on 4, 30 and 120 s of captured
// audio per material, and 30 s captured at 96 kHz, which is decimated first) and
// of the standalone tempo estimate per block, in seconds of audio per second of CPU.

#include "BenchSupport.h"

#include "detection/PitchDetector.h"
#include "processing/TempoEstimator.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
using tonvek::bench::benchSampleRate;

// Written out to enough digits that the conversion to double is exact to the last bit.
constexpr double twoPi = 6.283185307179586476925286766559;

/** A four-second I-IV-V-I loop in D major: chords of six-partial tones in
    octave 4 over the chord roots in octave 3, tiled to `seconds`. */
std::vector<float> chordLoop (double seconds, double rate)
{
    // One second of samples per chord at the capture rate, so the loop lasts four seconds at any
    // rate: 176,400 samples at 44.1 kHz, 384,000 at 96 kHz.
    const auto perChord = static_cast<int> (rate);
    const int roots[4] = { 62, 67, 69, 62 };
    std::vector<float> loop (static_cast<size_t> (4 * perChord), 0.0f);

    for (int c = 0; c < 4; ++c)
    {
        const auto root = roots[c];
        // Root, major third and fifth of the triad, plus the root an octave down as bass; for root
        // 62 that gives 62, 66, 69 and 50.
        for (auto note : { root, root + 4, root + 7, root - 12 })
        {
            // Equal temperament with note 69 at 440 Hz, so 62 gives 440 × 2^(-7/12) ≈ 293.7 Hz.
            const auto f0 = 440.0 * std::pow (2.0, (note - 69) / 12.0);
            // Only the bass note lies below the root, so it is twice as loud as each triad tone.
            const auto gain = note < root ? 0.3 : 0.15;
            // Partial k has amplitude gain/k; the highest partial, 6 × note 76 ≈ 3.95 kHz, stays
            // far below Nyquist at both rates.
            for (int k = 1; k <= 6; ++k)
                for (int i = 0; i < perChord; ++i)
                    loop[static_cast<size_t> (c * perChord + i)] += static_cast<float> (gain / k * std::sin (twoPi * k * f0 * i / rate));
        }
    }

    // Tiles the four-second loop: 30 s at 44.1 kHz is 1,323,000 samples, seven and a half passes
    // of the loop.
    std::vector<float> out (static_cast<size_t> (seconds * rate));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = loop[i % loop.size()];
    return out;
}

void detectKey (benchmark::State& state, TonvekKeyDetect::MaterialMode material, double seconds, double rate)
{
    const auto audio = chordLoop (seconds, rate);
    PitchDetector detector;
    auto& ring = detector.getRecent();
    // The capture is written once, outside the timed loop, so each iteration times detection only
    // and not filling.
    ring.prepare (rate, static_cast<int> (audio.size()));
    ring.write (audio.data(), static_cast<int> (audio.size()));

    for (auto _ : state)
    {
        auto estimate = detector.detectKeyFromRecent (seconds, true, material, TonvekKeyDetect::DetectBand::octaves3And4);
        benchmark::DoNotOptimize (estimate);
    }

    // Each iteration counts as `seconds` of audio, so analysing 120 s in 60 ms reports 2000.
    tonvek::bench::setRealtimeCounter (state, seconds);
}

void tempoPerBlock (benchmark::State& state)
{
    constexpr int blockSize = 512;
    // Clicks at 2.5 Hz, each a short decaying burst, looped.
    std::vector<float> clicks (static_cast<size_t> (8 * benchSampleRate), 0.0f);
    // Clicks every 44100 / 2.5 = 17,640 samples (150 BPM); the 352,800-sample buffer holds exactly
    // 20 of them.
    for (double t = 0.0; t < static_cast<double> (clicks.size()); t += benchSampleRate / 2.5)
        for (int j = 0; j < 64 && static_cast<size_t> (t) + static_cast<size_t> (j) < clicks.size(); ++j)
            clicks[static_cast<size_t> (t) + static_cast<size_t> (j)] = static_cast<float> (std::exp (-j / 16.0));

    tonvek::TempoEstimator estimator;
    // The estimate is fed back into each call, starting at 120, and is replaced only when process
    // returns a value.
    double bpm = 120.0;
    size_t position = 0;
    for (auto _ : state)
    {
        // Wraps before a partial block, so 689 blocks are taken per pass and the last 32 samples
        // are never used.
        if (position + blockSize > clicks.size())
            position = 0;
        if (const auto next = estimator.process (clicks.data() + position, nullptr, blockSize, benchSampleRate, bpm))
            bpm = *next;
        position += blockSize;
    }
    benchmark::DoNotOptimize (bpm);

    tonvek::bench::setRealtimeCounter (state, tonvek::bench::blockSeconds (blockSize));
}

const bool registered = [] {
    using TonvekKeyDetect::MaterialMode;
    const std::pair<const char*, MaterialMode> materials[] = {
        { "auto", MaterialMode::automatic },
        { "single", MaterialMode::singleNote },
        { "mix", MaterialMode::mixLoop },
    };

    for (const auto& [name, material] : materials)
    {
        for (auto seconds : { 4, 30, 120 })
            benchmark::RegisterBenchmark (("DetectKey/" + std::string (name) + "/" + std::to_string (seconds) + "s").c_str(),
                                          [material = material, seconds] (benchmark::State& s) { detectKey (s, material, seconds, benchSampleRate); })
                ->Unit (benchmark::kMillisecond);
        // The 96 kHz case uses the same 30 s of material at the higher capture rate.
        benchmark::RegisterBenchmark (("DetectKey/" + std::string (name) + "/30s/96k").c_str(),
                                      [material = material] (benchmark::State& s) { detectKey (s, material, 30, 96000.0); })
            ->Unit (benchmark::kMillisecond);
    }

    benchmark::RegisterBenchmark ("Tempo/512", tempoPerBlock);
    return true;
}();
} // namespace
