/*
 * Finds the app's window by its title through X11Screen and xdotool, and maps points of the
 * editor's 520 × 372 reference face to screen coordinates. waitUntilShown has to succeed first,
 * because it stores the xdotool id that resizeEditor needs. Bounds are read again from the display
 * on each call, so the face mappings follow any resize.
 */
#include "StandaloneAppWindow.h"

#include "X11Screen.h"
#include "XdoTool.h"

StandaloneAppWindow::StandaloneAppWindow (std::string displayName)
    : display (std::move (displayName))
{
}

bool StandaloneAppWindow::waitUntilShown (int timeoutMs)
{
    if (X11Screen::waitForWindow (display, "Tonvek", timeoutMs).isEmpty())
        return false;
    id = XdoTool::findWindowId (display, "Tonvek");
    return id.isNotEmpty();
}

juce::Rectangle<int> StandaloneAppWindow::bounds() const
{
    return X11Screen::findWindow (display, "Tonvek");
}

juce::Rectangle<int> StandaloneAppWindow::editorBounds() const
{
    // The frame and title bar have fixed sizes. A window of 528 × 406 gives an editor of 520 × 372
    // whose corner lies 4 pixels right of and 30 pixels below the window's corner.
    return bounds().reduced (frameBorder).withTrimmedTop (titleBarHeight);
}

juce::Point<int> StandaloneAppWindow::onScreen (juce::Point<int> facePoint) const
{
    return editorBounds().getPosition() + facePoint;
}

juce::Point<int> StandaloneAppWindow::onScreenScaled (juce::Point<int> facePoint) const
{
    const auto editor = editorBounds();
    // At 1040 × 372 the scale is min(2, 1) = 1. The knob at (260, 237) is 0 from the centre, so it
    // lands at (520, 237) from the editor's corner: x is centred across the width, while y is
    // measured from the top.
    const auto scale = std::min (editor.getWidth() / double (faceWidth), editor.getHeight() / double (faceHeight));
    const auto fromCentre = juce::roundToInt ((facePoint.x - faceWidth / 2) * scale);
    return editor.getPosition() + juce::Point<int> (editor.getWidth() / 2 + fromCentre, juce::roundToInt (facePoint.y * scale));
}

bool StandaloneAppWindow::resizeEditor (int width, int height)
{
    // From the screen's corner, so that a grown window stays on screen.
    const auto done = XdoTool::moveWindow (display, id, { 0, 0 })
                      && XdoTool::resizeWindow (display, id, width + 2 * frameBorder, height + titleBarHeight + 2 * frameBorder);
    // The sleep runs even when a call failed, so the caller always gets a window that has had time
    // to repaint.
    juce::Thread::sleep (1500);
    return done;
}

bool StandaloneAppWindow::snapshot (const juce::File& folder, const juce::String& name, juce::Rectangle<int> area) const
{
    const auto picture = X11Screen::grab (display, area.isEmpty() ? bounds() : area);
    // The picture is saved first. A failed save returns false without counting colours.
    return X11Screen::savePng (picture, folder.getChildFile (name + ".png")) && X11Screen::countColours (picture) > 3;
}
