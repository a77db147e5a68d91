/*
 * Keeps the latest mono samples in a fixed ring that one lock-free writer fills while readers copy
 * out under a mutex. Storage holds one generation of buffer, write position and count. `current`
 * points to the live Storage, and ensureSize replaces it whole when it grows the ring. write
 * announces the block it is about to touch in writerHazard, so the grower frees the old block only
 * after the writer lets go of it. Until prepare or ensureSize has made storage, write stores
 * nothing and readers get zero.
 */
#include "detection/CaptureRing.h"

#include <algorithm>
#include <limits>
#include <thread>

namespace tonvek
{

// Each resize makes a fresh Storage, so the write position and captured count restart at zero and
// earlier samples are dropped.
struct CaptureRing::Storage
{
    explicit Storage (int n)
        : size (n)
        , samples (new std::atomic<float>[static_cast<size_t> (n)])
    {
        // Zeroed so slots never written read as silence in copyRecent.
        for (int i = 0; i < n; ++i)
            samples[static_cast<size_t> (i)].store (0.0f, std::memory_order_relaxed);
    }

    const int size;
    std::unique_ptr<std::atomic<float>[]> samples;
    std::atomic<int> writePos { 0 };
    std::atomic<int> captured { 0 };
};

CaptureRing::CaptureRing() = default;

CaptureRing::~CaptureRing()
{
    delete current.load();
}

void CaptureRing::prepare (double sampleRate, int minimumSize)
{
    rate.store (sampleRate);
    ensureSize (minimumSize);
}

void CaptureRing::ensureSize (int minimumSize)
{
    const std::lock_guard<std::mutex> lock (structureLock);

    auto* old = current.load();
    // The ring only grows: a non-positive size, or one that already fits, keeps the current data.
    if (minimumSize <= 0 || (old != nullptr && old->size >= minimumSize))
        return;

    // Built completely before the writer can see it.
    auto* fresh = new Storage (minimumSize);
    current.exchange (fresh);

    // The writer either announced `old` before the swap (then we wait for it to
    // finish its block) or will find the new pointer when it checks again.
    while (writerHazard.load() == old && old != nullptr)
        std::this_thread::yield();

    delete old;
}

void CaptureRing::write (const float* samples, int numSamples) noexcept
{
    auto* storage = current.load();
    for (;;)
    {
        // Announce, then re-read: if `current` changed in between, the grower may already have
        // passed its wait, so the loop retries with the newer pointer.
        writerHazard.store (storage);
        auto* again = current.load();
        if (again == storage)
            break;
        storage = again;
    }

    if (storage != nullptr && storage->size > 0 && numSamples > 0)
    {
        const auto n = storage->size;
        auto w = storage->writePos.load (std::memory_order_relaxed);
        for (int i = 0; i < numSamples; ++i)
        {
            storage->samples[static_cast<size_t> (w)].store (samples[i], std::memory_order_relaxed);
            if (++w == n)
                w = 0;
        }

        // The release pairs with the acquire in copyRecent, so a reader that sees the new position
        // also sees the samples stored before it.
        storage->writePos.store (w, std::memory_order_release);

        // Saturate rather than wrap: the count only says "at least this much".
        const auto before = storage->captured.load (std::memory_order_relaxed);
        if (before < std::numeric_limits<int>::max() - numSamples)
            storage->captured.fetch_add (numSamples);
    }

    // Clearing the hazard is what lets a waiting ensureSize delete the old block.
    writerHazard.store (nullptr, std::memory_order_release);
}

int CaptureRing::size() const
{
    const std::lock_guard<std::mutex> lock (structureLock);
    const auto* storage = current.load();
    return storage != nullptr ? storage->size : 0;
}

int CaptureRing::getCapturedCount() const
{
    const std::lock_guard<std::mutex> lock (structureLock);
    const auto* storage = current.load();
    return storage != nullptr ? storage->captured.load() : 0;
}

int CaptureRing::copyRecent (float* dest, int count) const
{
    const std::lock_guard<std::mutex> lock (structureLock);
    const auto* storage = current.load();
    if (storage == nullptr || dest == nullptr)
        return 0;

    const auto n = storage->size;
    // Asking for more than the ring holds yields at most one full ring.
    count = std::min (count, n);
    if (count <= 0)
        return 0;

    const auto end = storage->writePos.load (std::memory_order_acquire);
    // Start index wrapped into 0 ... n-1 even when end - count is negative: n = 8, end = 3, count
    // = 5 gives (-2 % 8 + 8) % 8 = 6, so slots 6, 7, 0, 1, 2 are read oldest first.
    auto r = ((end - count) % n + n) % n;
    for (int i = 0; i < count; ++i)
    {
        dest[i] = storage->samples[static_cast<size_t> (r)].load (std::memory_order_relaxed);
        if (++r == n)
            r = 0;
    }
    return count;
}
} // namespace tonvek
