// tonvek-cli: offline render and analysis through the plug-ins' own processor.

#include "cli/CliCommand.h"
#include "cli/CliErrors.h"
#include "cli/DetectCommand.h"
#include "cli/RenderCommand.h"
#include "cli/TempoCommand.h"

#include <juce_events/juce_events.h>

using namespace tonvek::cli;

namespace
{
/** Every subcommand, in the order the overview lists them. */
std::vector<const CliCommand*> allCommands()
{
    // The order sets both the overview listing and the lookup order in main. Each command is a
    // function-local static, so the pointers stay valid.
    return { &renderCommand(), &detectCommand(), &tempoCommand() };
}

juce::String overviewUsage()
{
    juce::String text = "usage: tonvek-cli COMMAND [arguments]\n\ncommands:\n";

    for (const auto* command : allCommands())
    {
        const auto synopsis = juce::String (command->name) + " " + command->synopsis;
        // Pads each synopsis to 28 characters so the summaries line up. "tempo FILE [--block N]"
        // is 22 characters and gets 6 spaces; a longer synopsis is kept whole.
        text << "  " << synopsis.paddedRight (' ', 28) << " " << command->summary << "\n";
    }

    text << "\nRun 'tonvek-cli COMMAND --help' for the options of a command.\n";
    return text;
}
} // namespace

int main (int argc, char** argv)
{
    // The processor and its parameter tree expect a message manager.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray words;
    for (int i = 1; i < argc; ++i)
        words.add (juce::String::fromUTF8 (argv[i]));

    // Running with no arguments prints the overview to stderr with the usage status, while an
    // explicit help flag prints it to stdout with status 0.
    if (words.isEmpty())
    {
        CliOutput::printToStderr (overviewUsage());
        return CliStatus::exitUsage;
    }

    const auto name = words[0];
    if (name == "--help" || name == "-h")
    {
        CliOutput::printToStdout (overviewUsage());
        return CliStatus::exitOk;
    }

    // The command name is dropped so each command sees only its own arguments. Names are matched
    // exactly and case-sensitively.
    words.remove (0);
    for (const auto* command : allCommands())
        if (name == command->name)
            return runCliCommand (*command, words);

    return CliOutput::reportError (CliStatus::usageError ("unknown command " + CliOutput::quoted (name) + " (see 'tonvek-cli --help')"));
}
