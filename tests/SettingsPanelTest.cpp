/*
 * Drives the settings card, its time digit fields and the overlay that hosts it through simulated
 * clicks, keys, drags and wheel turns, and checks what their callbacks report. Free helpers build
 * a visible card from PanelValues, click the deepest component under a point, and press Return
 * with a short message loop run so that posted commits land. The fixtures wire the card's
 * callbacks into a log, host the card in a 520 × 700 overlay, or build it with createSettingsPanel
 * against a harnessed processor whose editor hooks record their names. Render tests paint the card
 * and overlays into images, save them and sample pixels.
 */
#include "controls/SettingsPanel.h"
#include "controls/SettingsOverlay.h"
#include "controls/SettingsTimeDigit.h"
#include "editor/SettingsPanelConnection.h"
#include "style/FuturisticLookAndFeel.h"
#include "support/ProcessorHarness.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
/** Press and release where a user would click: on the deepest component
    under the point that takes clicks. Returns that component. */
juce::Component* clickAt (juce::Component& root, juce::Point<int> at)
{
    // getComponentAt finds the deepest child whose hit test accepts the point, so a child that
    // refuses clicks lets the click fall to its parent.
    auto* target = root.getComponentAt (at);
    // When nothing is under the point, no click is sent and the caller gets nullptr, which the
    // toggle tests turn into a failed assertion.
    if (target == nullptr)
        return nullptr;
    UiTest::Mouse mouse (*target);
    // The point is converted from root coordinates into the target's own coordinates before
    // clicking.
    mouse.click (target->getLocalPoint (&root, at).toFloat());
    return target;
}

/** Mouse gestures on a time digit's text field, delivered as the framework
    delivers them: to the field first, then to the listeners on it. */
class DigitMouse
{
public:
    explicit DigitMouse (SettingsTimeDigit& digitToUse)
        : digit (digitToUse)
    {
    }

    void down (float y, juce::ModifierKeys mods = {})
    {
        // x stays at 10 throughout; only y matters. The press position and time are kept so that
        // later drag and release events carry them.
        downPosition = { 10.0f, y };
        downTime = juce::Time::getCurrentTime();
        const auto e = event (downPosition, withLeft (mods), false);
        field().mouseDown (e);
        digit.getEditorMouseForwarder().mouseDown (e);
    }

    void drag (float y)
    {
        // Drag and release events are marked as dragged and always carry the left button, so the
        // digit sees one continuing left-button gesture.
        const auto e = event ({ 10.0f, y }, withLeft ({}), true);
        field().mouseDrag (e);
        digit.getEditorMouseForwarder().mouseDrag (e);
    }

    void up (float y)
    {
        const auto e = event ({ 10.0f, y }, withLeft ({}), true);
        field().mouseUp (e);
        digit.getEditorMouseForwarder().mouseUp (e);
    }

    /** Press at y, drag through steps to y + dy, release. */
    void dragBy (float y, float dy, int steps = 6)
    {
        down (y);
        for (int i = 1; i <= steps; ++i)
            drag (y + dy * static_cast<float> (i) / static_cast<float> (steps));
        up (y + dy);
    }

    void wheel (float deltaY, juce::ModifierKeys mods = {})
    {
        // Only deltaY is set; the other wheel fields stay zero-initialised.
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        // Wheel events carry only the given modifiers, without the left button, and are not marked
        // as dragged.
        const auto e = event ({ 10.0f, 10.0f }, mods, false);
        field().mouseWheelMove (e, details);
        digit.getEditorMouseForwarder().mouseWheelMove (e, details);
    }

private:
    juce::TextEditor& field() { return digit.getTextEditor(); }

    static juce::ModifierKeys withLeft (juce::ModifierKeys mods)
    {
        return mods.withFlags (juce::ModifierKeys::leftButtonModifier);
    }

    juce::MouseEvent event (juce::Point<float> at, juce::ModifierKeys mods, bool dragged)
    {
        // The field is both the event component and the originator, so positions are in the
        // field's coordinates; the click count is 1.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &field(), &field(), juce::Time::getCurrentTime(),
                                 downPosition, downTime, 1, dragged);
    }

    // Held by reference, so the digit must outlive this object.
    SettingsTimeDigit& digit;
    juce::Point<float> downPosition;
    juce::Time downTime;
};

// The defaults are 2 bars, 4 beats and a custom time of 0:0:2. Judging by the construction cases,
// lengthKind 0 is bars, 1 beats, 2 custom time and 3 Auto.
struct PanelValues
{
    int lengthKind = 0;
    int bars = 2;
    int beats = 4;
    int hours = 0;
    int minutes = 0;
    int seconds = 2;
};

