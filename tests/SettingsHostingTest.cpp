/*
 * Tests how the editor hosts its settings card. The first tests cover pure geometry helpers:
 * deciding between a compact and a grown opening, placing the small window, planning how far the
 * editor grows, remembering sizes on closing, deciding which outside clicks close the card, and
 * estimating the host window frame. The rest attach a SettingsHosting to a minimal editor that
 * forwards every resize to it, which is how a host or user resize reaches the open card. Those
 * tests open and close the card, then check the editor's size and the sizes and font scale written
 * back to the processor's fields.
 */
#include "editor/SettingsHosting.h"
#include "editor/HostWindowBounds.h"
#include "editor/SettingsHostingGeometry.h"
#include "support/ProcessorHarness.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tonvek;

TEST (SettingsHostingGeometry, OpensCompactOnlyWhenNarrowAndNeverOpenedWide)
{
    struct Case
    {
        int lastOpenWidth, editorWidth;
        bool compact;
    };
    // Opening is compact only when both widths are under 640; a stored open width of 640 or more,
    // or an editor at least 640 wide, opens the card inside the editor.
    for (const auto& c : { Case { 0, 520, true }, Case { 639, 639, true }, Case { 640, 520, false }, Case { 800, 520, false },
                           Case { 0, 640, false }, Case { 0, 900, false } })
        EXPECT_EQ (opensSettingsCompact (c.lastOpenWidth, c.editorWidth), c.compact) << c.lastOpenWidth << ", " << c.editorWidth;
}

