#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Audio read back from a file, with the format it was stored in. */
struct AudioFileData
{
    std::vector<std::vector<float>> channels;
    double sampleRate = 0.0;
    unsigned int bitsPerSample = 0;
    bool floatingPoint = false;
    juce::String formatName;
};

/** Writes `channels` (equal lengths) as WAV or AIFF samples of `bits` bits
    (32-bit WAV: float); a failure is a test failure. */
void writeAudio (const juce::File& file, const std::vector<std::vector<float>>& channels, double sampleRate,
                 bool aiff = false, int bits = 32);

/** Every channel of a WAV or AIFF file; no channels when it cannot be read. */
AudioFileData readAudio (const juce::File& file);
