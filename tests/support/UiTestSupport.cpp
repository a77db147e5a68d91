/*
 * Synthesises mouse, keyboard and paint activity for a component by calling its handlers directly
 * rather than through a desktop peer. Mouse keeps the press position, press time, click count and
 * a dragged flag from down(); drag() and up() reuse them, so down() must come first in a gesture
 * for them to mean anything. Compound gestures such as click, doubleClick and dragFromTo are built
 * from down, drag and up. paint renders into an image, pixelAt maps component coordinates into
 * that image, and saveImage files it under the current gtest test's name.
 */
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

namespace UiTest
{
Mouse::Mouse (juce::Component& target)
    : component (target)
{
}

juce::MouseEvent Mouse::makeEvent (juce::Point<float> at, juce::ModifierKeys mods, int clicks, bool wasDragged) const
{
    // The component is both event and originator component, so positions stay in its own
    // coordinates; downPosition and downTime come from the last down(), and the event's drag
    // distance and press duration are measured from them.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             at,
                             mods,
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY,
                             &component,
                             &component,
                             juce::Time::getCurrentTime(),
                             downPosition,
                             downTime,
                             clicks,
                             wasDragged);
}

void Mouse::move (juce::Point<float> at, juce::ModifierKeys mods)
{
    component.mouseMove (makeEvent (at, mods, 1, false));
}

void Mouse::down (juce::Point<float> at, juce::ModifierKeys mods, int clicks)
{
    // Stored before dispatch, so mouseDown already sees its own point as the press point, and
    // later drag() and up() calls reuse these values.
    downPosition = at;
    downTime = juce::Time::getCurrentTime();
    downClicks = clicks;
    dragged = false;

    // The pressed button is part of the modifiers while it is held.
    if (! mods.isAnyMouseButtonDown())
        mods = mods.withFlags (juce::ModifierKeys::leftButtonModifier);

    component.mouseDown (makeEvent (at, mods, clicks, false));
}

void Mouse::drag (juce::Point<float> to, juce::ModifierKeys mods)
{
    // Once any drag step leaves the press point the gesture stays dragged, even if the pointer
    // returns: down at (10,10), drag to (12,10), then drag back to (10,10) still reports dragged.
    dragged = dragged || to.getDistanceFrom (downPosition) > 0.0f;
    if (! mods.isAnyMouseButtonDown())
        mods = mods.withFlags (juce::ModifierKeys::leftButtonModifier);

    component.mouseDrag (makeEvent (to, mods, downClicks, dragged));
}

void Mouse::up (juce::Point<float> at, juce::ModifierKeys mods)
{
    // JUCE reports the released button in the modifiers of mouseUp.
    if (! mods.isAnyMouseButtonDown())
        mods = mods.withFlags (juce::ModifierKeys::leftButtonModifier);

    // up() does not store dragged; it ORs in its own distance from the press, so a release away
    // from the press point counts as dragged even with no drag() call. downClicks keeps the
    // release's click count equal to the press's.
    component.mouseUp (makeEvent (at, mods, downClicks, dragged || at.getDistanceFrom (downPosition) > 0.0f));
}

void Mouse::exit (juce::Point<float> at)
{
    // Exit sends no modifiers and a click count of 1, and leaves the stored press state alone.
    component.mouseExit (makeEvent (at, {}, 1, false));
}

void Mouse::click (juce::Point<float> at, juce::ModifierKeys mods)
{
    down (at, mods);
    up (at, mods);
}

void Mouse::rightClick (juce::Point<float> at)
{
    // The right button flag is set here, so down() and up() do not add the left button.
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    down (at, right);
    up (at, right);
}

void Mouse::doubleClick (juce::Point<float> at, juce::ModifierKeys mods)
{
    // The first click is a single press and release; the second down carries a click count of 2,
    // mouseDoubleClick follows it before the release with the left button forced into its
    // modifiers, and up() then reuses the count of 2.
    click (at, mods);
    down (at, mods, 2);
    component.mouseDoubleClick (makeEvent (at, mods.withFlags (juce::ModifierKeys::leftButtonModifier), 2, false));
    up (at, mods);
}

void Mouse::dragFromTo (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods, int steps)
{
    down (from, mods);
    // Steps run from 1 to steps, so the last drag lands exactly on `to` and the press point is
    // never sent as a drag: from (0,0) to (80,0) with 8 steps drags to x = 10, 20 … 80. With steps
    // of 0 or less no drag is sent, and up() still reports dragged when to differs from from.
    for (int i = 1; i <= steps; ++i)
        drag (from + (to - from) * (static_cast<float> (i) / static_cast<float> (steps)), mods);
    up (to, mods);
}

void Mouse::wheel (juce::Point<float> at, float deltaY, juce::ModifierKeys mods)
{
    juce::MouseWheelDetails details;
    details.deltaX = 0.0f;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;
    component.mouseWheelMove (makeEvent (at, mods, 1, false), details);
}

bool pressKey (juce::Component& target, const juce::KeyPress& key)
{
    return target.keyPressed (key);
}

bool pressKey (juce::Component& target, int keyCode, juce::ModifierKeys mods, juce::juce_wchar character)
{
    return pressKey (target, juce::KeyPress (keyCode, mods, character));
}

juce::Image paint (juce::Component& component, float scale, juce::Colour background)
{
    // Each side is scaled, rounded and kept at least 1 pixel, so a zero-size component still gives
    // a valid image: a 100 × 40 component at scale 1.5 gives 150 × 60.
    const auto width = juce::jmax (1, juce::roundToInt (static_cast<float> (component.getWidth()) * scale));
    const auto height = juce::jmax (1, juce::roundToInt (static_cast<float> (component.getHeight()) * scale));
    juce::Image image (juce::Image::ARGB, width, height, true);

    // The background is filled before the scale transform is added, so it covers every pixel; the
    // component then draws in its own coordinates, scaled up.
    juce::Graphics g (image);
    g.fillAll (background);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, true);
    return image;
}

juce::Colour pixelAt (const juce::Image& image, float x, float y, float scale)
{
    // The scaled coordinate is truncated and clamped into the image, so points on or past the
    // right or bottom edge read the last pixel: x = 10.9 at scale 2 reads column 21.
    const auto px = juce::jlimit (0, image.getWidth() - 1, static_cast<int> (x * scale));
    const auto py = juce::jlimit (0, image.getHeight() - 1, static_cast<int> (y * scale));
    return image.getPixelAt (px, py);
}

juce::String saveImage (const juce::Image& image, const juce::String& name)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running gtest test the stem falls back to "ui"; slashes in test names are replaced
    // so the stem stays a single file name.
    juce::String stem = info != nullptr ? juce::String (info->test_suite_name()) + "." + info->name() : juce::String ("ui");
    stem = stem.replaceCharacter ('/', '_');

    const auto dir = juce::File (TONVEK_TEST_OUTPUT_DIR).getChildFile ("ui");
    // An empty string is returned both when the folder cannot be made and when opening or encoding
    // fails.
    if (! dir.createDirectory())
        return {};

    const auto file = dir.getChildFile (stem + "-" + name + ".png");
    // Any earlier file is deleted first, because FileOutputStream appends to an existing file.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
        return {};

    return file.getFullPathName();
}
} // namespace UiTest
