#include "style/FuturisticLookAndFeel.h"
#include "support/StyleTestImages.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A 200-px knob: body radius 94 about (100, 100), value arc at radius 89.
constexpr float knobSize = 200.0f;
constexpr float centre = 100.0f;
constexpr float bodyRadius = 94.0f;
constexpr float arcRadius = 89.0f;
// The stock rotary travel (1.2 pi to 2.8 pi) over a range of 10000.
constexpr float travel = 1.6f * juce::MathConstants<float>::pi;
constexpr double range = 10000.0;

/** The angle of the pointer for a value, measured from the middle of the travel. */
float offsetOf (double value)
{
    return static_cast<float> (value / range) * travel;
}

/** The point at the radius and angle (clockwise from 12 o'clock). */
juce::Point<float> polar (float radius, float angle)
{
    return { centre + radius * std::sin (angle), centre - radius * std::cos (angle) };
}

/** The angle of a point about the knob centre, from 12 o'clock, in (-pi, pi]. */
float angleOf (juce::Point<float> p)
{
    return std::atan2 (p.x - centre, centre - p.y);
}

bool inArcRing (juce::Point<float> p)
{
    const auto r = p.getDistanceFrom ({ centre, centre });
    return r > arcRadius - 6.0f && r < arcRadius + 6.0f;
}

/** The FREQ SHIFT knob as the editor makes it: rotary, no text box, -5000 … 5000. */
struct Knob
{
    Knob()
    {
        slider.setLookAndFeel (&look);
        slider.setRange (-5000.0, 5000.0, 0.001);
        slider.setSize (static_cast<int> (knobSize), static_cast<int> (knobSize));
    }

    ~Knob() { slider.setLookAndFeel (nullptr); }

    juce::Image paint (double value, float scale, bool uvMode = false)
    {
        slider.setValue (value, juce::dontSendNotification);
        slider.getProperties().set (FuturisticLookAndFeel::uvModeProperty, uvMode);
        slider.repaint();
        return UiTest::paint (slider, scale);
    }

    FuturisticLookAndFeel look;
    juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
};
} // namespace

// Within 0.0015 rad of the middle (|value| < 2.98 here) there is no arc at
// all; just past it the arc appears.
TEST (FreqKnobLook, NoValueArcWithinDeadZoneOfMiddle)
{
    Knob knob;
    for (const auto scale : StyleTest::testScales)
    {
        SCOPED_TRACE (scale);
        const auto centred = knob.paint (0.0, scale);

        for (const auto value : { 2.0, -2.0, 4.0, -4.0 })
        {
            SCOPED_TRACE (value);
            const auto image = knob.paint (value, scale);
            int arcChanges = 0;
            StyleTest::forEachDifference (centred, image, scale, [&] (juce::Point<float> p) { arcChanges += inArcRing (p) ? 1 : 0; });
            if (std::abs (offsetOf (value)) > 0.0015f)
                EXPECT_GT (arcChanges, 0) << "an arc just past the dead zone";
            else
                EXPECT_EQ (arcChanges, 0) << "no arc inside the dead zone";
        }
    }
}

// The arc grows from the middle towards the pointer and nowhere else: every
// changed pixel on the ring is on the value's side (the round caps and the
// arc's offset shadow may reach 4.5 px past the middle).
TEST (FreqKnobLook, ValueArcOnlyOnTheValuesSide)
{
    Knob knob;
    for (const auto scale : StyleTest::testScales)
    {
        SCOPED_TRACE (scale);
        const auto centred = knob.paint (0.0, scale);

        for (const auto value : { 200.0, -200.0, 2000.0, -2000.0, 5000.0, -5000.0 })
        {
            SCOPED_TRACE (value);
            const auto image = knob.paint (value, scale);
            const auto side = value > 0.0 ? 1.0f : -1.0f;
            const auto capAllowance = 4.5f / arcRadius;

            int onRing = 0;
            int wrongSide = 0;
            StyleTest::forEachDifference (centred, image, scale, [&] (juce::Point<float> p) {
                if (! inArcRing (p))
                    return;
                ++onRing;
                if (angleOf (p) * side < -capAllowance)
                    ++wrongSide; });

            EXPECT_GT (onRing, 0);
            EXPECT_EQ (wrongSide, 0);

            const auto middleOfArc = UiTest::pixelAt (image, polar (arcRadius, 0.5f * offsetOf (value)).x, polar (arcRadius, 0.5f * offsetOf (value)).y, scale);
            EXPECT_TRUE (StyleTest::isTeal (middleOfArc)) << middleOfArc.toDisplayString (true);

            if (scale == 1.0f)
                UiTest::saveImage (image, "value" + juce::String (value));
        }
    }
}

