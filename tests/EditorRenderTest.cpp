// The whole editor painted at the reference size, the smallest and the
// largest window, in both knob modes and at 1× and 2×: no crash, nothing
// laid out outside the window, and the background, frame, accent line and
// knob where they belong. The images are kept for a person to look at.

#include "EditorTestAccess.h"
#include "editor/EditorBackground.h"
#include "editor/PluginEditor.h"
#include "processing/PluginProcessor.h"
#include "support/ProcessorHarness.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{
using A = EditorTestAccess;

struct RenderCase
{
    int width;
    int height;
    bool custom;
    float scale;
};

std::string nameOf (const RenderCase& c)
{
    return std::to_string (c.width) + "x" + std::to_string (c.height) + (c.custom ? "-custom" : "-original")
           + (c.scale > 1.0f ? "-2x" : "");
}

class EditorRender : public ::testing::TestWithParam<RenderCase>
{
};
} // namespace

TEST_P (EditorRender, PaintsTheWholeFace)
{
    const auto c = GetParam();
    ProcessorHarness harness;
    auto& p = *harness.processor;
    p.setShowCustomCurveWindows (true);
    p.setShowMainFreqSplitter (true);
    p.setCustomKnobMode (c.custom);
    p.setShiftHz (123.456f);

    TonvekAudioProcessorEditor editor (p);
    editor.setSize (c.width, c.height);
    editor.timerCallback();

    // Every child shown lies inside the window.
    for (auto* child : editor.getChildren())
    {
        if (! child->isVisible() || child->getBounds().isEmpty())
            continue;
        SCOPED_TRACE (child->getName() + " " + child->getComponentID() + " " + child->getBounds().toString());
        EXPECT_TRUE (editor.getLocalBounds().contains (child->getBounds()));
    }

    const auto image = UiTest::paint (editor, c.scale);
    UiTest::saveImage (image, nameOf (c));
    ASSERT_EQ (image.getWidth(), juce::roundToInt (static_cast<float> (c.width) * c.scale));

    // Outside the frame: the dark background, slightly blue-grey at the top.
    const auto corner = UiTest::pixelAt (image, 3.0f, 3.0f, c.scale);
    EXPECT_LT (corner.getBrightness(), 0.3f);
    EXPECT_GT (corner.getBlue(), corner.getRed());

    // The accent line under the top edge: teal.
    const auto accent = UiTest::pixelAt (image, 40.0f, 22.0f, c.scale);
    EXPECT_GT (accent.getGreen(), accent.getRed() + 40);

    // The inner panel at the bottom left, below everything: near black.
    const auto panel = UiTest::pixelAt (image, 22.0f, static_cast<float> (c.height) - 22.0f, c.scale);
    EXPECT_LT (panel.getBrightness(), 0.12f);

    // The knob is drawn at its centre, over the panel.
    const auto knob = A::freqKnob (editor).getBounds().toFloat();
    const auto knobCentre = UiTest::pixelAt (image, knob.getCentreX(), knob.getCentreY(), c.scale);
    EXPECT_NE (knobCentre, panel);

    // The knob mode shows in its caption's colour.
    EXPECT_EQ (A::freqShiftTitle (editor).findColour (juce::Label::textColourId), juce::Colour (c.custom ? 0xffc8a0ffu : 0xffa8c4ccu));
}

INSTANTIATE_TEST_SUITE_P (EditorSizes, EditorRender,
                          ::testing::Values (RenderCase { 520, 372, false, 1.0f }, RenderCase { 520, 372, true, 1.0f },
                                             RenderCase { 520, 372, false, 2.0f }, RenderCase { 400, 280, false, 1.0f },
                                             RenderCase { 400, 280, true, 1.0f }, RenderCase { 1600, 1200, false, 1.0f },
                                             RenderCase { 1600, 1200, true, 1.0f }, RenderCase { 457, 319, true, 1.5f }),
                          [] (const ::testing::TestParamInfo<RenderCase>& param) {
                              auto name = nameOf (param.param);
                              std::replace (name.begin(), name.end(), '-', '_');
                              return name;
                          });

TEST (EditorRenderSmall, AWindowBelowTheLimitsStillPaints)
{
    ProcessorHarness harness;
    TonvekAudioProcessorEditor editor (*harness.processor);

    // A host may ignore the limits for a moment; nothing may break.
    for (const auto size : { juce::Point<int> { 120, 90 }, juce::Point<int> { 1, 1 }, juce::Point<int> { 0, 0 } })
    {
        editor.setBounds (0, 0, size.x, size.y);
        for (auto* child : editor.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
        if (size.x > 0)
        {
            EXPECT_EQ (UiTest::paint (editor).getWidth(), size.x);
        }
    }
}

TEST (EditorBackdrop, TheKeptImageMatchesADirectDrawAndFollowsTheSize)
{
    tonvek::EditorBackground background;

    struct Case
    {
        int width;
        int height;
        float scale;
        juce::Rectangle<int> knob;
    };
    const Case cases[] = {
        { 520, 372, 1.0f, { 196, 170, 128, 128 } },
        { 640, 420, 1.0f, { 256, 190, 128, 128 } }, // resized: a new image
        { 640, 420, 2.0f, { 256, 190, 128, 128 } }, // another display scale
        { 640, 420, 2.0f, { 250, 150, 140, 140 } }, // the knob moved
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height) + " @" + juce::String (c.scale));
        const auto render = [&] (bool kept) {
            juce::Image image (juce::Image::ARGB, juce::roundToInt (static_cast<float> (c.width) * c.scale),
                               juce::roundToInt (static_cast<float> (c.height) * c.scale), true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            if (kept)
                background.paint (g, { c.width, c.height }, c.knob);
            else
                tonvek::EditorBackground::draw (g, { c.width, c.height }, c.knob);
            return image;
        };

        const auto kept = render (true);
        const auto direct = render (false);
        int worst = 0;
        for (int y = 0; y < kept.getHeight(); y += 3)
            for (int x = 0; x < kept.getWidth(); x += 3)
            {
                const auto a = kept.getPixelAt (x, y);
                const auto b = direct.getPixelAt (x, y);
                worst = std::max ({ worst, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                    std::abs (a.getBlue() - b.getBlue()) });
            }
        EXPECT_LE (worst, 1);
    }
}
