#pragma once

#include "support/Subprocess.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** Runs the built tonvek-cli as a user would: in a temporary folder of its
    own as its current folder, with the arguments as given, stdout and stderr
    kept in files outside that folder. */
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

    /** Starts tonvek-cli with these arguments; check started() before use. */
    Subprocess start (const std::vector<std::string>& args) const;

    /** Waits up to timeoutMs for a started tonvek-cli (then kills it: exit
        code -1; a signal shows as 128 + its number) and reads what it printed. */
    Result finish (Subprocess& child, int timeoutMs) const;

    Result run (const std::vector<std::string>& args, int timeoutMs = 60000) const;

    /** Writes channels (equal lengths) as a 24-bit WAV file in the folder; returns its name. */
    std::string writeWav (const std::string& name, const std::vector<std::vector<float>>& channels, double sampleRate) const;

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    const juce::File& getFolder() const { return folder; }

    /** A refusal: the exit code, nothing on stdout, and one line on stderr
        that starts "tonvek-cli: error: ". */
    static void expectOneLineError (const Result& result, int exitCode);

private:
    juce::File folder, logs;
};
