#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace tonvek
{

/** The recent mono input, kept for key detection.

    One writer (the audio thread) appends without locks; readers (the detection
    worker, the editor's preview, offline tools) copy the last samples out; any
    non-audio thread may grow the ring while both are busy.

    Growing never touches storage the writer can see half-built: the new ring
    is allocated and zeroed first, then published with one atomic pointer swap.
    The writer announces the storage it is using in a hazard slot before
    touching it, and the grower frees the old storage only once the writer no
    longer announces it. Readers and growers share a mutex among themselves;
    the writer never takes it. Samples are relaxed atomics, so a reader racing
    the writer reads whole old or new samples, never a torn value.
*/
class CaptureRing
{
public:
    CaptureRing();
    ~CaptureRing();

    CaptureRing (const CaptureRing&) = delete;
    CaptureRing& operator= (const CaptureRing&) = delete;

    /** Sets the capture rate and grows the ring to at least minimumSize samples. */
    void prepare (double sampleRate, int minimumSize);

    /** When the ring holds fewer than minimumSize samples it is replaced by that
        many zeros and starts empty (position and count 0). Never on the audio thread. */
    void ensureSize (int minimumSize);

    /** Appends samples, wrapping at the ring's size. Audio thread only; lock-free. */
    void write (const float* samples, int numSamples) noexcept;

    int size() const;

    /** Samples written since the ring was last (re)made; saturates rather than wraps. */
    int getCapturedCount() const;

    double getSampleRate() const noexcept { return rate.load(); }
    void setSampleRate (double sampleRate) noexcept { rate.store (sampleRate); }

    /** Copies the last `count` samples in time order (ring index (writePosition -
        count + i) modulo the size) into dest; count is limited to the ring's size.
        Samples never written read as zeros. Returns how many were copied. */
    int copyRecent (float* dest, int count) const;

private:
    struct Storage;

    std::atomic<Storage*> current { nullptr };
    std::atomic<Storage*> writerHazard { nullptr };
    mutable std::mutex structureLock; // readers and growers only, never the audio thread
    std::atomic<double> rate { 44100.0 };
};
} // namespace tonvek
