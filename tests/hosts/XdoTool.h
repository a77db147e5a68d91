#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string>

/** A user's mouse and keyboard on an X display, through the xdotool program
    (XTest events, which JUCE cannot tell from a real pointer). Every call is
    bounded: a command that does not finish in 10 s counts as failed. */
namespace XdoTool
{
/** True when xdotool is installed. */
bool isAvailable();

/** Runs `xdotool args...` on `display`; true when it exits with 0. Its
    standard output goes to `output` when given. */
bool run (const std::string& display, const juce::StringArray& args, juce::String* output = nullptr);

/** The id of the visible window titled exactly `title`, or empty. */
juce::String findWindowId (const std::string& display, const std::string& title);

bool moveTo (const std::string& display, juce::Point<int> screenPosition);
/** Clicks (twice for a double-click) with the button held for 60 ms each time. */
bool click (const std::string& display, juce::Point<int> screenPosition, int repeats = 1);

/** Presses at `from`, moves to `to` in `steps` even steps, releases. */
bool drag (const std::string& display, juce::Point<int> from, juce::Point<int> to, int steps = 12);

/** Types text as key presses, or presses a named key ("Return", "Escape"). */
bool type (const std::string& display, const juce::String& text);
bool key (const std::string& display, const juce::String& keyName);

/** Resizes the window `windowId` as a window manager would. */
bool resizeWindow (const std::string& display, const juce::String& windowId, int width, int height);
bool moveWindow (const std::string& display, const juce::String& windowId, juce::Point<int> topLeft);
} // namespace XdoTool
