#pragma once

#include <atomic>
#include <vector>

/** The recent mono input, kept for key detection.

    Written by the audio thread only; a reader learns how far it may read from
    the write position (release-ordered) and the captured-sample count.
*/
class CaptureRing
{
public:
    /** Sets the capture rate; when the ring holds fewer than minimumSize
        samples it becomes that many zeros and starts empty. */
    void prepare (double sampleRate, int minimumSize);

    /** Appends samples, wrapping at the ring's size. Audio thread only. */
    void write (const float* samples, int numSamples) noexcept;

    int size() const noexcept { return static_cast<int> (ring.size()); }
    bool isEmpty() const noexcept { return ring.empty(); }
    int getWritePosition() const noexcept { return writePos.load (std::memory_order_acquire); }
    int getCapturedCount() const noexcept { return captured.load(); }
    double getSampleRate() const noexcept { return rate.load(); }

    /** Copies the last `count` samples (oldest first) into dest; returns how many were copied. */
    int copyRecent (float* dest, int count) const noexcept;

private:
    std::vector<float> ring;
    std::atomic<int> writePos { 0 };
    std::atomic<int> captured { 0 };
    std::atomic<double> rate { 44100.0 };
};
