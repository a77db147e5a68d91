#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

namespace tonvek
{

/** The dry signal delayed by the active engine's latency, so that soft
    bypass blends two signals that line up and a fully bypassed processor
    still has the latency it reports to the host.

    One circular line per channel; each block writes the input into the lines
    and the input delayed by L samples into a scratch buffer.
*/
class DryDelayPath
{
public:
    /** Zero-filled lines of `length` samples for `numChannels` channels and a
        scratch buffer for blocks of max(blockSize, 64) samples. */
    void prepare (int numChannels, int length, int blockSize);

    /** Writes m samples of the first channels of `input` and fills the
        scratch buffer with the input delayed by `delay` samples (clamped to
        0 ... length - 2). Grows the scratch buffer when m exceeds it. */
    void process (const juce::AudioBuffer<float>& input, int numChannels, int numSamples, int delay);

    /** Channels that both the lines and the scratch buffer hold. */
    int getNumChannels() const noexcept { return std::min (static_cast<int> (lines.size()), scratch.getNumChannels()); }
    int getNumScratchChannels() const noexcept { return scratch.getNumChannels(); }
    int getLength() const noexcept { return length; }
    const float* getDelayed (int channel) const noexcept { return scratch.getReadPointer (channel); }

private:
    std::vector<std::vector<float>> lines;
    juce::AudioBuffer<float> scratch;
    int length = 0;
    std::atomic<int> writePos { 0 };
};
} // namespace tonvek
