/*
 * Finds or starts one X display per process and records success in a file-local flag, so later
 * ensure() calls return at once. An Xvfb it starts lives in a file-scope unique_ptr until the
 * process exits.
 */
#include "EditorDisplay.h"

#include "ChildProcesses.h"
#include "X11Screen.h"

#include <cstdlib>
#include <memory>

namespace EditorDisplay
{
namespace
{
    bool available = false;
    std::unique_ptr<XvfbDisplay> ownDisplay;
} // namespace

bool ensure()
{
    if (available)
        return true;

    X11Screen::tolerateErrors();

    if (const auto* current = std::getenv ("DISPLAY"); current != nullptr && X11Screen::canOpen (current))
        return available = true;

    // Room for the editor at its largest size.
    ownDisplay = std::make_unique<XvfbDisplay> (ChildProcesses::testFolder ("editor-display"), "1920x1400x24");
    if (! ownDisplay->isReady())
        return false;

    ::setenv ("DISPLAY", ownDisplay->getName().c_str(), 1);
    return available = true;
}

bool isAvailable()
{
    return available;
}
} // namespace EditorDisplay
