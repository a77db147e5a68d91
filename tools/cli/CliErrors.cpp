/*
 * Writes text and one-line error reports to the standard streams, flushing after each write, and
 * quotes typed names for messages.
 */
#include "cli/CliErrors.h"

#include <cstdio>

namespace tonvek::cli
{

namespace CliOutput
{
    namespace
    {
        void writeTo (std::FILE* stream, const juce::String& text)
        {
            std::fputs (text.toRawUTF8(), stream);
            // Flushing each write keeps stdout and stderr output in the order it was written, and
            // lets a progress line appear at once.
            std::fflush (stream);
        }

        /** Messages are one line: a newline inside a quoted name would break that. */
        juce::String singleLine (const juce::String& text)
        {
            // Each CR and each LF becomes one space, so a CRLF pair turns into two spaces.
            return text.replaceCharacters ("\r\n", "  ");
        }
    } // namespace

    int reportError (const CliStatus& status)
    {
        writeTo (stderr, juce::String (programName) + ": error: " + singleLine (status.getMessage()) + "\n");
        return status.getExitCode();
    }

    void printToStdout (const juce::String& text)
    {
        writeTo (stdout, text);
    }

    void printToStderr (const juce::String& text)
    {
        writeTo (stderr, text);
    }

    juce::String quoted (const juce::String& text)
    {
        return "'" + text + "'";
    }
} // namespace CliOutput
} // namespace tonvek::cli
