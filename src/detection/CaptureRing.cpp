#include "detection/CaptureRing.h"

#include <algorithm>
#include <limits>

void CaptureRing::prepare (double sampleRate, int minimumSize)
{
    rate.store (sampleRate);

    if (size() < minimumSize)
    {
        ring.assign (static_cast<size_t> (minimumSize), 0.0f);
        writePos.store (0, std::memory_order_release);
        captured.store (0);
    }
}

void CaptureRing::write (const float* samples, int numSamples) noexcept
{
    const auto n = size();
    if (n == 0 || numSamples <= 0)
        return;

    auto w = writePos.load (std::memory_order_relaxed);
    for (int i = 0; i < numSamples; ++i)
    {
        ring[static_cast<size_t> (w)] = samples[i];
        if (++w == n)
            w = 0;
    }

    writePos.store (w, std::memory_order_release);

    // Saturate rather than wrap: the count only says "at least this much".
    const auto before = captured.load (std::memory_order_relaxed);
    if (before < std::numeric_limits<int>::max() - numSamples)
        captured.fetch_add (numSamples);
}

int CaptureRing::copyRecent (float* dest, int count) const noexcept
{
    const auto n = size();
    count = std::min ({ count, n, getCapturedCount() });
    if (count <= 0)
        return 0;

    const auto end = getWritePosition();
    auto r = (end - count + n) % n;
    for (int i = 0; i < count; ++i)
    {
        dest[i] = ring[static_cast<size_t> (r)];
        if (++r == n)
            r = 0;
    }
    return count;
}
