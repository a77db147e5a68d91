/*
 * Drives the xdotool program as a child process for each pointer, keyboard and window action.
 * Every public call builds an argument list and hands it to run, which sets DISPLAY through env,
 * waits up to 10 s and counts only exit code 0 as success. findWindowId reads run's standard
 * output. click and drag build on moveTo, so a failed move stops them before any button is
 * pressed.
 */
#include "XdoTool.h"

#include "ChildProcesses.h"

namespace XdoTool
{
namespace
{
    // Turns a point into the two separate arguments xdotool takes for coordinates, e.g. (120, 45)
    // becomes "120" and "45".
    juce::StringArray point (juce::Point<int> p)
    {
        return { juce::String (p.x), juce::String (p.y) };
    }
} // namespace

bool isAvailable()
{
    return ! ChildProcesses::findProgram ("xdotool").empty();
}

bool run (const std::string& display, const juce::StringArray& args, juce::String* output)
{
    // DISPLAY is set through env for the child only, so this process's own environment is left as
    // it was.
    juce::StringArray command { "/usr/bin/env", "DISPLAY=" + juce::String (display), "xdotool" };
    command.addArray (args);

    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return false;

    // Standard output is read in full before the wait for the exit.
    const auto text = process.readAllProcessOutput();
    if (! process.waitForProcessToFinish (10000))
    {
        // A command still running after 10 s is killed and counts as failed, and its output is not
        // handed back.
        process.kill();
        return false;
    }
    if (output != nullptr)
        *output = text;
    return process.getExitCode() == 0;
}

juce::String findWindowId (const std::string& display, const std::string& title)
{
    juce::String output;
    // The ^ and $ anchors make the name pattern match the whole title, so a window whose title
    // merely contains `title` is not found.
    if (! run (display, { "search", "--onlyvisible", "--name", "^" + juce::String (title) + "$" }, &output))
        return {};
    // When several windows match, only the first listed id is returned; empty output gives an
    // empty string, because an out-of-range index of a StringArray yields an empty string.
    return juce::StringArray::fromLines (output.trim())[0].trim();
}

bool moveTo (const std::string& display, juce::Point<int> p)
{
    auto args = juce::StringArray { "mousemove" };
    args.addArray (point (p));
    return run (display, args);
}

bool click (const std::string& display, juce::Point<int> p, int repeats)
{
    if (! moveTo (display, p))
        return false;

    // Held for a moment as a hand holds it: a watcher that polls the button
    // state would miss a press and release in the same instant.
    for (int i = 0; i < repeats; ++i)
    {
        // The 60 ms gap only comes between repeats, so a single click takes one 60 ms hold and no
        // extra wait.
        if (i > 0)
            juce::Thread::sleep (60);
        if (! run (display, { "mousedown", "1" }))
            return false;
        juce::Thread::sleep (60);
        if (! run (display, { "mouseup", "1" }))
            return false;
    }
    return true;
}

bool drag (const std::string& display, juce::Point<int> from, juce::Point<int> to, int steps)
{
    if (! moveTo (display, from) || ! run (display, { "mousedown", "1" }))
        return false;

    bool moved = true;
    // Example: from (0, 0) to (100, 0) in 12 steps, step 1 goes to (8, 0) by integer division, and
    // step 12 lands exactly on `to`; with 0 steps the loop never divides. The loop stops at the
    // first failed move.
    for (int i = 1; i <= steps && moved; ++i)
    {
        const auto p = from + (to - from) * i / steps;
        moved = moveTo (display, p);
        juce::Thread::sleep (20);
    }
    // The button is released even after a failed move, so it is not left held; the result is false
    // if either the moves or the release failed.
    return run (display, { "mouseup", "1" }) && moved;
}

bool type (const std::string& display, const juce::String& text)
{
    // The 60 ms delay is the gap xdotool leaves between keystrokes.
    return run (display, { "type", "--delay", "60", text });
}

bool key (const std::string& display, const juce::String& keyName)
{
    return run (display, { "key", keyName });
}

bool resizeWindow (const std::string& display, const juce::String& windowId, int width, int height)
{
    return run (display, { "windowsize", windowId, juce::String (width), juce::String (height) });
}

bool moveWindow (const std::string& display, const juce::String& windowId, juce::Point<int> topLeft)
{
    auto args = juce::StringArray { "windowmove", windowId };
    args.addArray (point (topLeft));
    return run (display, args);
}
} // namespace XdoTool
