#pragma once

#include "detection/AnalysisDecimator.h"
#include "detection/CaptureRing.h"
#include "detection/KeyDetector.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <optional>
#include <vector>

/** What Detect key found in the recent input. */
struct KeyEstimate
{
    struct Candidate
    {
        int pitchClass = -1;
        float confidence = 0.0f;
    };

    float hz = 0.0f;     ///< the root's pitch class in octave 3 (MIDI 48 ... 59)
    int pitchClass = -1; ///< 0 ... 11, -1 when none
    bool valid = false;
    float cents = 0.0f; ///< measured pitch against the nearest equal-tempered note, -50 ... 50
    bool centsValid = false;
    std::array<Candidate, 3> candidates {}; ///< first = the chosen root
    int candidateCount = 0;
};

/** Finds the root note of the captured input.

    Holds the capture ring (`recent`), a 16384-point FFT for the harmonic
    pitch tracker and the key detector. Audio captured at 88.2 kHz or more is
    first brought down to 44.1 or 48 kHz. "Single note" material uses the
    tracker alone: each frame's fundamental is the candidate with the most
    harmonic support, frames vote per pitch class, and the winner's tuning is
    averaged over the frames that voted for it. Other materials run the key
    detector over the whole stretch; a limited band narrows what it listens to.

    The ring is written by the audio thread; everything else runs on one
    analysing thread at a time (the work buffers are members, reused from call
    to call).
*/
class PitchDetector
{
public:
    /** One fundamental from one frame, with its alternatives: up to three pitch classes,
        the chosen one first. */
    struct FrameScore
    {
        float hz = 0.0f;
        int pitchClass = 0;
        float score = 0.0f;
        std::array<int, 3> altPitchClasses { -1, -1, -1 };
        std::array<float, 3> altScores {};
        int altCount = 0;
    };

    struct HpsResult
    {
        float hz = 0.0f;
        bool valid = false;
        std::array<int, 3> topPitchClasses { -1, -1, -1 };
        std::array<float, 3> topScores {};
        int topCount = 0;
    };

    PitchDetector();

    /** The capture ring the audio thread fills. */
    tonvek::CaptureRing& getRecent() noexcept { return recent; }
    const tonvek::CaptureRing& getRecent() const noexcept { return recent; }

    /** Analyses the last `seconds` of the ring. */
    KeyEstimate detectKeyFromRecent (double seconds, bool keyFromBass, TonvekKeyDetect::MaterialMode material,
                                     TonvekKeyDetect::DetectBand band);

    /** The harmonic pitch tracker over overlapping frames of `samples`. */
    HpsResult analyseHps (const std::vector<float>& samples, TonvekKeyDetect::DetectBand band);

    /** The most likely fundamental of one frame (up to 16384 samples), or nothing for a
        frame below the level floor or without a peak. */
    std::optional<FrameScore> scoreHpsFrame (const float* samples, int count, TonvekKeyDetect::DetectBand band);

    /** The rate of the captured audio (the ring's rate). */
    double getSampleRate() const noexcept { return recent.getSampleRate(); }
    void setSampleRate (double newRate) noexcept { recent.setSampleRate (newRate); }

    /** Lets the owner abandon an analysis (an invalid estimate) by raising `flag`. */
    void setCancelFlag (const std::atomic<bool>* flag) noexcept;

private:
    static constexpr int fftOrder = 14;
    static constexpr int fftSize = 1 << fftOrder; // 16384
    static constexpr int numBins = fftSize / 2;   // magnitudes 0 ... 8192

    bool isCancelled() const noexcept { return cancelFlag != nullptr && cancelFlag->load (std::memory_order_relaxed); }
    /** The rate the pitch tracker reads: the decimated rate during a detection, else the ring's. */
    double hpsRate() const noexcept { return analysisRate > 0.0 ? analysisRate : getSampleRate(); }
    KeyEstimate estimateFromHps (const HpsResult& hps) const;

    juce::dsp::FFT fft { fftOrder };
    std::vector<float> fftBuffer;
    std::vector<float> analysisSamples;
    tonvek::AnalysisDecimator decimator;
    double analysisRate = 0.0; ///< set for the length of one detection
    TonvekKeyDetect::Detector detector;
    tonvek::CaptureRing recent;
    const std::atomic<bool>* cancelFlag = nullptr;
};