TEST (SettingsHostingGeometry, CompactWindowSitsOnTheEditorInsideTheDisplay)
{
    const juce::Rectangle<int> display { 0, 0, 1440, 900 };
    struct Case
    {
        const char* name;
        juce::Rectangle<int> editor;
        juce::Rectangle<int> display;
        int cardHeight;
        juce::Rectangle<int> expected;
    };
    // The 320-wide card is centred on the editor (100 + 260 - 160 = 200) and pushed back to 8
    // pixels from a display edge. Its top is 10 below the display top, or 8 when the display is
    // low.
    const Case cases[] = {
        { "start size", { 100, 100, 520, 372 }, display, 594, { 200, 10, 320, 594 } },
        { "at the right edge", { 1200, 100, 520, 372 }, display, 594, { 1440 - 328, 10, 320, 594 } },
        { "at the left edge", { -400, 100, 520, 372 }, display, 594, { 8, 10, 320, 594 } },
        { "low display", { 100, 100, 520, 372 }, { 0, 0, 1440, 600 }, 594, { 200, 8, 320, 594 } },
        { "time row on a 630-pixel display", { 100, 100, 520, 372 }, { 0, 0, 1440, 630 }, 626, { 200, 8, 320, 626 } },
        { "second display", { 2000, 300, 520, 372 }, { 1440, 0, 1920, 1080 }, 594, { 2100, 10, 320, 594 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (compactSettingsBounds (c.editor, c.display, c.cardHeight), c.expected) << c.name;
}

TEST (SettingsHostingGeometry, GrowPlanForNarrowAndWideSettings)
{
    SettingsGrowInput narrow;
    narrow.sizeBeforeGrowing = { 700, 400 };
    narrow.editorSize = { 700, 400 };
    auto plan = planSettingsGrow (narrow);
    // With nothing stored the card is unscaled (font scale 0) and the editor keeps its width,
    // growing in height to 28 + 594 + 18 = 640.
    EXPECT_EQ (plan.topInset, 28);
    EXPECT_EQ (plan.referenceWidth, 700);
    EXPECT_FLOAT_EQ (plan.preferredFontScale, 0.0f);
    EXPECT_EQ (plan.editorSize, juce::Point<int> (700, 28 + 594 + 18));
    EXPECT_EQ (plan.maximumSize, juce::Point<int> (1600, 1200));

    // A low screen limits the height.
    narrow.screenHeight = 500;
    // Both screen limits leave the editor 32 pixels under the screen height: 500 gives 468, and
    // 404 gives 372.
    EXPECT_EQ (planSettingsGrow (narrow).editorSize.y, 468);
    narrow.screenHeight = 404;
    EXPECT_EQ (planSettingsGrow (narrow).editorSize.y, 372);

    // Closed wide at 800 × 500 with scale 1.5: that width, the scaled card's height.
    SettingsGrowInput wide;
    wide.sizeBeforeGrowing = { 520, 372 };
    wide.editorSize = { 520, 372 };
    wide.lastOpenWidth = 800;
    wide.lastOpenHeight = 500;
    // The stored scale is kept in thousandths, so 1500 is 1.5.
    wide.lastFontScaleX1000 = 1500;
    wide.screenHeight = 1400;
    plan = planSettingsGrow (wide);
    EXPECT_EQ (plan.referenceWidth, 800);
    EXPECT_FLOAT_EQ (plan.preferredFontScale, 1.5f);
    EXPECT_EQ (plan.editorSize.x, 800);
    EXPECT_EQ (plan.cardHeight, settingsPanelContentHeight (1.5f, settingsOverlayCardWidth (800, 800, false), false));
    // The height is the larger of the stored 500 and the scaled card plus the same 28 and 18
    // margins.
    EXPECT_EQ (plan.editorSize.y, std::max (500, 28 + plan.cardHeight + 18));

    // A wider face than the stored width keeps the face's width; a huge one raises the limits.
    wide.sizeBeforeGrowing = { 1800, 372 };
    plan = planSettingsGrow (wide);
    EXPECT_EQ (plan.editorSize.x, 1800);
    // 1800 is past the usual 1600 maximum, so the maximum width rises to fit it.
    EXPECT_EQ (plan.maximumSize.x, 1800);
}

TEST (SettingsHostingGeometry, ClosingRemembersAndRestores)
{
    // A font scale of 0 is stored as 1000, that is 1.0.
    EXPECT_EQ (settingsFontScaleToStore (0.0f), 1000);
    EXPECT_EQ (settingsFontScaleToStore (2.25f), 2250);
    EXPECT_EQ (restoredEditorSize ({ 520, 372 }), juce::Point<int> (520, 372));
    // Restored sizes are held to at least 400 wide and at most 1200 high, matching the test
    // editor's resize limits.
    EXPECT_EQ (restoredEditorSize ({ 100, 5000 }), juce::Point<int> (400, 1200));

    // A difference of up to 8 pixels on each axis is not treated as a user resize; 9 in either
    // direction is.
    EXPECT_FALSE (userResizedGrownEditor ({ 808, 700 }, { 800, 692 }));
    EXPECT_TRUE (userResizedGrownEditor ({ 809, 700 }, { 800, 700 }));
    EXPECT_TRUE (userResizedGrownEditor ({ 800, 691 }, { 800, 700 }));
}

TEST (SettingsHostingGeometry, OutsideClicksCloseOnlyOnTheHostWindow)
{
    // The overlay covers x 200 ... 520 and y 10 ... 604, and the host window covers x 72 ... 648
    // and y 0 ... 520. A click dismisses only when it lands in the host window and off the
    // overlay.
    const juce::Rectangle<int> overlay { 200, 10, 320, 594 };
    const juce::Rectangle<int> host { 72, 0, 576, 520 };
    struct Case
    {
        const char* name;
        juce::Point<int> at;
        bool dismisses;
    };
    for (const auto& c : { Case { "inside the settings", { 300, 300 }, false }, Case { "on the host's title bar", { 100, 5 }, true },
                           Case { "on the editor", { 100, 300 }, true }, Case { "in another application", { 900, 300 }, false } })
        EXPECT_EQ (outsideClickDismisses (c.at, overlay, host), c.dismisses) << c.name;
}

TEST (HostWindowBounds, WithoutANativeWindowTheFrameIsEstimated)
{
    juce::Component editor;
    editor.setBounds (0, 0, 520, 372);
    // With no native window, the frame is the editor's screen bounds widened by 28 pixels on each
    // side, 110 above and 36 below: 520 + 56 = 576 and 372 + 146 = 518.
    EXPECT_EQ (tonvekGetHostWindowScreenBounds (editor), juce::Rectangle<int> (-28, -110, 576, 518));

    // A child asks for its top-level component's window.
    juce::Component child;
    editor.addAndMakeVisible (child);
    child.setBounds (10, 10, 50, 20);
    EXPECT_EQ (tonvekGetHostWindowScreenBounds (child), juce::Rectangle<int> (-28, -110, 576, 518));
}

TEST (HostWindowBounds, FoundFramesAlwaysCoverTheEditorAndItsTitleBar)
{
    const juce::Rectangle<int> editor { 100, 200, 520, 372 };
    struct Case
    {
        const char* name;
        juce::Rectangle<int> frame;
        juce::Rectangle<int> expected;
    };
    // The first frame already covers the editor and the 96 pixels above it (104 ... 200), so it is
    // kept. Otherwise the result is the editor widened by 20 on each side and extended 96 upwards:
    // x 80, width 560, y 104, height 468.
    const Case cases[] = {
        { "a frame with borders and a title bar", { 90, 96, 540, 486 }, { 90, 96, 540, 486 } },
        { "a frame without borders: widened", { 100, 170, 520, 402 }, { 80, 104, 560, 468 } },
        { "a frame smaller than the editor", { 150, 250, 100, 100 }, { 80, 104, 560, 468 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (coverTopLevelBounds (c.frame, editor), c.expected) << c.name;
}

//==============================================================================
namespace
{
/** A plain editor for the real processor: it lays the settings out again
    whenever it is resized, as the plug-in's editor does. */
class HostEditor : public juce::AudioProcessorEditor
{
public:
    explicit HostEditor (TonvekAudioProcessor& p)
        : juce::AudioProcessorEditor (p)
    {
        // These are the same limits that planSettingsGrow reports as its usual maximum of 1600 ×
        // 1200.
        setResizeLimits (400, 280, 1600, 1200);
        setSize (520, 372);
    }

    void resized() override
    {
        ++layouts;
        // setSize in the constructor calls resized before the fixture attaches the hosting object,
        // and the fixture clears the pointer before destroying it, so the pointer must be checked.
        if (hosting != nullptr)
            hosting->editorResized();
    }

    SettingsHosting* hosting = nullptr;
    int layouts = 0;
};

class SettingsHostingTest : public ::testing::Test
{
protected:
    SettingsHostingTest()
    {
        // Only two hooks are filled: hiding tips is counted so tests can check it happens once on
        // opening, and the title bottom is fixed at 30.
        SettingsHosting::EditorParts parts;
        parts.settingsHooks.hideTips = [this] { ++tipsHidden; };
        parts.brandTitleBottom = [] { return 30; };
        hosting = std::make_unique<SettingsHosting> (editor, processor(), parts);
        // The editor learns of the hosting object only once it exists, so only resizes from here
        // on lay the settings out again.
        editor.hosting = hosting.get();
        editor.setVisible (true);
    }

    ~SettingsHostingTest() override
    {
        // The pointer is cleared before the hosting object is destroyed, so a resize during
        // teardown cannot reach a deleted object.
        editor.hosting = nullptr;
        hosting.reset();
    }

    TonvekAudioProcessor& processor() { return *harness.processor; }
    juce::Point<int> editorSize() const { return { editor.getWidth(), editor.getHeight() }; }

    // The harness is declared before the editor, which calls processor() in its initialiser, so
    // the processor exists when the editor is built.
    ProcessorHarness harness;
    HostEditor editor { processor() };
    std::unique_ptr<SettingsHosting> hosting;
    int tipsHidden = 0;
};
} // namespace

TEST_F (SettingsHostingTest, StartSizeWithNothingStoredOpensCompact)
{
    // The small window itself needs a display; the decision does not.
    EXPECT_EQ (editorSize(), juce::Point<int> (520, 372));
    // The decision compares the processor's stored open width with the 520-pixel editor.
    EXPECT_TRUE (opensSettingsCompact (processor().getFields().lastSettingsOpenW.load(), editor.getWidth()));
}

TEST_F (SettingsHostingTest, ClosedAt800PixelsTheNextOpeningGrowsTo800)
{
    // A wide editor opens the settings inside itself.
    editor.setSize (800, 500);
    // At 800 wide the card opens inside the editor and grows it, hiding tips once and remembering
    // 800 × 500 to return to.
    hosting->toggleSettings();
    ASSERT_TRUE (hosting->isOpen());
    EXPECT_FALSE (hosting->isCompact());
    EXPECT_TRUE (hosting->isGrown());
    EXPECT_EQ (tipsHidden, 1);
    EXPECT_EQ (hosting->getSizeBeforeGrowing(), juce::Point<int> (800, 500));
    auto* overlay = hosting->getOverlay();
    EXPECT_EQ (overlay->getParentComponent(), &editor);
    EXPECT_EQ (overlay->getBounds(), editor.getLocalBounds());
    EXPECT_EQ (overlay->topInset, 36);
    EXPECT_EQ (overlay->referenceWidth, editor.getWidth());

    // Closing stores the open size and restores the face's size.
    const auto openSize = editorSize();
    hosting->toggleSettings();
    EXPECT_FALSE (hosting->isOpen());
    EXPECT_FALSE (hosting->isGrown());
    EXPECT_EQ (editorSize(), juce::Point<int> (800, 500));
    const auto& fields = processor().getFields();
    // The stored size is the size while open, not the restored 800 × 500.
    EXPECT_EQ (fields.lastSettingsOpenW.load(), openSize.x);
    EXPECT_EQ (fields.lastSettingsOpenH.load(), openSize.y);
    EXPECT_GT (fields.lastSettingsCardH.load(), 0);
    EXPECT_GE (fields.lastSettingsFontScaleX1000.load(), 1000);

    // Back at the start size, the settings open wide again.
    editor.setSize (520, 372);
    // The stored width of at least 640 now wins over the 520 editor, so the card opens grown to
    // the stored 800 and scaled.
    hosting->openSettings();
    ASSERT_TRUE (hosting->isOpen());
    EXPECT_FALSE (hosting->isCompact());
    EXPECT_GE (editor.getWidth(), 800);
    EXPECT_EQ (hosting->getSizeBeforeGrowing(), juce::Point<int> (520, 372));
    EXPECT_EQ (hosting->getOverlay()->getLastLayout().kind, SettingsOverlayLayout::Kind::scaled);

    hosting->dismissSettingsOverlay();
    EXPECT_EQ (editorSize(), juce::Point<int> (520, 372));
}

TEST_F (SettingsHostingTest, ClosingRestoresTheSizeEvenAfterTheHostResized)
{
    // A stored size of 900 × 700 and a font scale of 1300 thousandths give a preferred scale of
    // 1.3.
    processor().setLastSettingsOpenSize (900, 700);
    processor().setLastSettingsFontScaleX1000 (1300);
    hosting->openSettings();
    ASSERT_TRUE (hosting->isGrown());
    EXPECT_FLOAT_EQ (hosting->getPreferredFontScale(), 1.3f);

    // The user drags the window larger: the card chooses its scale again.
    editor.setSize (editor.getWidth() + 40, editor.getHeight() + 20);
    // A preferred scale of 0 hands the choice back to the card, and the overlay still fills the
    // resized editor.
    EXPECT_FLOAT_EQ (hosting->getPreferredFontScale(), 0.0f);
    EXPECT_EQ (hosting->getOverlay()->getBounds(), editor.getLocalBounds());

    hosting->dismissSettingsOverlay();
    EXPECT_EQ (editorSize(), juce::Point<int> (520, 372));
    // The stored width is the open size, 900 + 40 = 940, while the editor returns to its start
    // size.
    EXPECT_EQ (processor().getFields().lastSettingsOpenW.load(), 940);
}

TEST_F (SettingsHostingTest, TheCardsOwnRequestsCloseIt)
{
    editor.setSize (700, 400);
    hosting->openSettings();
    auto& overlay = *hosting->getOverlay();
    // Escape on the overlay closes the card and returns the editor to 700 × 400.
    EXPECT_TRUE (UiTest::pressKey (overlay, juce::KeyPress::escapeKey));
    EXPECT_FALSE (hosting->isOpen());
    EXPECT_EQ (editorSize(), juce::Point<int> (700, 400));

    hosting->openSettings();
    auto& panel = hosting->getOverlay()->getPanel();
    // The press closes the card; the framework sends no release to a deleted component.
    UiTest::Mouse (panel).down (panel.getGeometry().title.getCentre().toFloat());
    EXPECT_FALSE (hosting->isOpen());
}

TEST_F (SettingsHostingTest, TheTimeRowGrowsTheWindowWithTheCard)
{
    // Opened narrow-stored but in a wide editor: the card is scaled to the editor.
    editor.setSize (700, 400);
    hosting->openSettings();
    const auto before = editor.getHeight();
    auto& panel = hosting->getOverlay()->getPanel();
    // Choosing the custom length synchronously shows the time row; the editor may only grow, and
    // the hours digit is laid out in the geometry's slot.
    panel.getLengthBox().setSelectedId (SettingsPanel::lengthCustomId, juce::sendNotificationSync);
    EXPECT_TRUE (panel.isCustomTimeRowVisible());
    EXPECT_GE (editor.getHeight(), before);
    EXPECT_EQ (panel.getHoursDigit().getBounds(), panel.getGeometry().time.hours);
    EXPECT_FALSE (panel.getGeometry().time.hours.isEmpty());

    hosting->dismissSettingsOverlay();
    EXPECT_EQ (editorSize(), juce::Point<int> (700, 400));
}
