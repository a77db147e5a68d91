// The UI test driver itself: gestures reach the component with the press
// position and drag flag JUCE's dispatcher would give, and painting works
// without a display.

#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct GestureProbe : juce::Component
{
    int downs = 0, drags = 0, ups = 0;
    float lastDragDy = 0.0f;
    bool upAfterDrag = false;

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::red); }
    void mouseDown (const juce::MouseEvent&) override { ++downs; }
    void mouseDrag (const juce::MouseEvent& e) override
    {
        ++drags;
        lastDragDy = static_cast<float> (e.getDistanceFromDragStartY());
    }
    void mouseUp (const juce::MouseEvent& e) override
    {
        ++ups;
        upAfterDrag = e.mouseWasDraggedSinceMouseDown();
    }
};
} // namespace

TEST (UiTestSupport, DrivesAndPaintsWithoutADisplay)
{
    GestureProbe probe;
    probe.setSize (40, 20);

    UiTest::Mouse mouse (probe);
    mouse.dragFromTo ({ 5, 5 }, { 5, 19 });
    EXPECT_EQ (probe.downs, 1);
    EXPECT_EQ (probe.drags, 8);
    EXPECT_EQ (probe.ups, 1);
    EXPECT_FLOAT_EQ (probe.lastDragDy, 14.0f);
    EXPECT_TRUE (probe.upAfterDrag);

    mouse.click ({ 3, 3 });
    EXPECT_FALSE (probe.upAfterDrag);

    const auto image = UiTest::paint (probe, 2.0f);
    EXPECT_EQ (image.getWidth(), 80);
    EXPECT_EQ (UiTest::pixelAt (image, 10, 10, 2.0f), juce::Colours::red);
    EXPECT_FALSE (UiTest::saveImage (image, "probe").isEmpty());
}
