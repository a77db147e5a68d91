#pragma once

#include <juce_core/juce_core.h>

/** One subcommand of tonvek-cli: "tonvek-cli <name> <arguments>". */
struct CliCommand
{
    const char* name;
    const char* synopsis;  ///< arguments after the name, for the overview, e.g. "IN OUT [options]"
    const char* summary;   ///< one line for the overview

    /** Runs the command with the words after its name; returns the exit code.
        Prints its own usage for --help and its own errors. */
    int (*run) (const juce::StringArray& args);
};
