// The hover tips as the editor shows them: the mouse rests on a control of
// the real editor, the editor's timer shows the tip after 700 ms (on a clock
// the test steps by hand), and the editor draws it over its children.

#include "EditorTestAccess.h"
#include "editor/PluginEditor.h"
#include "processing/PluginProcessor.h"
#include "support/ProcessorHarness.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using A = EditorTestAccess;

class EditorTips : public ::testing::Test
{
protected:
    EditorTips()
    {
        // Tips are off until the user switches them on.
        harness.processor->setTooltipsEnabled (true);
        editor = std::make_unique<TonvekAudioProcessorEditor> (*harness.processor);
        tips().setClock ([this] { return now; });
        tips().isMouseButtonDown = [] { return false; };
    }

    tonvek::EditorHelpTips& tips() { return A::tips (*editor); }

    /** Rests the mouse on the centre of a child of the editor. */
    void hover (juce::Component& child)
    {
        const auto at = editor->getLocalArea (child.getParentComponent(), child.getBounds()).getCentre().toFloat();
        UiTest::Mouse (*editor).move (at);
    }

    /** Lets ms pass and runs the editor's timer once. */
    void wait (juce::uint32 ms)
    {
        now += ms;
        editor->timerCallback();
    }

    ProcessorHarness harness;
    std::unique_ptr<TonvekAudioProcessorEditor> editor;
    juce::uint32 now = 5000;
};
} // namespace

//==============================================================================
TEST_F (EditorTips, ATipShowsAfter700MsOverTheControlAndIsDrawnOverTheFace)
{
    auto& keyUp = A::keyUpButton (*editor);
    const auto plain = UiTest::paint (*editor);

    hover (keyUp);
    EXPECT_EQ (tips().getHoverText(), keyUp.getTooltip());
    wait (699);
    EXPECT_TRUE (tips().getTipBox().isEmpty());

    wait (1);
    const auto box = tips().getTipBox();
    ASSERT_FALSE (box.isEmpty());
    EXPECT_EQ (tips().getShownText(), "Key +\nMove Set to Key up one semitone.");
    EXPECT_TRUE (editor->getLocalBounds().reduced (4).contains (box));
    EXPECT_FALSE (box.intersects (keyUp.getBounds())) << "the tip leaves its control in view";

    const auto image = UiTest::paint (*editor);
    UiTest::saveImage (image, "key-up-tip");
    const auto inside = box.getTopLeft().toFloat() + juce::Point<float> (2.5f, 2.5f);
    EXPECT_EQ (UiTest::pixelAt (image, inside.x, inside.y), juce::Colours::black);
    EXPECT_NE (UiTest::pixelAt (plain, inside.x, inside.y), juce::Colours::black);
    EXPECT_EQ (UiTest::pixelAt (image, static_cast<float> (box.getX()) + 0.5f, inside.y), juce::Colour (0xff555555));

    // Leaving the editor takes it away.
    UiTest::Mouse (*editor).exit ({ -10.0f, -10.0f });
    EXPECT_TRUE (tips().getShownText().isEmpty());
    EXPECT_EQ (UiTest::pixelAt (UiTest::paint (*editor), inside.x, inside.y), UiTest::pixelAt (plain, inside.x, inside.y));
}

TEST_F (EditorTips, WithTipsSwitchedOffOnTheCardNothingIsDrawn)
{
    editor->setSize (700, 400);
    UiTest::Mouse (A::brandTitle (*editor)).click ({ 5.0f, 5.0f });
    ASSERT_TRUE (A::settings (*editor).isOpen());
    auto& toggle = A::settings (*editor).getOverlay()->getPanel().getToggle (SettingsPanel::Toggle::tooltips);
    UiTest::Mouse (toggle).click (toggle.getLocalBounds().getCentre().toFloat());
    A::settings (*editor).dismissSettingsOverlay();
    ASSERT_FALSE (harness.processor->getFields().tooltipsEnabled.load());

    const auto plain = UiTest::paint (*editor);
    hover (A::keyUpButton (*editor));
    wait (2000);
    EXPECT_TRUE (tips().getTipBox().isEmpty());
    EXPECT_TRUE (tips().getShownText().isEmpty());
    const auto image = UiTest::paint (*editor);
    EXPECT_TRUE (image.getPixelAt (0, 0) == plain.getPixelAt (0, 0));
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            ASSERT_EQ (image.getPixelAt (x, y), plain.getPixelAt (x, y)) << x << ", " << y;

    // A state that switches them back on reaches the editor at its next refresh.
    harness.processor->setTooltipsEnabled (true);
    editor->timerCallback();
    EXPECT_TRUE (tips().isEnabled());
}

TEST_F (EditorTips, OpeningTheSettingsTakesAShownTipAway)
{
    editor->setSize (700, 400);
    hover (A::brandTitle (*editor));
    wait (800);
    ASSERT_EQ (tips().getShownText(), "Settings\nOpen plugin settings.");

    UiTest::Mouse (A::brandTitle (*editor)).click ({ 5.0f, 5.0f });
    ASSERT_TRUE (A::settings (*editor).isOpen());
    EXPECT_TRUE (tips().getShownText().isEmpty());
    EXPECT_TRUE (tips().getTipBox().isEmpty());
}

TEST_F (EditorTips, AMasterStripTipInTheBottomBandOpensAboveIt)
{
    UiTest::Mouse (A::automationToggle (*editor)).click ({ 5.0f, 5.0f });
    auto& master = A::automationPanel (*editor).getMasterStrip();
    ASSERT_TRUE (master.isVisible());

    hover (master.readButton);
    wait (700);
    EXPECT_TRUE (tips().getShownText().startsWith ("Read (all)\n"));
    const auto button = editor->getLocalArea (&master, master.readButton.getBounds());
    EXPECT_LE (tips().getTipBox().getBottom(), button.getY());
    UiTest::saveImage (UiTest::paint (*editor), "master-read-tip");
}