/** A card as its owner shows it (visible, so that clicks find their way). */
std::unique_ptr<SettingsPanel> makePanel (const PanelValues& v = {})
{
    // Only the length fields vary. The seven flags and the 1, 2, 0 before the length kind are the
    // same for every card; 1 and 2 are the material and band values that
    // ChoiceBoxesMapTheirItemsToValues checks.
    auto panel = std::make_unique<SettingsPanel> (true, true, true, false, false, true, true, false, 1, 2, 0, v.lengthKind,
                                                  v.bars, v.beats, v.hours, v.minutes, v.seconds);
    panel->setVisible (true);
    return panel;
}

/** Return in a text field: the field hands it on through the message loop. */
void pressReturn (juce::TextEditor& field)
{
    UiTest::pressKey (field, juce::KeyPress::returnKey);
    // Five milliseconds of dispatch gives the posted commit a chance to run before the caller
    // checks the result.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

/** A card whose callbacks write into a log. */
class SettingsPanelTest : public ::testing::Test
{
protected:
    // Each test starts with the fixture's card connected; a test that replaces the card must call
    // connect again.
    void SetUp() override { connect (*panel); }

    void connect (SettingsPanel& p)
    {
        // The log keeps the order of length reports; row changes and dismissals are only counted.
        p.onLengthAuto = [this] { log.push_back ("auto"); };
        p.onLengthBars = [this] (int n) { log.push_back ("bars " + std::to_string (n)); };
        p.onLengthBeats = [this] (int n) { log.push_back ("beats " + std::to_string (n)); };
        p.onCustomTimeChanged = [this] (int h, int m, int s) {
            log.push_back ("time " + std::to_string (h) + ":" + std::to_string (m) + ":" + std::to_string (s));
        };
        p.onLengthRowsChanged = [this] { ++rowChanges; };
        p.onDismissRequest = [this] { ++dismissals; };
    }

    void typeInto (SettingsTimeDigit& digit, const juce::String& text)
    {
        // The text is set without a notification and then committed with Return, so the value
        // reaches the digit only through its commit path.
        digit.getTextEditor().setText (text, false);
        pressReturn (digit.getTextEditor());
    }

    // The card starts at 2 bars with a zero custom time, so the time row starts hidden and
    // selecting custom time reports 0:0:0.
    std::unique_ptr<SettingsPanel> panel = makePanel ({ 0, 2, 4, 0, 0, 0 });
    std::vector<std::string> log;
    int rowChanges = 0;
    int dismissals = 0;
};
} // namespace

TEST_F (SettingsPanelTest, CustomTimeRenamesTheItemAfterItsTotal)
{
    auto& length = panel->getLengthBox();
    // With a total of zero, the custom item keeps its stock name.
    EXPECT_EQ (length.getItemText (length.indexOfItemId (SettingsPanel::lengthCustomId)), "Custom time...");

    length.setSelectedId (SettingsPanel::lengthCustomId, juce::sendNotificationSync);
    EXPECT_TRUE (panel->isCustomTimeRowVisible());
    EXPECT_TRUE (panel->getHoursDigit().isVisible());
    // Showing the row grows the card from 594 to 626 and asks the owner to lay out again, once.
    EXPECT_EQ (panel->getHeight(), 626);
    EXPECT_EQ (rowChanges, 1);
    // A total of 0 keeps the name but is still reported.
    EXPECT_EQ (log, (std::vector<std::string> { "time 0:0:0" }));
    EXPECT_EQ (length.getText(), "Custom time...");

    // Each Return commits one digit and reports the whole time. 1 minute 30 seconds makes 90
    // seconds, which becomes the item's name while it stays selected.
    typeInto (panel->getMinutesDigit(), "1");
    typeInto (panel->getSecondsDigit(), "30");
    EXPECT_EQ (log.back(), "time 0:1:30");
    EXPECT_EQ (length.getItemText (length.indexOfItemId (SettingsPanel::lengthCustomId)), "90 s");
    EXPECT_EQ (length.getText(), "90 s");
    EXPECT_EQ (length.getSelectedId(), SettingsPanel::lengthCustomId);

    // Id 4 is 4 bars; leaving custom time hides the row and shrinks the card back.
    length.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_FALSE (panel->isCustomTimeRowVisible());
    EXPECT_FALSE (panel->getHoursDigit().isVisible());
    EXPECT_EQ (panel->getHeight(), 594);
    EXPECT_EQ (rowChanges, 2);
}

TEST_F (SettingsPanelTest, ChoosingTheStoredCustomTimeShowsItsTotal)
{
    // A stored time of 0:1:30 names the item before it is ever chosen. The fixture's card is
    // replaced, so the callbacks are connected again.
    panel = makePanel ({ 0, 2, 4, 0, 1, 30 });
    connect (*panel);
    auto& length = panel->getLengthBox();
    EXPECT_EQ (length.getItemText (length.indexOfItemId (SettingsPanel::lengthCustomId)), "90 s");

    length.setSelectedId (SettingsPanel::lengthCustomId, juce::sendNotificationSync);
    EXPECT_EQ (length.getText(), "90 s");
    EXPECT_EQ (log, (std::vector<std::string> { "time 0:1:30" }));
}

