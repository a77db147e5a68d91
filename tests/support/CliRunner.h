#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** Runs the built tonvek-cli as a user would, in a temporary folder of its own,
    and writes the WAV files it should read there. */
class CliRunner
{
public:
    CliRunner();
    ~CliRunner();

    struct Result
    {
        int exitCode = -1;
        std::string out, err;
    };

    /** tonvek-cli with these arguments, in the folder; waits up to a minute. */
    Result run (const std::vector<std::string>& args) const;

    /** Writes channels (equal lengths) as a 24-bit WAV file in the folder; returns its name. */
    std::string writeWav (const std::string& name, const std::vector<std::vector<float>>& channels, double sampleRate) const;

    juce::File file (const std::string& name) const { return folder.getChildFile (name); }

private:
    juce::File folder, logs;
};
