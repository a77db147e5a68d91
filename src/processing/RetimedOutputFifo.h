#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tonvek
{

/** Multichannel FIFO between an engine that delivers its output in uneven
    bursts and a host that takes exactly m samples per block.

    Positions count samples of the stream written since reset(). The reader
    trails the writer: host sample t reads stream sample t - D, where the
    delay D starts as the value given to reset() (the FIFO then holds D
    samples of silence, so the first reads never wait for the engine).

    Re-timing: an engine whose own lag changes (a spectral shifter whose delay
    depends on its ratio) announces, at the current write position, the
    delay that material written from there on needs so that the total lag
    stays the same. When the reader reaches that position, the read position
    jumps by the difference with a short equal-power crossfade between the old
    and the new position. While further announcements are still ahead of the
    reader (the ratio is still moving), only jumps of at least `coarseStep`
    samples are made, so a sweep does not crossfade without pause; once the
    reader has passed every announcement, any difference left is corrected.

    A read past the written end yields silence and is counted; a correctly
    sized FIFO never does that. Allocates only in prepare().
*/
class RetimedOutputFifo
{
public:
    /** Holds `capacity` samples (rounded up to a power of two) per channel:
        the owner asks for its largest delay plus its largest backward jump
        plus the largest burst it writes before reading. Crossfades over
        `crossfadeLength` samples. */
    void prepare (int numChannels, int capacity, int crossfadeLength, int coarseStep);

    /** Empties the FIFO and fills it with `delay` samples of silence. */
    void reset (int delay);

    /** Contiguous room for up to maxSamples new samples: sets one pointer per
        channel (numChannels as prepared) and returns how many fit. */
    int beginWrite (float** channelPointers, int maxSamples) noexcept;

    /** Marks numSamples written at the pointers beginWrite gave. */
    void endWrite (int numSamples) noexcept;

    /** From the current write position on, the stream needs `delay`. */
    void announceDelay (int delay) noexcept;

    /** Reads numSamples into the first min(numChannels, prepared channels)
        destinations, advancing the reader. */
    void read (float* const* destinations, int numChannels, int numSamples) noexcept;

    int getCurrentDelay() const noexcept { return currentDelay; }
    int getTargetDelay() const noexcept { return targetDelay; }
    bool isCrossfading() const noexcept { return fadePosition >= 0; }

    /** Samples read past the written end since reset(): each one was a gap. */
    std::int64_t getUnderrunCount() const noexcept { return underruns; }

private:
    struct Mark
    {
        std::int64_t index = 0; ///< stream position from which `delay` applies
        int delay = 0;
    };

    static constexpr int maxMarks = 32;

    float sampleAt (int channel, std::int64_t index) noexcept;
    void copyRange (int channel, std::int64_t from, int count, float* destination) noexcept;
    void startCrossfadeIfDue() noexcept;

    std::vector<float> storage; // channel c occupies [c * (mask + 1), (c + 1) * (mask + 1))
    std::vector<float> fadeInGain, fadeOutGain;
    int numChannels = 0;
    int mask = 0;
    int coarse = 1;

    std::int64_t writeIndex = 0;
    std::int64_t readIndex = 0;
    int currentDelay = 0;
    int targetDelay = 0;

    int fadePosition = -1; // -1: no crossfade running
    int fadeJump = 0;      // new read position - old read position

    std::array<Mark, maxMarks> marks {};
    int firstMark = 0;
    int markCount = 0;

    std::int64_t underruns = 0;
};
} // namespace tonvek
