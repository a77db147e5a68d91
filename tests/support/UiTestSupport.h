#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Drives a component as a user would, without a display: synthesised mouse
    and keyboard events delivered straight to the component, and paints into
    images that tests read pixel by pixel and keep as PNG for a person. */
namespace UiTest
{
/** Mouse gestures on one component, in its own coordinates. Each gesture
    carries the press position and time the way JUCE's dispatcher would, so
    drag distances, click counts and "dragged since mouse down" are real. */
class Mouse
{
public:
    explicit Mouse (juce::Component& target);

    void move (juce::Point<float> at, juce::ModifierKeys mods = {});
    void down (juce::Point<float> at, juce::ModifierKeys mods = {}, int clicks = 1);
    void drag (juce::Point<float> to, juce::ModifierKeys mods = {});
    void up (juce::Point<float> at, juce::ModifierKeys mods = {});
    void exit (juce::Point<float> at = {});

    /** Press and release at one point (no drag). */
    void click (juce::Point<float> at, juce::ModifierKeys mods = {});
    /** Right button press and release. */
    void rightClick (juce::Point<float> at);
    /** Two clicks; the second one arrives as a double-click. */
    void doubleClick (juce::Point<float> at, juce::ModifierKeys mods = {});
    /** Press at from, drag through steps points to to, release at to. */
    void dragFromTo (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = {}, int steps = 8);
    /** One wheel notch: deltaY > 0 is up. */
    void wheel (juce::Point<float> at, float deltaY, juce::ModifierKeys mods = {});

private:
    juce::MouseEvent makeEvent (juce::Point<float> at, juce::ModifierKeys mods, int clicks, bool dragged) const;

    juce::Component& component;
    juce::Point<float> downPosition;
    juce::Time downTime;
    int downClicks = 1;
    bool dragged = false;
};

/** Delivers a key press to the component's keyPressed, as the focused one. */
bool pressKey (juce::Component& target, const juce::KeyPress& key);
bool pressKey (juce::Component& target, int keyCode, juce::ModifierKeys mods = {}, juce::juce_wchar character = 0);

/** Paints the component (and its children) at scale into an ARGB image of
    width × scale by height × scale pixels, on an opaque background colour. */
juce::Image paint (juce::Component& component, float scale = 1.0f, juce::Colour background = juce::Colours::black);

/** The colour of the image pixel under the component point (x, y) painted at scale. */
juce::Colour pixelAt (const juce::Image& image, float x, float y, float scale = 1.0f);

/** Writes the image as "<suite>.<test>-<name>.png" into the test output
    folder; returns the file's full path (empty on failure). */
juce::String saveImage (const juce::Image& image, const juce::String& name);
} // namespace UiTest
