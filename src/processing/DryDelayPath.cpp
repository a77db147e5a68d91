#include "processing/DryDelayPath.h"

#include <cstring>

namespace tonvek
{

namespace
{
    /** Copies n samples into a ring starting at `pos`, wrapping once at most (n <= size). */
    void writeRing (float* ring, int size, int pos, const float* src, int n) noexcept
    {
        const auto first = std::min (n, size - pos);
        std::memcpy (ring + pos, src, static_cast<size_t> (first) * sizeof (float));
        std::memcpy (ring, src + first, static_cast<size_t> (n - first) * sizeof (float));
    }

    void readRing (const float* ring, int size, int pos, float* dest, int n) noexcept
    {
        const auto first = std::min (n, size - pos);
        std::memcpy (dest, ring + pos, static_cast<size_t> (first) * sizeof (float));
        std::memcpy (dest + first, ring, static_cast<size_t> (n - first) * sizeof (float));
    }
} // namespace

void DryDelayPath::prepare (int numChannels, int newLength, int blockSize)
{
    numChannels = std::max (numChannels, 1);
    length = newLength;

    lines.resize (static_cast<size_t> (numChannels));
    for (auto& line : lines)
        line.assign (static_cast<size_t> (std::max (length, 0)), 0.0f);

    writePos.store (0, std::memory_order_release);
    scratch.setSize (numChannels, std::max (blockSize, 64), false, true, false);
}

void DryDelayPath::process (const juce::AudioBuffer<float>& input, int numChannels, int numSamples, int delay)
{
    const auto channels = std::min ({ numChannels, static_cast<int> (lines.size()), scratch.getNumChannels() });

    if (length <= 1 || channels < 1 || numSamples < 1)
        return;

    if (numSamples > scratch.getNumSamples())
        scratch.setSize (scratch.getNumChannels(), numSamples, false, true, false); // only for oversized blocks

    const auto n = length;
    const auto d = juce::jlimit (0, n - 2, delay);
    const auto start = writePos.load (std::memory_order_acquire);

    // Sample by sample, each input is written before the delayed one is read.
    // Within a chunk of at most n - d samples no read position is written
    // later in the same chunk, so writing the whole chunk first and then
    // reading it gives the same samples with two block copies.
    const auto chunk = n - d;

    for (int c = 0; c < channels; ++c)
    {
        auto* line = lines[static_cast<size_t> (c)].data();
        const auto* in = input.getReadPointer (c);
        auto* out = scratch.getWritePointer (c);
        auto w = start;

        for (int done = 0; done < numSamples;)
        {
            const auto count = std::min (chunk, numSamples - done);
            writeRing (line, n, w, in + done, count);
            readRing (line, n, (w + n - d) % n, out + done, count);
            w = (w + count) % n;
            done += count;
        }
    }

    writePos.store ((start + numSamples) % n, std::memory_order_release);
}
} // namespace tonvek
