/*
 * Parses the words against the command's options, then prints usage on help, or runs the command
 * unless parsing failed, and reports any failure.
 */
#include "cli/CliCommand.h"

namespace tonvek::cli
{

int runCliCommand (const CliCommand& command, const juce::StringArray& words)
{
    const CliArguments args (words, *command.options);
    if (args.isHelpRequested())
    {
        CliOutput::printToStdout (command.usage);
        return CliStatus::exitOk;
    }

    const auto status = args.getStatus().failed() ? args.getStatus() : command.run (args);
    return status.failed() ? CliOutput::reportError (status) : CliStatus::exitOk;
}
} // namespace tonvek::cli
