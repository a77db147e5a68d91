#pragma once

#include <juce_core/juce_core.h>

namespace tonvek::cli
{

/** How a tonvek-cli command ends: its exit code and, on failure, the one-line
    message that names the problem. Returned by value; nothing is thrown. */
class CliStatus
{
public:
    enum ExitCode
    {
        exitOk = 0,      ///< the command did what was asked
        exitIoError = 1, ///< a file could not be read or written, or is not what it should be
        exitUsage = 2    ///< the command line itself is wrong
    };

    CliStatus() = default;

    static CliStatus ok() { return {}; }
    static CliStatus usageError (const juce::String& message) { return { exitUsage, message }; }
    static CliStatus ioError (const juce::String& message) { return { exitIoError, message }; }

    bool isOk() const noexcept { return code == exitOk; }
    bool failed() const noexcept { return code != exitOk; }
    int getExitCode() const noexcept { return code; }
    const juce::String& getMessage() const noexcept { return message; }

private:
    CliStatus (int exitCode, const juce::String& text)
        : code (exitCode)
        , message (text)
    {
    }

    int code = exitOk;
    juce::String message;
};

namespace CliOutput
{
    /** The program name that prefixes every message. */
    inline constexpr const char* programName = "tonvek-cli";

    /** Prints "tonvek-cli: error: <message>" as one line on stderr and returns
        the status's exit code. */
    int reportError (const CliStatus& status);

    /** Writes text to stdout or stderr exactly as given. */
    void printToStdout (const juce::String& text);
    void printToStderr (const juce::String& text);

    /** A path as the user typed it, quoted for a message: 'in.wav'. */
    juce::String quoted (const juce::String& text);
}
} // namespace tonvek::cli
