#pragma once

/** The X display the hosted editors open on: the session's own when it has
    one, else an Xvfb of this process kept until the process exits.

    It must exist before the first plug-in is loaded: a VST3 plug-in built
    with JUCE connects to the display when its module starts its message
    thread, not when its editor opens. */
namespace EditorDisplay
{
/** Starts or finds the display and points DISPLAY at it; true when there is one. */
bool ensure();

/** Whether ensure() found or started a display. */
bool isAvailable();
} // namespace EditorDisplay
