#include "style/BrandTitleLabel.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** The knob caption as the editor sets it up: bold centred text, clickable
    only on the text. */
struct Caption
{
    Caption()
    {
        label.setText ("FREQ SHIFT", juce::dontSendNotification);
        label.setFont (juce::Font (13.5f, juce::Font::bold));
        label.setJustificationType (juce::Justification::centred);
        label.onClick = [this] { ++clicks; };
        label.setBounds (0, 0, 200, 30);
        panel.setSize (200, 30);
        panel.setVisible (true);
        panel.addAndMakeVisible (label);
    }

    /** Half the width of the text as the font measures it. */
    float halfTextWidth() const { return label.getFont().getStringWidthFloat (label.getText()) / 2.0f; }

    juce::Component panel;
    BrandTitleLabel label;
    int clicks = 0;
};
} // namespace

TEST (BrandTitleLabel, ClickCallsOnClickButReleaseAfterDragDoesNot)
{
    Caption caption;
    UiTest::Mouse mouse (caption.label);

    mouse.click ({ 100.0f, 15.0f });
    EXPECT_EQ (caption.clicks, 1);

    mouse.dragFromTo ({ 100.0f, 15.0f }, { 120.0f, 15.0f });
    EXPECT_EQ (caption.clicks, 1) << "a drag is not a click";

    caption.label.onClick = nullptr;
    mouse.click ({ 100.0f, 15.0f }); // no callback set: nothing happens
    EXPECT_EQ (caption.clicks, 1);
    EXPECT_EQ (caption.label.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

// With textOnlyHitArea, a box 4 px wider than the text and 0.85 of the label
// high, centred, takes the clicks; beside it the panel below gets them.
TEST (BrandTitleLabel, TextOnlyHitAreaLetsClicksBesideTextFallThrough)
{
    Caption caption;
    auto& label = caption.label;
    const auto half = caption.halfTextWidth();
    const auto hits = [&caption] (float x, float y) { return caption.panel.getComponentAt (juce::Point<float> (x, y)) == &caption.label; };

    EXPECT_TRUE (hits (5.0f, 15.0f)) << "the whole label is clickable by default";

    label.textOnlyHitArea = true;
    EXPECT_TRUE (hits (100.0f, 15.0f));
    EXPECT_TRUE (hits (100.0f - half - 1.0f, 15.0f));
    EXPECT_TRUE (hits (100.0f + half + 1.0f, 15.0f));
    EXPECT_FALSE (hits (100.0f - half - 3.0f, 15.0f));
    EXPECT_FALSE (hits (100.0f + half + 3.0f, 15.0f));
    EXPECT_FALSE (hits (5.0f, 15.0f));
    EXPECT_EQ (caption.panel.getComponentAt (juce::Point<float> (5.0f, 15.0f)), &caption.panel);

    // 0.85 x 30 = 25.5 high, from 2.25 to 27.75.
    EXPECT_FALSE (hits (100.0f, 2.0f));
    EXPECT_TRUE (hits (100.0f, 3.0f));
    EXPECT_TRUE (hits (100.0f, 27.0f));
    EXPECT_FALSE (hits (100.0f, 28.0f));
}

TEST (BrandTitleLabel, EmptyOrFontlessLabelCannotBeClickedWithTextOnlyHitArea)
{
    Caption caption;
    caption.label.textOnlyHitArea = true;

    caption.label.setText ("", juce::dontSendNotification);
    EXPECT_FALSE (caption.label.hitTest (100, 15));

    caption.label.setText ("TONVEK", juce::dontSendNotification);
    caption.label.setFont (juce::Font (0.5f));
    EXPECT_FALSE (caption.label.hitTest (100, 15));
}
