#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>

namespace TonvekKeyDetect
{
/** Length kinds of a clicked detection run (stored as `detectLengthKind`). */
enum class LengthKind
{
    bars = 0,       ///< `detectBars` bars of 4/4 at the current tempo
    beats = 1,      ///< `detectBeats` beats
    customTime = 2, ///< hours, minutes and seconds
    automatic = 3   ///< until the key is stable, at most sixteen bars (8 ... 30 s)
};

/** The state of a detection run and its published result.

    Every field is its own atomic: the message thread starts runs and adopts
    results, the worker listens and publishes, and `resultReady` is set last
    so that a reader who takes it sees the whole result.
*/
struct RunState
{
    std::atomic<bool> running { false };       ///< started and not yet published
    std::atomic<bool> resultReady { false };   ///< published and not yet taken
    std::atomic<bool> holdRun { false };       ///< analyses a held stretch at once
    std::atomic<bool> listening { false };     ///< the worker is in its listening loop
    std::atomic<bool> stopRequested { false }; ///< the user asked to stop listening
    std::atomic<float> progress { 0.0f };      ///< 0 ... 1
    std::atomic<double> startMs { 0.0 };       ///< start of the run, high-resolution ms
    std::atomic<double> seconds { 0.0 };       ///< requested length

    // Published result
    std::atomic<float> resultHz { 0.0f }; ///< 0 when nothing was found
    std::atomic<float> resultCents { 0.0f };
    std::atomic<bool> resultCentsValid { false };
    std::atomic<int> resultCandidateCount { 0 };
    std::array<std::atomic<int>, 3> resultCandidatePitchClasses { { { -1 }, { -1 }, { -1 } } };
    std::array<std::atomic<float>, 3> resultCandidateConfidences { { { 0.0f }, { 0.0f }, { 0.0f } } };

    // Confidence strip data
    std::atomic<int> confidenceCount { 0 };    ///< 0 ... 3
    std::atomic<int> confidenceSelected { 0 }; ///< 0 ... 2
    std::array<std::atomic<int>, 3> confidencePitchClasses { { { -1 }, { -1 }, { -1 } } };
    std::array<std::atomic<float>, 3> confidenceScores { { { 0.0f }, { 0.0f }, { 0.0f } } };
};

/** Time for detection runs: the current time in milliseconds and the pause
    between listening checks. Replaceable so that a run can be driven faster
    than real time. */
struct RunClock
{
    std::function<double()> nowMs = [] { return juce::Time::getMillisecondCounterHiRes(); };
    int checkIntervalMs = 50;
};
} // namespace TonvekKeyDetect
