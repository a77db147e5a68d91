#include "support/UiTestSupport.h"
#include <gtest/gtest.h>
namespace {
struct Probe : juce::Component {
    int downs = 0, drags = 0, ups = 0; float lastDy = 0; bool wasDragged=false;
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::red); }
    void mouseDown (const juce::MouseEvent&) override { ++downs; }
    void mouseDrag (const juce::MouseEvent& e) override { ++drags; lastDy = (float) e.getDistanceFromDragStartY(); }
    void mouseUp (const juce::MouseEvent& e) override { ++ups; wasDragged = e.mouseWasDraggedSinceMouseDown(); }
};
}
TEST (UiTestSupport, DrivesAndPaintsHeadless)
{
    Probe p; p.setSize (40, 20);
    UiTest::Mouse m (p);
    m.dragFromTo ({ 5, 5 }, { 5, 19 });
    EXPECT_EQ (p.downs, 1); EXPECT_EQ (p.drags, 8); EXPECT_EQ (p.ups, 1); EXPECT_FLOAT_EQ (p.lastDy, 14); EXPECT_TRUE (p.wasDragged);
    auto img = UiTest::paint (p, 2.0f);
    EXPECT_EQ (img.getWidth(), 80);
    EXPECT_EQ (UiTest::pixelAt (img, 10, 10, 2.0f), juce::Colours::red);
    EXPECT_FALSE (UiTest::saveImage (img, "probe").isEmpty());
}
