/*
 * Writes and reads WAV or AIFF files through JUCE's audio formats, for tests that round-trip
 * audio.
 */
#include "support/TestAudioFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

void writeAudio (const juce::File& file, const std::vector<std::vector<float>>& channels, double sampleRate, bool aiff, int bits)
{
    // Deleted first, because a JUCE FileOutputStream appends to an existing file.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    // ASSERT_* in a void function returns early on failure, so no later step runs.
    ASSERT_TRUE (stream->openedOk());

    std::unique_ptr<juce::AudioFormat> format;
    if (aiff)
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate,
                                                                              static_cast<unsigned int> (channels.size()), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer now owns the stream; if writer creation failed, the unique_ptr still held it and
    // freed it on return.
    stream.release();

    std::vector<const float*> pointers;
    for (const auto& c : channels)
        pointers.push_back (c.data());
    pointers.push_back (nullptr); // the writer reads a null-terminated list
    // The length comes from the first channel, so channels must not be empty.
    ASSERT_TRUE (writer->writeFromFloatArrays (pointers.data(), static_cast<int> (channels.size()), static_cast<int> (channels[0].size())));
}

AudioFileData readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    AudioFileData data;
    // An unreadable file yields no channels and zeroed fields.
    if (reader == nullptr)
        return data;

    const auto length = static_cast<int> (reader->lengthInSamples);
    juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels), length);
    // The two true flags read the reader's left and right channels.
    reader->read (&buffer, 0, length, 0, true, true);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        data.channels.emplace_back (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + length);

    data.sampleRate = reader->sampleRate;
    data.bitsPerSample = reader->bitsPerSample;
    data.floatingPoint = reader->usesFloatingPointData;
    data.formatName = reader->getFormatName();
    return data;
}
