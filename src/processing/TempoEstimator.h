#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace tonvek
{
/** Standalone tempo estimate from the live input.

    The input is cut into frames of a fixed duration (10 ms, whatever the block
    size), and each frame gives one onset strength: the rise of the amplitude
    in a low, a middle and a high band. The last 8 s of onset strengths are
    autocorrelated; every tempo of 72 ... 180 BPM is scored by the correlation
    at its beat period and at two, three and four beat periods (a groove
    repeats at the bar as well as at the beat), with a mild preference for
    moderate tempi. Off-beats therefore do not double a slow groove, and a
    tempo whose multiples do not line up (3:2) loses to the one whose do.

    Audio thread: no allocation and no locks; everything is sized statically.
*/
class TempoEstimator
{
public:
    static constexpr double minBpm = 72.0;
    static constexpr double maxBpm = 180.0;

    /** Clears the onset history; the published tempo is the caller's. */
    void reset() noexcept;

    /** Takes one block of input (second channel optional) and returns the tempo to
        publish, or nothing when there is no new measurement or no clear beat. */
    std::optional<double> process (const float* left, const float* right, int numSamples,
                                   double sampleRate, double currentBpm) noexcept;

    /** True once any measurement has been published since the last reset. */
    bool hasMeasured() const noexcept { return measured; }

private:
    static constexpr double frameSeconds = 0.01;
    static constexpr int historySize = 800;               ///< 8 s of frames
    static constexpr int maxLag = 4 * 84 + 2;             ///< four beats at 72 BPM, in frames
    static constexpr int estimateEveryFrames = 50;        ///< a new measurement every 0.5 s (the correlation is most of the cost)
    static constexpr int framesBeforeFirstEstimate = 300; ///< 3 s: enough bars to see a pattern

    void setSampleRate (double sampleRate) noexcept;
    void endFrame() noexcept;
    std::optional<double> estimateBpm() noexcept;
    /** The share of the onset sum (the first `count` of `ordered`) in its loudest tenth of frames. */
    double loudestOnsetShare (int count) noexcept;
    std::optional<double> publish (double measuredBpm, double currentBpm) noexcept;

    double rate = 0.0;
    int frameLength = 441;
    float lowCoefficient = 0.0f, midCoefficient = 0.0f;
    float lowState = 0.0f, midState = 0.0f;
    std::array<double, 3> bandEnergy {};
    std::array<double, 3> previousAmplitude {};
    int samplesInFrame = 0;

    std::array<double, historySize> onsets {};
    std::array<double, historySize> levels {};
    int writeIndex = 0;
    int framesSeen = 0;
    int framesSinceEstimate = 0;

    std::array<double, historySize> ordered {};
    std::array<double, historySize> loudest {}; ///< scratch for the loudest frames
    std::array<double, maxLag + 1> correlation {};

    double pendingBpm = 0.0; ///< a jump away from the published tempo waits for a second vote
    bool measured = false;
};
} // namespace tonvek
