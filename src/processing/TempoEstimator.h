#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace tonvek
{

/** Standalone tempo estimate from the live input.

    Keeps one smoothed amplitude-envelope value per block for the last 512
    blocks and takes the beat period from the autocorrelation of that history
    (lags covering 70 ... 186 BPM), preferring half the best lag when it
    correlates at least half as well, refined by a parabola through the peak.
*/
class TempoEstimator
{
public:
    static constexpr int historySize = 512;

    /** Clears the envelope and history; the published tempo is the caller's. */
    void reset() noexcept;

    /** Takes one block of input (second channel optional) and returns the new
        tempo to publish, blended with currentBpm, or nothing when the history
        shows no clear beat yet. */
    std::optional<double> process (const float* left, const float* right, int numSamples,
                                   double sampleRate, double currentBpm) noexcept;

    int getHistoryCount() const noexcept { return historyCount; }

private:
    void followEnvelope (const float* left, const float* right, int numSamples, double sampleRate) noexcept;
    std::optional<double> estimateBpm (double blockSeconds) const noexcept;

    std::int64_t sampleCounter = 0;
    float envelope = 0.0f;
    float smoothedEnvelope = 0.0f;
    std::array<float, historySize> history {};
    int historyWriteIndex = 0;
    int historyCount = 0;
};
} // namespace tonvek
