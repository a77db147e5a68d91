#pragma once

#include "cli/CliArguments.h"

#include <vector>

namespace tonvek::cli
{

/** One subcommand of tonvek-cli: "tonvek-cli <name> <arguments>". */
struct CliCommand
{
    const char* name;
    const char* synopsis;                      ///< arguments after the name, for the overview, e.g. "IN OUT [options]"
    const char* summary;                       ///< one line for the overview
    const char* usage;                         ///< the full text printed for --help
    const std::vector<CliOptionSpec>* options; ///< the options the command accepts

    /** Does the work once the arguments parsed cleanly and no help was asked
        for; prints the command's own output and returns how it ended. */
    CliStatus (*run) (const CliArguments& args);
};

/** Runs `command` with the words after its name: prints its usage for
    --help, otherwise runs it and reports a failure. Returns the exit code. */
int runCliCommand (const CliCommand& command, const juce::StringArray& words);
} // namespace tonvek::cli