// Custom range turns the arc and the pointer violet; nothing else of the
// knob may change.
TEST (FreqKnobLook, UvModeChangesOnlyArcAndPointerColours)
{
    Knob knob;
    constexpr double value = 2000.0;
    const auto angle = offsetOf (value);

    const auto inPointer = [angle] (juce::Point<float> p) {
        // Into knob coordinates, where the pointer points up.
        const auto dx = p.x - centre;
        const auto dy = p.y - centre;
        const auto across = dx * std::cos (angle) + dy * std::sin (angle);
        const auto along = -dx * std::sin (angle) + dy * std::cos (angle);
        return std::abs (across) < 2.2f + 1.5f && along > -0.58f * bodyRadius - 1.5f && along < -0.58f * bodyRadius * (1.0f - 0.72f) + 1.5f;
    };
    const auto inArc = [angle] (juce::Point<float> p) { return inArcRing (p) && angleOf (p) > -0.1f && angleOf (p) < angle + 0.1f; };

    for (const auto scale : StyleTest::testScales)
    {
        SCOPED_TRACE (scale);
        const auto teal = knob.paint (value, scale, false);
        const auto violet = knob.paint (value, scale, true);

        int arcChanges = 0, pointerChanges = 0, elsewhere = 0;
        StyleTest::forEachDifference (teal, violet, scale, [&] (juce::Point<float> p) {
            if (inArc (p))
                ++arcChanges;
            else if (inPointer (p))
                ++pointerChanges;
            else
                ++elsewhere; });

        EXPECT_GT (arcChanges, 0);
        EXPECT_GT (pointerChanges, 0);
        EXPECT_EQ (elsewhere, 0);

        const auto arcPoint = polar (arcRadius, 0.5f * angle);
        EXPECT_TRUE (StyleTest::isTeal (UiTest::pixelAt (teal, arcPoint.x, arcPoint.y, scale)));
        EXPECT_TRUE (StyleTest::isViolet (UiTest::pixelAt (violet, arcPoint.x, arcPoint.y, scale)));

        const auto pointerPoint = polar (0.4f * bodyRadius, angle);
        EXPECT_TRUE (StyleTest::isTeal (UiTest::pixelAt (teal, pointerPoint.x, pointerPoint.y, scale)));
        EXPECT_TRUE (StyleTest::isViolet (UiTest::pixelAt (violet, pointerPoint.x, pointerPoint.y, scale)));

        if (scale == 2.0f)
        {
            UiTest::saveImage (teal, "original");
            UiTest::saveImage (violet, "custom");
        }
    }
}

// A knob no bigger than its 6-px margins has no body and draws nothing;
// slightly bigger ones (body smaller than the arc inset) draw without fault.
TEST (FreqKnobLook, KnobWithoutRoomForItsBodyDrawsNothing)
{
    Knob knob;
    for (const auto size : { 0, 1, 5, 12, 13, 16, 24 })
        for (const auto scale : StyleTest::testScales)
        {
            SCOPED_TRACE (juce::String (size) + " px at " + juce::String (scale));
            knob.slider.setSize (size, size);
            const auto image = knob.paint (5000.0, scale);
            if (size <= 12)
            {
                juce::Image blank (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
                blank.clear (blank.getBounds(), juce::Colours::black);
                EXPECT_TRUE (StyleTest::sameImage (image, blank));
            }
        }
}
