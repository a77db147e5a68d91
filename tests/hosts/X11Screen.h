#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string>

/** Looks at an X display from outside, as a user sees it: which windows are
    shown, and a picture of them. */
namespace X11Screen
{
/** Makes X errors in this process non-fatal, as every host does: JUCE
    installs its own handler only inside a JUCE application, and Xlib's
    default handler exits the process (a bare X server without a window
    manager rejects some of JUCE's window-property requests). */
void tolerateErrors();

/** True when a connection to `display` can be opened. */
bool canOpen (const std::string& display);

/** Screen bounds of a viewable window titled `title` on `display`; empty
    when there is none. */
juce::Rectangle<int> findWindow (const std::string& display, const std::string& title);

/** Waits up to timeoutMs for such a window. */
juce::Rectangle<int> waitForWindow (const std::string& display, const std::string& title, int timeoutMs);

/** Grabs `area` of the screen (the whole screen when empty). */
juce::Image grab (const std::string& display, juce::Rectangle<int> area = {});

/** How many different colours a picture has (on every second pixel of
    every second row): a window that drew nothing has one or two. */
int countColours (const juce::Image& image);

/** Writes an image as PNG; false on failure. */
bool savePng (const juce::Image& image, const juce::File& file);

/** How many pixels differ between two pictures of the same size inside
    `area` (all of them when empty) and outside `excluded`. */
int countChangedPixels (const juce::Image& before, const juce::Image& after, juce::Rectangle<int> area = {},
                        juce::Rectangle<int> excluded = {});

/** The smallest rectangle holding every pixel that differs; empty when none do. */
juce::Rectangle<int> changedArea (const juce::Image& before, const juce::Image& after);

/** A plain window of another X client (a connection of this process of its
    own), as another application's window is to the program under test. */
class ForeignWindow
{
public:
    ForeignWindow (const std::string& display, juce::Rectangle<int> bounds);
    ~ForeignWindow();

    ForeignWindow (const ForeignWindow&) = delete;
    ForeignWindow& operator= (const ForeignWindow&) = delete;

    bool isShown() const noexcept { return window != 0; }

private:
    void* connection = nullptr;
    unsigned long window = 0;
};
} // namespace X11Screen
