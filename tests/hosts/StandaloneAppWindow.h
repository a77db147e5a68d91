#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string>

/** The standalone app's window on an X display with no window manager,
    found by its title and driven through xdotool. JUCE draws its own frame
    and title bar round the editor there. */
class StandaloneAppWindow
{
public:
    /** The editor's reference face. */
    static constexpr int faceWidth = 520;
    static constexpr int faceHeight = 372;
    static constexpr int frameBorder = 4;
    static constexpr int titleBarHeight = 26;

    /** The knob's centre on the reference face. */
    static constexpr juce::Point<int> knobCentre { 260, 237 };

    explicit StandaloneAppWindow (std::string displayName);

    bool waitUntilShown (int timeoutMs);

    juce::Rectangle<int> bounds() const;

    /** The editor: the window inside JUCE's frame, below its title bar. */
    juce::Rectangle<int> editorBounds() const;

    /** A point of the reference face on screen, while the editor has its start size. */
    juce::Point<int> onScreen (juce::Point<int> facePoint) const;

    /** A point on screen at the editor's present size for a control that
        stays centred across the width: the face scales by the smaller of
        its two ratios to the reference. */
    juce::Point<int> onScreenScaled (juce::Point<int> facePoint) const;

    /** Moves the window to the screen's corner and resizes the editor as a
        user dragging the window frame would, then lets JUCE lay out and repaint. */
    bool resizeEditor (int width, int height);

    /** Saves a picture of the window (or of `area` of the screen when given);
        true when it shows more than a blank fill. */
    bool snapshot (const juce::File& folder, const juce::String& name, juce::Rectangle<int> area = {}) const;

    const std::string display;
    juce::String id;
};
