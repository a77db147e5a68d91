#include "processing/DryDelayPath.h"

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
    auto w = start;

    for (int c = 0; c < channels; ++c)
    {
        auto* line = lines[static_cast<size_t> (c)].data();
        const auto* in = input.getReadPointer (c);
        auto* out = scratch.getWritePointer (c);
        w = start;

        for (int j = 0; j < numSamples; ++j)
        {
            const auto r = (w + 4 * n - d) % n;
            line[w] = in[j];
            out[j] = line[r];
            w = (w + 1) % n;
        }
    }

    writePos.store (w, std::memory_order_release);
}
