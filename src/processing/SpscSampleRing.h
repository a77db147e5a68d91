#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

namespace tonvek
{

/** Multichannel sample ring between exactly one producer thread and one
    consumer thread, without locks: each side owns one index and publishes it
    with release, and reads the other side's with acquire.

    Positions count samples written since prepare(), so a position taken on
    one thread stays meaningful on the other (the pitch engine marks where a
    passage starts with one). Allocates only in prepare(), which must not
    overlap either side's use.
*/
class SpscSampleRing
{
public:
    /** Holds at least minimumCapacity samples per channel, all silent. */
    void prepare (int numChannels, int minimumCapacity)
    {
        size = 1;
        while (size < minimumCapacity)
            size *= 2;
        mask = size - 1;
        channels = std::max (numChannels, 1);
        storage.assign (static_cast<size_t> (size) * static_cast<size_t> (channels), 0.0f);
        writeIndex.store (0);
        readIndex.store (0);
    }

    int getNumChannels() const noexcept { return channels; }

    // Producer side ----------------------------------------------------------

    std::int64_t getWriteIndex() const noexcept { return writeIndex.load (std::memory_order_relaxed); }

    int freeSpace() const noexcept
    {
        return size - static_cast<int> (writeIndex.load (std::memory_order_relaxed) - readIndex.load (std::memory_order_acquire));
    }

    /** Appends numSamples (at most freeSpace()) from the first numSources
        channels; the ring's further channels get silence. */
    void write (const float* const* sources, int numSources, int numSamples) noexcept
    {
        const auto start = writeIndex.load (std::memory_order_relaxed);
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* const base = storage.data() + static_cast<size_t> (ch) * static_cast<size_t> (size);
            for (int i = 0; i < numSamples; ++i)
                base[(start + i) & mask] = ch < numSources ? sources[ch][i] : 0.0f;
        }
        writeIndex.store (start + numSamples, std::memory_order_release);
    }

    // Consumer side ----------------------------------------------------------

    std::int64_t getReadIndex() const noexcept { return readIndex.load (std::memory_order_relaxed); }

    int available() const noexcept
    {
        return static_cast<int> (writeIndex.load (std::memory_order_acquire) - readIndex.load (std::memory_order_relaxed));
    }

    /** Takes numSamples (at most available()) into the first numDestinations
        channels. */
    void read (float* const* destinations, int numDestinations, int numSamples) noexcept
    {
        const auto start = readIndex.load (std::memory_order_relaxed);
        const auto used = std::min (numDestinations, channels);
        for (int ch = 0; ch < used; ++ch)
        {
            const auto* const base = storage.data() + static_cast<size_t> (ch) * static_cast<size_t> (size);
            for (int i = 0; i < numSamples; ++i)
                destinations[ch][i] = base[(start + i) & mask];
        }
        readIndex.store (start + numSamples, std::memory_order_release);
    }

    /** Drops everything before `position` (a position the producer has
        already written). */
    void discardUntil (std::int64_t position) noexcept
    {
        if (position > readIndex.load (std::memory_order_relaxed))
            readIndex.store (position, std::memory_order_release);
    }

    void discard (int numSamples) noexcept
    {
        readIndex.store (readIndex.load (std::memory_order_relaxed) + numSamples, std::memory_order_release);
    }

private:
    std::vector<float> storage; // channel c occupies [c * size, (c + 1) * size)
    int size = 1;
    int mask = 0;
    int channels = 1;
    std::atomic<std::int64_t> writeIndex { 0 };
    std::atomic<std::int64_t> readIndex { 0 };
};
} // namespace tonvek