TEST_F (SettingsPanelTest, LengthItemsReportTheirKind)
{
    struct Case
    {
        int id;
        const char* report;
    };
    // Ids: 300 is Auto, 1 to 16 are bars, 101 to 104 are beats 1 to 4, and 200 is custom time.
    for (const auto& c : { Case { 300, "auto" }, Case { 1, "bars 1" }, Case { 16, "bars 16" }, Case { 101, "beats 1" },
                           Case { 104, "beats 4" }, Case { 200, "time 0:0:0" } })
    {
        log.clear();
        panel->getLengthBox().setSelectedId (c.id, juce::sendNotificationSync);
        EXPECT_EQ (log, (std::vector<std::string> { c.report })) << c.id;
        EXPECT_EQ (panel->isCustomTimeRowVisible(), c.id == 200);
    }
    // Each of the six selections counted as a row change, including bars 1 to bars 16, where the
    // row stays hidden throughout.
    EXPECT_EQ (rowChanges, 6);
}

TEST (SettingsPanelConstruction, OutOfRangeValuesShowTheNearestChoice)
{
    struct Case
    {
        PanelValues values;
        int lengthId;
        const char* hours;
        const char* minutes;
    };
    for (const auto& c : { Case { { 0, 3, 4, 0, 0, 0 }, 2, "0", "0" },         // 3 bars: "2 Bars"
                           Case { { 0, 16, 4, 0, 0, 0 }, 16, "0", "0" },       //
                           Case { { 1, 2, 9, 0, 0, 0 }, 104, "0", "0" },       // beats limited to 4
                           Case { { 1, 2, -3, 0, 0, 0 }, 101, "0", "0" },      // and to 1
                           Case { { 3, 2, 4, 0, 0, 0 }, 300, "0", "0" },       // Auto
                           Case { { 2, 2, 4, 12, 75, 0 }, 200, "10", "59" } }) // hours 0 ... 10, minutes 0 ... 59
    {
        // Each card is built from raw values and compared with the item and digits it shows; its
        // height follows whether custom time was chosen.
        const auto panel = makePanel (c.values);
        EXPECT_EQ (panel->getLengthBox().getSelectedId(), c.lengthId);
        EXPECT_EQ (panel->getHoursDigit().getTextEditor().getText(), c.hours);
        EXPECT_EQ (panel->getMinutesDigit().getTextEditor().getText(), c.minutes);
        EXPECT_EQ (panel->isCustomTimeRowVisible(), c.lengthId == 200);
        EXPECT_EQ (panel->getHeight(), c.lengthId == 200 ? 626 : 594);
    }
}

TEST_F (SettingsPanelTest, TogglesReportTheirNewState)
{
    using T = SettingsPanel::Toggle;
    // Pointers to the callback members let one loop assign a recorder to every toggle. Each
    // recorder captures its own toggle, so a report can be matched to its click.
    std::vector<std::pair<T, bool>> heard;
    const std::pair<T, std::function<void (bool)>*> callbacks[] = {
        { T::tooltips, &panel->onTooltipsToggled },
        { T::detectCents, &panel->onDetectCentsToggled },
        { T::confidenceKeys, &panel->onConfidenceKeysToggled },
        { T::mainFreqSplitter, &panel->onMainFreqSplitterToggled },
        { T::customCurveWindows, &panel->onCustomCurveWindowsToggled },
        { T::keyFromBass, &panel->onKeyFromBassToggled },
        { T::setToKeyCents, &panel->onSetToKeyCentsToggled },
        { T::pitchshifters, &panel->onPitchshiftersToggled },
    };
    for (const auto& [toggle, callback] : callbacks)
        *callback = [&heard, which = toggle] (bool on) { heard.emplace_back (which, on); };

    for (const auto& [toggle, callback] : callbacks)
    {
        auto& button = panel->getToggle (toggle);
        const auto before = button.getToggleState();
        // The button's centre, converted to panel coordinates for clickAt.
        const auto centre = panel->getLocalArea (&button, button.getLocalBounds()).getCentre();
        // The click must land on the button itself; ASSERT stops the test if another component is
        // on top of it.
        ASSERT_EQ (clickAt (*panel, centre), &button);
        ASSERT_FALSE (heard.empty());
        EXPECT_EQ (heard.back(), std::make_pair (toggle, ! before));
        EXPECT_EQ (button.getToggleState(), ! before);
    }
    // One report per click: eight clicks, eight entries.
    EXPECT_EQ (heard.size(), std::size (callbacks));
}

