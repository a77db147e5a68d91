/*
 * Draws a percentage on one stderr line, redrawn after a carriage return, only when stderr is a
 * terminal; finish, also run by the destructor, wipes it.
 */
#include "cli/ProgressMeter.h"

#include "cli/CliErrors.h"

#include <unistd.h>

namespace tonvek::cli
{

ProgressMeter::ProgressMeter (const juce::String& text)
    : label (text)
    , enabled (::isatty (STDERR_FILENO) != 0)
{
}

ProgressMeter::~ProgressMeter()
{
    finish();
}

void ProgressMeter::update (juce::int64 done, juce::int64 total)
{
    if (! enabled)
        return;

    // e.g. 3 of 8 units shows 37%; a total of zero or less shows 100%.
    const auto percent = total > 0 ? static_cast<int> (juce::jlimit<juce::int64> (0, 100, done * 100 / total)) : 100;
    if (percent == lastPercent)
        return;

    lastPercent = percent;
    shown = true;
    CliOutput::printToStderr ("\r" + juce::String (CliOutput::programName) + ": " + label + " " + juce::String (percent) + "%");
}

void ProgressMeter::finish()
{
    if (! shown)
        return;

    // Carriage return, then erase to the end of the line.
    CliOutput::printToStderr ("\r\x1b[K");
    shown = false;
    // Reset so a later update draws again even at the same percentage.
    lastPercent = -1;
}
} // namespace tonvek::cli
