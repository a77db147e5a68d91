/*
 * Splits a command's words into positionals and options checked against a list of specs, and reads
 * option values as numbers, whole numbers or note names. The constructor makes one pass over the
 * words and keeps the first error in status while it scans on. Options go into seen for presence
 * and into values for those that take text, and has() and getValue() read these. Each CliValues
 * reader returns a usage error naming the option, or writes its result and returns ok.
 */
#include "cli/CliArguments.h"

#include "targeting/NoteUtils.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace tonvek::cli
{

using CliOutput::quoted;

CliArguments::CliArguments (const juce::StringArray& args, const std::vector<CliOptionSpec>& optionSpecs)
    : specs (optionSpecs)
{
    bool optionsEnded = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& word = args[i];

        // A lone "-" and every word after "--" are positionals, so a file whose name starts with
        // "-" can follow "--".
        if (optionsEnded || ! word.startsWith ("-") || word == "-")
        {
            positionals.add (word);
            continue;
        }

        if (word == "--")
        {
            optionsEnded = true;
            continue;
        }

        if (word == "--help" || word == "-h")
        {
            helpRequested = true;
            continue;
        }

        // Only an "=" after the first character splits the word, so "--shift=-3" gives name
        // "--shift" and value "-3".
        const auto equals = word.indexOfChar ('=');
        const auto name = equals > 0 ? word.substring (0, equals) : word;
        const auto* spec = findSpec (name);

        if (spec == nullptr)
        {
            fail (CliStatus::usageError ("unknown option " + quoted (name)));
            continue;
        }

        // A duplicate is reported but still recorded; for a value option the later value replaces
        // the earlier one in values.
        if (seen.contains (name))
            fail (CliStatus::usageError (name + " is given more than once"));
        seen.add (name);

        if (! spec->takesValue)
        {
            // "--flag=x" is an error, yet the flag still counts as seen.
            if (equals > 0)
                fail (CliStatus::usageError (name + " takes no value"));
            continue;
        }

        if (equals > 0)
        {
            values.set (name, word.substring (equals + 1));
        }
        else if (i + 1 < args.size())
        {
            // The next word is taken as the value whatever it looks like, even "--", and the loop
            // skips past it.
            values.set (name, args[++i]);
        }
        else
        {
            // A value option given as the last word is an error, yet has() still reports it, since
            // seen was updated above.
            fail (CliStatus::usageError (name + " needs a value"));
        }
    }
}

const CliOptionSpec* CliArguments::findSpec (const juce::String& name) const
{
    for (const auto& spec : specs)
        if (name == spec.name)
            return &spec;
    return nullptr;
}

void CliArguments::fail (const CliStatus& error)
{
    // Only the first error is kept; later ones are dropped.
    if (status.isOk())
        status = error;
}

CliStatus CliArguments::takeOnePositional (const juce::String& command, juce::String& path) const
{
    if (positionals.isEmpty())
        return CliStatus::usageError (command + " needs FILE (see 'tonvek-cli " + command + " --help')");
    if (positionals.size() > 1)
        return CliStatus::usageError (command + " takes one FILE; " + quoted (positionals[1]) + " is one too many");
    // An empty first word, as from a quoted empty argument, is refused.
    if (positionals[0].isEmpty())
        return CliStatus::usageError ("FILE must not be empty");

    path = positionals[0];
    return CliStatus::ok();
}

bool CliArguments::has (const juce::String& name) const
{
    return seen.contains (name);
}

std::optional<juce::String> CliArguments::getValue (const juce::String& name) const
{
    if (! values.containsKey (name))
        return std::nullopt;
    return values[name];
}

//==============================================================================
namespace CliValues
{
    namespace
    {
        /** strtod/strtol skip leading blanks, and strtod reads hexadecimal and
            "inf"; a typed value is plain decimal or it is a mistake. */
        bool startsLikeANumber (const juce::String& text)
        {
            // text[0] of an empty String is 0, so empty text fails. The first-character test turns
            // away leading blanks, "inf" and "nan"; the letter test stops "-0x10" and hexadecimal
            // exponents, while "1e3" passes.
            const auto first = text[0];
            const auto signOrDigit = first == '+' || first == '-' || first == '.' || juce::CharacterFunctions::isDigit (first);
            return signOrDigit && ! text.containsAnyOf ("xXpP");
        }

        juce::String numberText (double value)
        {
            // Whole values print without a decimal point (48000.0 prints as 48000) while 0.25
            // keeps its fraction; the 1e15 bound keeps the int64 cast in range.
            if (value == std::floor (value) && std::abs (value) < 1.0e15)
                return juce::String (static_cast<juce::int64> (value));
            return juce::String (value);
        }

        juce::String rangeText (double min, double max)
        {
            return "(" + numberText (min) + " ... " + numberText (max) + ")";
        }
    } // namespace

    CliStatus parseNumber (const juce::String& option, const juce::String& text, double min, double max, double& result)
    {
        const auto utf8 = text.toStdString();
        char* end = nullptr;
        // errno is cleared so a stale ERANGE is not read as overflow.
        errno = 0;
        const auto value = startsLikeANumber (text) ? std::strtod (utf8.c_str(), &end) : 0.0;

        // Trailing text fails ("12abc" stops at "a"), as does a lone "." (nothing parses, so end
        // stays on "."), overflow reported as ERANGE, and any non-finite result.
        if (! startsLikeANumber (text) || end == nullptr || *end != '\0' || errno == ERANGE || ! std::isfinite (value))
            return CliStatus::usageError (option + ": " + quoted (text) + " is not a number");

        // Both ends of the range are inclusive.
        if (value < min || value > max)
            return CliStatus::usageError (option + ": " + text + " is out of range " + rangeText (min, max));

        result = value;
        return CliStatus::ok();
    }

    CliStatus parseInteger (const juce::String& option, const juce::String& text, int min, int max, int& result)
    {
        const auto utf8 = text.toStdString();
        char* end = nullptr;
        errno = 0;
        const auto value = startsLikeANumber (text) ? std::strtoll (utf8.c_str(), &end, 10) : 0LL;

        // end == start catches a lone "+", "-" or "." that strtoll cannot read; "1.5" stops at "."
        // and is not a whole number.
        if (! startsLikeANumber (text) || end == nullptr || end == utf8.c_str() || *end != '\0')
            return CliStatus::usageError (option + ": " + quoted (text) + " is not a whole number");

        // long long overflow and values outside min … max share the out-of-range message, and the
        // check runs before narrowing, so the int cast cannot overflow.
        if (errno == ERANGE || value < min || value > max)
            return CliStatus::usageError (option + ": " + text + " is out of range " + rangeText (min, max));

        result = static_cast<int> (value);
        return CliStatus::ok();
    }

    CliStatus parseNoteName (const juce::String& option, const juce::String& text, int& note)
    {
        // Any result below TonvekNoteUtils::lowestNote counts as not a note name; note is written
        // only on success.
        const auto value = TonvekNoteUtils::nameToMidi (text);
        if (value < TonvekNoteUtils::lowestNote)
            return CliStatus::usageError (option + ": " + quoted (text) + " is not a note name");

        note = value;
        return CliStatus::ok();
    }
} // namespace CliValues
} // namespace tonvek::cli