TEST_F (SettingsPanelTest, ChoiceBoxesMapTheirItemsToValues)
{
    std::vector<std::string> heard;
    panel->onMaterialChanged = [&heard] (int v) { heard.push_back ("material " + std::to_string (v)); };
    panel->onBandChanged = [&heard] (int v) { heard.push_back ("band " + std::to_string (v)); };
    panel->onMidiNotesChanged = [&heard] (int v) { heard.push_back ("notes " + std::to_string (v)); };

    EXPECT_EQ (panel->getMaterialBox().getSelectedId(), 2); // constructed with 1, single note
    EXPECT_EQ (panel->getBandBox().getSelectedId(), 3);     // 2, octaves 3 & 4
    EXPECT_EQ (panel->getNotesBox().getSelectedId(), 1);

    panel->getMaterialBox().setSelectedId (3, juce::sendNotificationSync);
    panel->getMaterialBox().setSelectedId (1, juce::sendNotificationSync);
    panel->getBandBox().setSelectedId (2, juce::sendNotificationSync);
    panel->getNotesBox().setSelectedId (2, juce::sendNotificationSync);
    panel->getNotesBox().setSelectedId (1, juce::sendNotificationSync);
    // For all three boxes the id is one more than the reported value: material id 3 reports 2,
    // band id 2 reports 1, and notes id 2 reports 1.
    EXPECT_EQ (heard, (std::vector<std::string> { "material 2", "material 0", "band 1", "notes 1", "notes 0" }));
}

//==============================================================================
class SettingsTimeDigitTest : public ::testing::Test
{
protected:
    // 52 × 20 matches a digit field in the fixed card's time row.
    SettingsTimeDigitTest()
    {
        digit.setSize (52, 20);
        digit.onDigitChange = [this] { ++changes; };
    }

    juce::String shown() { return digit.getTextEditor().getText(); }

    SettingsTimeDigit digit;
    DigitMouse mouse { digit };
    int changes = 0;
};

TEST_F (SettingsTimeDigitTest, DragUpThirtyPixelsAddsFive)
{
    digit.setShownValue (10);
    mouse.dragBy (15.0f, -30.0f);
    // Thirty pixels upward adds five. The count is only checked as at least 1, since intermediate
    // drag steps may also report.
    EXPECT_EQ (shown(), "15");
    EXPECT_GE (changes, 1);

    // Down past the bottom of the range stops at the minimum.
    mouse.dragBy (15.0f, 200.0f);
    // 200 pixels down would take the value far below zero, so it stops at the minimum, 0.
    EXPECT_EQ (shown(), "0");
}

TEST_F (SettingsTimeDigitTest, ShortDragChangesNothingAndTheReleaseSelectsTheText)
{
    digit.setShownValue (42);
    // A 2-pixel move in two steps leaves the value alone and reports nothing; the release then
    // selects both characters of "42".
    mouse.dragBy (10.0f, -2.0f, 2);
    EXPECT_EQ (shown(), "42");
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (digit.getTextEditor().getHighlightedRegion(), juce::Range<int> (0, 2));
}

