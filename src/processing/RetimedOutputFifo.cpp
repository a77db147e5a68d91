/*
 * A per-channel ring buffer sits between a bursty writer and a reader that takes fixed blocks.
 * Stream positions are 64-bit counts that never wrap, and `mask` maps them to slots. The writer
 * fills space through beginWrite/endWrite and queues delay changes with announceDelay, which
 * stores them as marks in a fixed 32-slot circular queue. read consumes each mark when the read
 * position reaches it, updating targetDelay. It then crossfades between the current read position
 * and one `fadeJump` away before moving there. prepare must run first, because it sizes every
 * buffer.
 */
#include "processing/RetimedOutputFifo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tonvek
{

void RetimedOutputFifo::prepare (int channels, int capacity, int crossfadeLength, int coarseStep)
{
    numChannels = std::max (channels, 1);

    // Rounds up to a power of two so `index & mask` finds the slot. For example, capacity 1000
    // gives size 1024 and mask 1023, and any capacity below 2 gives 2.
    int size = 1;
    while (size < std::max (capacity, 2))
        size *= 2;
    mask = size - 1;
    storage.assign (static_cast<size_t> (numChannels) * static_cast<size_t> (size), 0.0f);

    // Equal-power crossfade: the two read positions carry unrelated phases,
    // so their powers add.
    const auto length = std::max (crossfadeLength, 1);
    fadeInGain.resize (static_cast<size_t> (length));
    fadeOutGain.resize (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
    {
        // Samples the quarter circle at bin midpoints, so sin² + cos² = 1 at every step and
        // neither gain is exactly 0 or 1.
        const auto angle = 1.5707963267948966 * (i + 0.5) / length;
        fadeInGain[static_cast<size_t> (i)] = static_cast<float> (std::sin (angle));
        fadeOutGain[static_cast<size_t> (i)] = static_cast<float> (std::cos (angle));
    }

    coarse = std::max (coarseStep, 1);
    reset (0);
}

void RetimedOutputFifo::reset (int delay)
{
    // Capped at mask so the silence never fills more than the ring minus one slot.
    delay = std::clamp (delay, 0, mask);

    // Only [0, delay) can be read before it is written again: reads outside
    // what was written return silence, so the rest of the ring may keep old
    // samples (this runs on the audio thread whenever the engine resets).
    for (int ch = 0; ch < numChannels; ++ch)
        std::fill_n (storage.data() + static_cast<size_t> (ch) * static_cast<size_t> (mask + 1), delay, 0.0f);
    readIndex = 0;
    // The writer starts `delay` ahead of the reader, which is the initial lag.
    writeIndex = delay;
    currentDelay = targetDelay = delay;
    fadePosition = -1;
    fadeJump = 0;
    firstMark = markCount = 0;
    underruns = 0;
}

int RetimedOutputFifo::beginWrite (float** channelPointers, int maxSamples) noexcept
{
    // Never overwrite what a running crossfade still reads. The owner sizes
    // the FIFO for its largest delay plus its largest backward jump, so the
    // jumps still to come find their samples too.
    const auto oldestNeeded = readIndex + std::min (0, fadeJump);
    const auto room = static_cast<std::int64_t> (mask + 1) - (writeIndex - oldestNeeded);
    const auto offset = static_cast<int> (writeIndex & mask);
    // Limited by free room, by the request and by the ring's end, so the pointers stay contiguous.
    // The caller asks again for the part after the wrap. Negative room yields 0.
    const auto count = static_cast<int> (std::clamp<std::int64_t> (std::min<std::int64_t> (room, maxSamples), 0, (mask + 1) - offset));

    for (int ch = 0; ch < numChannels; ++ch)
        channelPointers[ch] = storage.data() + static_cast<size_t> (ch) * static_cast<size_t> (mask + 1) + static_cast<size_t> (offset);

    return count;
}

void RetimedOutputFifo::endWrite (int numSamples) noexcept
{
    // numSamples is expected to be at most what beginWrite returned. Negative values are ignored.
    writeIndex += std::max (numSamples, 0);
}

void RetimedOutputFifo::announceDelay (int delay) noexcept
{
    delay = std::clamp (delay, 0, mask);

    if (markCount > 0)
    {
        auto& last = marks[static_cast<size_t> ((firstMark + markCount - 1) % maxMarks)];
        // When the queue is full, the newest delay overwrites the last mark, so it takes effect
        // from that mark's earlier position.
        if (last.index >= writeIndex || markCount == maxMarks)
        {
            // Nothing written since the last announcement, or no room for
            // another: the latest value wins for the latest position.
            last.delay = delay;
            return;
        }
    }

    // Appends at the tail of the circular queue.
    marks[static_cast<size_t> ((firstMark + markCount) % maxMarks)] = { writeIndex, delay };
    ++markCount;
}

float RetimedOutputFifo::sampleAt (int channel, std::int64_t index) noexcept
{
    if (index >= writeIndex)
    {
        // Underruns are counted on channel 0 only, so each missing sample counts once however many
        // channels read it.
        if (channel == 0)
            ++underruns;
        return 0.0f;
    }
    // Samples already overwritten, or positions before the stream began (reachable by an early
    // backward jump), read as silence without counting as underruns.
    if (index < writeIndex - (mask + 1) || index < 0)
        return 0.0f;

    return storage[static_cast<size_t> (channel) * static_cast<size_t> (mask + 1) + static_cast<size_t> (index & mask)];
}

void RetimedOutputFifo::copyRange (int channel, std::int64_t from, int count, float* destination) noexcept
{
    // Parts outside the held range (before the stream began, or not yet
    // written) read as silence.
    const auto first = std::max (from, std::max<std::int64_t> (0, writeIndex - (mask + 1)));
    const auto end = std::min (from + count, writeIndex);

    if (end <= first)
    {
        std::memset (destination, 0, sizeof (float) * static_cast<size_t> (count));
    }
    else
    {
        const auto lead = static_cast<int> (first - from);
        const auto valid = static_cast<int> (end - first);
        // For example, from -10, count 64 and writeIndex 40 with nothing overwritten give lead 10,
        // valid 40 and tail 14.
        const auto tail = count - lead - valid;

        if (lead > 0)
            std::memset (destination, 0, sizeof (float) * static_cast<size_t> (lead));

        const auto* line = storage.data() + static_cast<size_t> (channel) * static_cast<size_t> (mask + 1);
        const auto offset = static_cast<int> (first & mask);
        // The valid run may cross the ring's end, so it is copied in up to two parts.
        const auto firstPart = std::min (valid, (mask + 1) - offset);
        std::memcpy (destination + lead, line + offset, sizeof (float) * static_cast<size_t> (firstPart));
        if (valid > firstPart)
            std::memcpy (destination + lead + firstPart, line, sizeof (float) * static_cast<size_t> (valid - firstPart));

        if (tail > 0)
            std::memset (destination + lead + valid, 0, sizeof (float) * static_cast<size_t> (tail));
    }

    if (channel == 0 && from + count > writeIndex)
        underruns += std::min<std::int64_t> (count, from + count - writeIndex);
}

void RetimedOutputFifo::startCrossfadeIfDue() noexcept
{
    // A positive jump means the delay shrinks and the reader moves forward.
    const auto jump = currentDelay - targetDelay;
    if (jump == 0)
        return;

    // While marks are still pending, small jumps wait. For example, with coarse 64, a jump of 10
    // waits until the last mark is consumed.
    if (markCount > 0 && std::abs (jump) < coarse)
        return;

    fadeJump = jump;
    fadePosition = 0;
}

void RetimedOutputFifo::read (float* const* destinations, int channels, int numSamples) noexcept
{
    channels = std::min (channels, numChannels);
    const auto fadeLength = static_cast<int> (fadeInGain.size());
    int done = 0;

    while (done < numSamples)
    {
        // Every mark already reached is applied in order, so the latest one sets targetDelay.
        while (markCount > 0 && marks[static_cast<size_t> (firstMark)].index <= readIndex)
        {
            targetDelay = marks[static_cast<size_t> (firstMark)].delay;
            firstMark = (firstMark + 1) % maxMarks;
            --markCount;
        }

        if (fadePosition < 0)
            startCrossfadeIfDue();

        auto segment = numSamples - done;
        if (markCount > 0)
            segment = static_cast<int> (std::min<std::int64_t> (segment, marks[static_cast<size_t> (firstMark)].index - readIndex));

        if (fadePosition >= 0)
        {
            // The segment also ends where the fade ends, so the jump below happens between
            // samples.
            segment = std::min (segment, fadeLength - fadePosition);

            for (int ch = 0; ch < channels; ++ch)
            {
                auto* out = destinations[ch] + done;
                for (int i = 0; i < segment; ++i)
                {
                    const auto k = static_cast<size_t> (fadePosition + i);
                    const auto oldSample = sampleAt (ch, readIndex + i);
                    // Reads go through sampleAt because either position may lie outside the held
                    // range.
                    const auto newSample = sampleAt (ch, readIndex + fadeJump + i);
                    out[i] = oldSample * fadeOutGain[k] + newSample * fadeInGain[k];
                }
            }

            fadePosition += segment;
            readIndex += segment;

            if (fadePosition >= fadeLength)
            {
                // For example, with currentDelay 512 and targetDelay 384, the jump is 128: the
                // reader skips 128 samples ahead and currentDelay becomes 384. Marks met during a
                // fade only change targetDelay, and the next fade starts after this one ends.
                readIndex += fadeJump;
                currentDelay -= fadeJump;
                fadePosition = -1;
                fadeJump = 0;
            }
        }
        else
        {
            for (int ch = 0; ch < channels; ++ch)
                copyRange (ch, readIndex, segment, destinations[ch] + done);

            readIndex += segment;
        }

        done += segment;
    }
}
} // namespace tonvek
