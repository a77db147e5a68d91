#pragma once

#include "cli/CliErrors.h"

#include <optional>
#include <vector>

namespace tonvek::cli
{

/** One option a command accepts: "--shift" with a value, or a flag such as
    "--keep-latency". */
struct CliOptionSpec
{
    const char* name;
    bool takesValue;
};

/** A command's arguments split into positionals and options.

    Options may stand before, between or after the positionals, as
    "--name value" or "--name=value"; "--" ends the options. A value is taken
    as it stands, so "--shift -100" works. "--help" and "-h" are recognised
    by every command. Each option may be given once.
*/
class CliArguments
{
public:
    /** Parses `args` (the words after the command name) against `specs`.
        Parsing goes on past an error so that "--help" anywhere still counts;
        the first error is kept in getStatus(). */
    CliArguments (const juce::StringArray& args, const std::vector<CliOptionSpec>& specs);

    const CliStatus& getStatus() const noexcept { return status; }
    bool isHelpRequested() const noexcept { return helpRequested; }

    const juce::StringArray& getPositionals() const noexcept { return positionals; }

    /** The one FILE of a command such as "detect FILE": a usage error, naming
        `command`, when it is missing, empty or followed by another word. */
    CliStatus takeOnePositional (const juce::String& command, juce::String& path) const;

    bool has (const juce::String& name) const;

    /** The value of an option that takes one, when it was given. */
    std::optional<juce::String> getValue (const juce::String& name) const;

private:
    const CliOptionSpec* findSpec (const juce::String& name) const;
    void fail (const CliStatus& error);

    std::vector<CliOptionSpec> specs;
    juce::StringArray positionals;
    juce::StringPairArray values;
    juce::StringArray seen;
    CliStatus status;
    bool helpRequested = false;
};

/** Strict readers of option values: the whole text must be the value, else a
    usage error that names the option and quotes the text. */
namespace CliValues
{
    /** A decimal number within min ... max. */
    CliStatus parseNumber (const juce::String& option, const juce::String& text, double min, double max, double& result);

    /** A whole decimal number within min ... max. */
    CliStatus parseInteger (const juce::String& option, const juce::String& text, int min, int max, int& result);

    /** A note name such as "A4", "C#3" or "Eb-1", read the way the editor reads a typed note. */
    CliStatus parseNoteName (const juce::String& option, const juce::String& text, int& note);
}
} // namespace tonvek::cli