TEST_F (SettingsTimeDigitTest, WheelStepsByOneOrFiveWithShiftWithinTheRange)
{
    digit.maxValue = 10; // the hours digit
    digit.setShownValue (3);
    mouse.wheel (1.0f, juce::ModifierKeys::shiftModifier);
    // Shift steps by 5: 3 becomes 8, then 8 + 5 is held at the hours maximum of 10 and stays
    // there.
    EXPECT_EQ (shown(), "8");
    mouse.wheel (1.0f, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (shown(), "10");
    mouse.wheel (1.0f, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (shown(), "10");
    mouse.wheel (-1.0f);
    EXPECT_EQ (shown(), "9");
    // Four wheel events make four reports, including the one that left the value at 10.
    EXPECT_EQ (changes, 4);
}

TEST_F (SettingsTimeDigitTest, TypedValuesAreLimitedOnCommit)
{
    struct Case
    {
        const char* typed;
        const char* shown;
    };
    // 75 and 999 are held to 59, empty text commits 0, and leading zeros are dropped; each of the
    // four commits reports once.
    for (const auto& c : { Case { "75", "59" }, Case { "", "0" }, Case { "007", "7" }, Case { "999", "59" } })
    {
        digit.getTextEditor().setText (c.typed, false);
        pressReturn (digit.getTextEditor());
        EXPECT_EQ (shown(), c.shown) << c.typed;
    }
    EXPECT_EQ (changes, 4);
}

TEST_F (SettingsPanelTest, DigitGesturesCommitTheCustomTime)
{
    panel->getLengthBox().setSelectedId (SettingsPanel::lengthCustomId, juce::sendNotificationSync);
    panel->getMinutesDigit().setShownValue (10);
    DigitMouse minutes (panel->getMinutesDigit());
    // The same 30-pixel upward drag as in the digit test takes minutes from 10 to 15, which the
    // card reports as 0:15:0 and names 900 s.
    minutes.dragBy (10.0f, -30.0f);
    EXPECT_EQ (log.back(), "time 0:15:0");
    EXPECT_EQ (panel->getLengthBox().getText(), "900 s");
}

//==============================================================================
/** An overlay over a 520 × 700 editor face with the fixed card. */
class SettingsOverlayTest : public ::testing::Test
{
protected:
    SettingsOverlayTest()
    {
        // Insets and reference width are set before setBounds, so the layout done for that size
        // already uses them.
        overlay.topInset = 28;
        overlay.bottomInset = 12;
        overlay.referenceWidth = 520;
        // Both the overlay's and the card's dismiss requests are counted, so a dismissal from
        // either is seen.
        overlay.onDismissRequest = [this] { ++dismissals; };
        overlay.getPanel().onDismissRequest = [this] { ++dismissals; };
        overlay.setBounds (0, 0, 520, 700);
        overlay.setVisible (true);
    }

    juce::Point<int> inOverlay (juce::Component& c, juce::Point<int> local)
    {
        // Converts a point in a child's coordinates to the overlay's, for clicking through the
        // overlay.
        return overlay.getLocalPoint (&c, local);
    }

    SettingsOverlay overlay { makePanel() };
    int dismissals = 0;
};

TEST_F (SettingsOverlayTest, PlainEscapeClosesShiftEscapeDoesNot)
{
    // pressKey reports whether the key was consumed: Shift+Escape is passed on and closes nothing.
    EXPECT_FALSE (UiTest::pressKey (overlay, juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (dismissals, 0);
    EXPECT_TRUE (UiTest::pressKey (overlay, juce::KeyPress::escapeKey));
    EXPECT_EQ (dismissals, 1);
}

TEST_F (SettingsOverlayTest, TitleAndFooterBandsCloseRowLabelsDoNot)
{
    auto& panel = overlay.getPanel();
    ASSERT_EQ (overlay.getLastLayout().kind, tonvek::SettingsOverlayLayout::Kind::fixed);
    const auto& g = panel.getGeometry();

    struct Case
    {
        const char* name;
        juce::Point<int> at;
        int dismissals;
    };
    // The title and the version line lie in the card's top and bottom bands and close it. (20,
    // 300) is in the margin left of the card at x 100, and (260, 10) is above the 28-pixel top
    // inset.
    const Case cases[] = {
        { "title", inOverlay (panel, g.title.getCentre()), 1 },
        { "row label", inOverlay (panel, g.detectCents.label.getCentre()), 0 },
        { "group heading", inOverlay (panel, g.detectionHeading.getCentre()), 0 },
        { "version line", inOverlay (panel, g.version.getCentre()), 1 },
        { "beside the card", { 20, 300 }, 1 },
        { "above the top inset", { 260, 10 }, 1 },
    };
    for (const auto& c : cases)
    {
        // The count is reset for each case, so each click is judged on its own.
        dismissals = 0;
        clickAt (overlay, c.at);
        EXPECT_EQ (dismissals, c.dismissals) << c.name;
    }
}

TEST_F (SettingsOverlayTest, FixedCardFollowsTheTimeRow)
{
    auto& panel = overlay.getPanel();
    // The fixed card is centred in 520 at x 100, under the top inset.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (100, 28, 320, 594));
    panel.getLengthBox().setSelectedId (SettingsPanel::lengthCustomId, juce::sendNotificationSync);
    // Choosing custom time grows the card downward in place by 32 pixels.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (100, 28, 320, 626));
    EXPECT_EQ (panel.getGeometry().length.control.getHeight(), 28);
    EXPECT_EQ (panel.getGeometry().time.hours.getHeight(), 20);
    // The hours digit is placed at the geometry's rectangle, so the geometry is in card
    // coordinates.
    EXPECT_EQ (panel.getHoursDigit().getBounds(), panel.getGeometry().time.hours);
}

TEST_F (SettingsOverlayTest, WideReferenceScalesTheCardInsideAScrollingViewport)
{
    overlay.referenceWidth = 1280;
    // A width of 1398 gives a 1280-pixel card area, the same arithmetic as the layout test, where
    // scale 2 is the width's scale.
    overlay.setBounds (0, 0, 1398, 900);
    auto& panel = overlay.getPanel();
    EXPECT_EQ (overlay.getLastLayout().kind, tonvek::SettingsOverlayLayout::Kind::scaled);
    EXPECT_EQ (panel.getParentComponent(), overlay.getViewport().getViewedComponent() != nullptr ? panel.getParentComponent() : nullptr);
    // In scaled mode the card lives inside the overlay's viewport.
    EXPECT_EQ (overlay.getViewport().getViewedComponent(), &panel);
    EXPECT_TRUE (panel.isFontScaleInUse());
    EXPECT_GE (panel.getFontScale(), 2.0f);
    EXPECT_FALSE (overlay.getLastLayout().scrolls);
    // The overlay records the scale it chose, and the card uses that same scale.
    EXPECT_FLOAT_EQ (overlay.getChosenFontScale(), panel.getFontScale());

    // Too low for even the width's scale: the viewport scrolls.
    overlay.setBounds (0, 0, 1398, 300);
    // At 300 pixels high even scale 2 does not fit, so the scale stays at the width's 2 and the
    // viewport scrolls over the taller card.
    EXPECT_FLOAT_EQ (panel.getFontScale(), 2.0f);
    EXPECT_TRUE (overlay.getLastLayout().scrolls);
    EXPECT_GT (panel.getHeight(), overlay.getViewport().getHeight());
    EXPECT_TRUE (overlay.getViewport().isVerticalScrollBarShown());

    // Back to a narrow reference: the fixed card again, outside the viewport.
    overlay.referenceWidth = 520;
    overlay.setBounds (0, 0, 520, 700);
    // The card moves out of the viewport back onto the overlay and stops using a font scale, and
    // the overlay reports a chosen scale of 0.
    EXPECT_EQ (panel.getParentComponent(), &overlay);
    EXPECT_FALSE (panel.isFontScaleInUse());
    EXPECT_FLOAT_EQ (overlay.getChosenFontScale(), 0.0f);
}

TEST_F (SettingsOverlayTest, LatencyNoteFitsBesideTheBoldNameAtEveryCardWidth)
{
    auto& panel = overlay.getPanel();
    panel.setPitchModeLatencyMs (279); // the threaded engine at 44.1 kHz
    // The note is found among the card's children by its text, so the label must show exactly this
    // string.
    juce::Label* note = nullptr;
    for (auto* child : panel.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == "(279ms latency)")
            note = label;
    ASSERT_NE (note, nullptr);

    // The fixed card, and scaled cards in two columns (808 is the width a
    // window 800 wide grows to) and in three.
    const juce::Point<int> sizes[] = { { 520, 700 }, { 808, 699 }, { 900, 620 }, { 1100, 800 }, { 1398, 900 } };
    for (const auto size : sizes)
    {
        overlay.referenceWidth = size.x;
        overlay.setBounds (0, 0, size.x, size.y);
        // The room is the label width less its left and right borders; the measured text may
        // exceed it by at most half a pixel.
        const auto room = static_cast<float> (note->getWidth() - note->getBorderSize().getLeftAndRight());
        EXPECT_LE (note->getFont().getStringWidthFloat (note->getText()), room + 0.5f) << size.x << " x " << size.y;
        // The note must not be shrunk below a 9-pixel font to make it fit.
        EXPECT_GE (note->getFont().getHeight(), 9.0f) << size.x << " x " << size.y;
        // Only the 808 case is saved as an image.
        if (size.x == 808)
            UiTest::saveImage (UiTest::paint (panel, 1.0f), "settings-latency-note-808");
    }
}

//==============================================================================
TEST (SettingsPanelRender, FixedCardAtSeveralScales)
{
    FuturisticLookAndFeel look;
    auto panel = makePanel ({ 2, 2, 4, 0, 1, 30 });
    panel->setLookAndFeel (&look);

    for (const auto scale : { 1.0f, 1.5f, 2.0f })
    {
        // Each scale is painted over magenta, so pixels the card leaves untouched stay magenta.
        const auto image = UiTest::paint (*panel, scale, juce::Colours::magenta);
        UiTest::saveImage (image, "fixed-" + juce::String (scale));

        // The rounded corner leaves the background; the body is the dark gradient.
        EXPECT_EQ (UiTest::pixelAt (image, 0.5f, 0.5f, scale), juce::Colours::magenta);
        // Sample points are given in card coordinates together with the paint scale, so the same
        // spots are sampled at every scale.
        const auto top = UiTest::pixelAt (image, 160.0f, 40.0f, scale);
        const auto bottom = UiTest::pixelAt (image, 300.0f, 600.0f, scale);
        // The top is lighter than the bottom, yet still dark.
        EXPECT_GT (top.getBrightness(), bottom.getBrightness());
        EXPECT_LT (top.getBrightness(), 0.2f);
        // The border is teal.
        const auto border = UiTest::pixelAt (image, 0.7f, 300.0f, scale);
        // At x 0.7, within the border line, green must exceed red by more than 10.
        EXPECT_GT (border.getGreen(), border.getRed() + 10) << scale;

        // Somewhere in the title band the title's teal text shows.
        bool titleDrawn = false;
        // Scans the title band, x 14 to 120 and y 16 to 34, in half-pixel steps until one pixel
        // has green above 150.
        for (float x = 14.0f; x < 120.0f && ! titleDrawn; x += 0.5f)
            for (float y = 16.0f; y < 34.0f && ! titleDrawn; y += 0.5f)
                titleDrawn = UiTest::pixelAt (image, x, y, scale).getGreen() > 150;
        EXPECT_TRUE (titleDrawn) << scale;
    }
    // Detaches the look-and-feel from the panel before the locals go out of scope.
    panel->setLookAndFeel (nullptr);
}

TEST (SettingsPanelRender, OverlaysAtSeveralSizesIncludingTooSmall)
{
    FuturisticLookAndFeel look;
    struct Case
    {
        const char* name;
        int width, height, referenceWidth;
    };
    // The cases include two windows too small for a card to be laid out, and names that describe
    // the expected arrangement for the others.
    for (const auto& c : { Case { "narrow-520x700", 520, 700, 520 }, Case { "two-columns-800x620", 800, 620, 800 },
                           Case { "three-columns-1280x720", 1280, 720, 1280 }, Case { "scrolling-1280x260", 1280, 260, 1280 },
                           Case { "tiny-60x60", 60, 60, 1280 }, Case { "tiny-30x30", 30, 30, 520 } })
    {
        SettingsOverlay overlay (makePanel ({ 2, 2, 4, 0, 1, 30 }));
        overlay.setLookAndFeel (&look);
        overlay.topInset = 28;
        overlay.bottomInset = 12;
        overlay.referenceWidth = c.referenceWidth;
        overlay.setBounds (0, 0, c.width, c.height);

        // Each overlay is painted at scale 1 over white, so the dimming layer shows as a darker
        // corner.
        const auto image = UiTest::paint (overlay, 1.0f, juce::Colours::white);
        UiTest::saveImage (image, c.name);
        // The layer dims what lies under it.
        EXPECT_LT (UiTest::pixelAt (image, 1.0f, 1.0f).getBrightness(), 0.6f) << c.name;

        // std::function lets the lambda call itself, so every descendant is visited and not just
        // direct children.
        std::function<void (juce::Component&)> checkSizes = [&] (juce::Component& parent) {
            for (auto* child : parent.getChildren())
            {
                EXPECT_GE (child->getWidth(), 0) << c.name;
                EXPECT_GE (child->getHeight(), 0) << c.name;
                checkSizes (*child);
            }
        };
        checkSizes (overlay);
        overlay.setLookAndFeel (nullptr);
    }
}

//==============================================================================
/** The card connected to a real processor. */
class SettingsConnectionTest : public ::testing::Test
{
protected:
    SettingsConnectionTest()
    {
        // Each hook logs its own name, so a test can check which editor follow-ups a change caused
        // and in what order.
        hooks.hideTips = [this] { calls.push_back ("hideTips"); };
        hooks.refreshDetectedKeyBox = [this] { calls.push_back ("refreshDetectedKeyBox"); };
        hooks.refreshConfidenceStrip = [this] { calls.push_back ("refreshConfidenceStrip"); };
        hooks.applyKnobModeFromProcessor = [this] { calls.push_back ("applyKnobMode"); };
        hooks.resyncPickers = [this] { calls.push_back ("resync"); };
        hooks.setKnobToFreqShift = [this] { calls.push_back ("knob"); };
        hooks.relayoutSettings = [this] { calls.push_back ("relayout"); };
        hooks.dismissSettings = [this] { calls.push_back ("dismiss"); };
        // The card is built from the processor's current values and writes changes back to it,
        // calling these hooks.
        panel = tonvek::createSettingsPanel (processor(), hooks);
        panel->setVisible (true);
    }

    TonvekAudioProcessor& processor() { return *harness.processor; }
    const tonvek::ProcessorFields& fields() { return processor().getFields(); }

    // Declared after the harness and hooks, panel is destroyed before them.
    ProcessorHarness harness;
    tonvek::SettingsEditorHooks hooks;
    std::vector<std::string> calls;
    std::unique_ptr<SettingsPanel> panel;
};

TEST_F (SettingsConnectionTest, EveryToggleWritesItsField)
{
    using T = SettingsPanel::Toggle;
    struct Case
    {
        T toggle;
        std::function<bool (const tonvek::ProcessorFields&)> field;
        const char* hook; ///< the editor's follow-up, or nullptr
    };
    const Case cases[] = {
        { T::tooltips, [] (const auto& f) { return f.tooltipsEnabled.load(); }, "hideTips" },
        { T::detectCents, [] (const auto& f) { return f.showDetectCents.load(); }, "refreshDetectedKeyBox" },
        { T::confidenceKeys, [] (const auto& f) { return f.showConfidenceKeys.load(); }, "refreshConfidenceStrip" },
        { T::mainFreqSplitter, [] (const auto& f) { return f.showMainFreqSplitter.load(); }, "applyKnobMode" },
        { T::customCurveWindows, [] (const auto& f) { return f.showCustomCurveWindows.load(); }, "applyKnobMode" },
        { T::keyFromBass, [] (const auto& f) { return f.keyFromBass.load(); }, nullptr },
        { T::setToKeyCents, [] (const auto& f) { return f.setToKeyCentsEnabled.load(); }, "resync" },
        { T::pitchshifters, [] (const auto& f) { return f.pitchRatioMode.load(); }, "knob" },
    };

    for (const auto& c : cases)
    {
        auto& button = panel->getToggle (c.toggle);
        EXPECT_EQ (button.getToggleState(), c.field (fields())) << "the card starts from the processor's value";
        // Two clicks per toggle check both directions. Each click must cause exactly the listed
        // hook, or none for keyFromBass.
        for (int flip = 0; flip < 2; ++flip)
        {
            calls.clear();
            clickAt (*panel, panel->getLocalArea (&button, button.getLocalBounds()).getCentre());
            EXPECT_EQ (c.field (fields()), button.getToggleState()) << static_cast<int> (c.toggle);
            EXPECT_EQ (calls, c.hook != nullptr ? std::vector<std::string> { c.hook } : std::vector<std::string> {});
        }
    }
}

TEST_F (SettingsConnectionTest, PitchshiftersCountsAsAKeyChange)
{
    const auto before = processor().getKeyChangeCounter();
    auto& button = panel->getToggle (SettingsPanel::Toggle::pitchshifters);
    clickAt (*panel, panel->getLocalArea (&button, button.getLocalBounds()).getCentre());
    // One click on the pitchshifters toggle raises the processor's key change counter by exactly
    // one.
    EXPECT_EQ (processor().getKeyChangeCounter(), before + 1);
}

TEST_F (SettingsConnectionTest, ChoicesWriteTheirFields)
{
    // Box ids map to processor enums: material id 3 is mixLoop, band id 2 is octave3, and notes id
    // 2 is fullRange.
    panel->getMaterialBox().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (fields().detectMaterialMode.load(), TonvekKeyDetect::MaterialMode::mixLoop);
    panel->getBandBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (fields().detectBandMode.load(), TonvekKeyDetect::DetectBand::octave3);
    panel->getNotesBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (fields().midiNoteRangeMode.load(), tonvek::MidiNoteRange::fullRange);

    using Kind = TonvekKeyDetect::LengthKind;
    auto& length = panel->getLengthBox();
    // Length ids write both the kind and its count: id 8 is 8 bars, 103 is 3 beats, and 300 is
    // Auto.
    length.setSelectedId (8, juce::sendNotificationSync);
    EXPECT_EQ (fields().detectLengthKind.load(), Kind::bars);
    EXPECT_EQ (fields().detectBars.load(), 8);
    length.setSelectedId (103, juce::sendNotificationSync);
    EXPECT_EQ (fields().detectLengthKind.load(), Kind::beats);
    EXPECT_EQ (fields().detectBeats.load(), 3);
    length.setSelectedId (300, juce::sendNotificationSync);
    EXPECT_EQ (fields().detectLengthKind.load(), Kind::automatic);

    // The digits are set before custom time is chosen, so selecting it writes 0:1:30 to the
    // processor and names the item 90 s.
    panel->getMinutesDigit().setShownValue (1);
    panel->getSecondsDigit().setShownValue (30);
    length.setSelectedId (200, juce::sendNotificationSync);
    EXPECT_EQ (fields().detectLengthKind.load(), Kind::customTime);
    EXPECT_EQ (fields().detectCustomHours.load(), 0);
    EXPECT_EQ (fields().detectCustomMinutes.load(), 1);
    EXPECT_EQ (fields().detectCustomSeconds.load(), 30);
    EXPECT_EQ (length.getText(), "90 s");

    DigitMouse hours (panel->getHoursDigit());
    // Four Shift steps from 0 give 5, then 10, which is held at the hours maximum. These wheel
    // changes add no relayout calls, since the count below stays at the four Length selections.
    for (int i = 0; i < 4; ++i)
        hours.wheel (1.0f, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (fields().detectCustomHours.load(), 10);

    // Every Length choice asked the editor to lay the settings out again.
    EXPECT_EQ (std::count (calls.begin(), calls.end(), "relayout"), 4);
}

TEST_F (SettingsConnectionTest, TitleBandAsksTheEditorToClose)
{
    // A click in the title band reaches the editor's dismiss hook and no other hook.
    clickAt (*panel, panel->getGeometry().title.getCentre());
    EXPECT_EQ (calls, (std::vector<std::string> { "dismiss" }));
}
