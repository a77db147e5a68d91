#pragma once

#include <vector>

/** What the host tests read from the sound that comes back from a host. */
namespace HostMeasurements
{
struct SampleHealth
{
    int nonFinite = 0;
    int subnormal = 0;
    float peak = 0.0f;
};

/** Counts NaN/Inf and subnormal samples and finds the largest magnitude. */
SampleHealth inspect (const std::vector<std::vector<float>>& channels);
void accumulate (SampleHealth& health, const float* samples, int numSamples);

/** The last `count` samples (all of them when there are fewer). */
std::vector<float> tail (const std::vector<float>& samples, int count);

/** The delay in samples (0 … maxLag) at which `output` matches `input`
    best: the peak of their cross-correlation's magnitude. A dispersive
    but otherwise transparent path (an all-pass, a phase-rotated pass)
    still peaks at its delay. */
int measureDelay (const std::vector<float>& input, const std::vector<float>& output, int maxLag);
} // namespace HostMeasurements
