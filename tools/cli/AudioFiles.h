#pragma once

#include "cli/CliErrors.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace tonvek::cli
{

/** Paths as the user types them on the command line. */
namespace CliPaths
{
    /** The file a typed path names; relative paths start at the current folder. */
    juce::File resolve (const juce::String& typed);

    /** Whether two paths name one file: the same path, or (when both exist)
        the same file reached through a link. */
    bool nameSameFile (const juce::File& a, const juce::File& b);

    /** Reads a whole file into memory (a state blob and the like). */
    CliStatus readWholeFile (const juce::String& typed, juce::MemoryBlock& data);
}

/** An audio file to read: WAV or AIFF (nothing else is tried), any sample
    rate and bit depth. */
class AudioInputFile
{
public:
    /** Opens the file; fails when it is missing, unreadable, not WAV or AIFF,
        or has no channels or more than maxChannels. */
    CliStatus open (const juce::String& typed, int maxChannels);

    double getSampleRate() const noexcept { return reader->sampleRate; }
    int getNumChannels() const noexcept { return static_cast<int> (reader->numChannels); }
    juce::int64 getLengthInSamples() const noexcept { return reader->lengthInSamples; }

    /** Reads numSamples from position `start` into the first samples of every
        channel of `buffer` (which has getNumChannels() channels). */
    CliStatus read (juce::AudioBuffer<float>& buffer, juce::int64 start, int numSamples);

private:
    juce::String typedPath;
    std::unique_ptr<juce::AudioFormatReader> reader;
};

/** A 32-bit float WAV file that appears whole or not at all.

    It is written under a hidden temporary name in the target's folder and
    renamed over the target by commit(), which keeps the target's permissions
    (and, through a link, replaces the file it names). Until then the target is untouched;
    a failure, destruction without commit() or SIGINT/SIGTERM/SIGHUP removes
    the temporary file.
*/
class FloatWavOutputFile
{
public:
    FloatWavOutputFile() = default;
    ~FloatWavOutputFile();

    CliStatus create (const juce::String& typed, double sampleRate, int numChannels);

    /** Appends samples start ... start + numSamples - 1 of every channel. */
    CliStatus write (const juce::AudioBuffer<float>& buffer, int start, int numSamples);

    /** Finishes the file and renames it over the target. */
    CliStatus commit();

    /** Removes the temporary file; the target stays as it was. */
    void discard();

private:
    CliStatus writeError() const;

    juce::String typedPath;
    juce::File target, temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::FileOutputStream* stream = nullptr; ///< owned by writer
    int targetMode = -1;                      ///< permissions of the file being replaced, -1 for a new one

    JUCE_DECLARE_NON_COPYABLE (FloatWavOutputFile)
};
} // namespace tonvek::cli
