// The Hz glass driven as a user drives it: synthesised mouse and key events
// on a readout whose callbacks stand in for the editor, checking what the
// callbacks receive.

#include "HzReadoutTestAccess.h"
#include "support/RealtimeGuards.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace
{
using Access = HzReadoutTestAccess;

// Character indices in "+234.500" and "+4990.000".
constexpr int signIndex = 0;
// These indices hold for texts of that shape only. A value of 1000 Hz or more puts a fourth
// integer digit before the point, so index 1 becomes the thousands and the hundreds move to index
// 2, as the table cases for 4990 use.
constexpr int hundredsIndex = 1;
constexpr int tensIndex = 2;
constexpr int unitsIndex = 3;
constexpr int pointIndex = 4;
// Shares index 1 with hundredsIndex. Which one a test means depends on the value set before the
// glyphs are read.
constexpr int thousandsIndex = 1;

const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);

class HzReadout : public ::testing::Test
{
protected:
    // Wires the readout like an editor would. Every write is recorded and fed back into value, so
    // the next getValue call and the next layout see what the readout wrote.
    HzReadout()
    {
        readout.setSize (260, 64);
        readout.getValue = [this] { return value; };
        readout.onValueChange = [this] (float hz) {
            written.push_back (hz);
            value = hz;
        };
    }

    /** The last value the readout wrote, if it wrote any. */
    std::optional<float> lastWritten() const
    {
        // Returns an optional so tables can compare against std::nullopt when a gesture must write
        // nothing at all.
        return written.empty() ? std::nullopt : std::optional<float> (written.back());
    }

    // The glyph layout depends on the shown text, so set value before asking for a position.
    juce::Point<float> at (int index) { return Access::centreOf (readout, index); }

    /** Press on the character at index and drag straight up by rise pixels
        (down when negative), in small moves as a hand would. */
    void dragDigit (int index, float rise, juce::ModifierKeys mods = {})
    {
        const auto from = at (index);
        // A negative y offset moves up on screen, so a positive rise drags upwards.
        mouse.dragFromTo (from, from.translated (0.0f, -rise), mods);
    }

    /** A key typed into the field. The field reports Return and Escape
        through the message loop, as it does in the application. */
    void typeIntoField (int keyCode, juce::juce_wchar character = 0)
    {
        UiTest::pressKey (Access::editor (readout), keyCode, {}, character);
        // Without running the loop, the asynchronously reported Return or Escape would not reach
        // the readout before the test's assertions.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    void typeIntoField (const juce::String& text)
    {
        // Each character goes in as a key press with code 0 and that character, as a keyboard
        // would produce it.
        for (const auto c : text)
            typeIntoField (0, c);
    }

    float value = 0.0f;
    std::vector<float> written;
    // Declared before mouse, which takes a reference to it. Members are built in declaration order
    // and destroyed in reverse, so the readout outlives the mouse.
    HzReadoutComponent readout;
    UiTest::Mouse mouse { readout };
};

// The sign follows the rounded text, not the raw value. 0.0004 rounds to 0.000 and shows no sign,
// while 0.0006 rounds to 0.001 and gains a '+'. NaN and -0.0 both show plain zero.
TEST_F (HzReadout, ShowsThreeDecimalsWithASignOnlyAwayFromZero)
{
    const struct
    {
        float hz;
        const char* shown;
    } cases[] = {
        { 234.5f, "+234.500" },
        { -12.0f, "-12.000" },
        { 0.0f, "0.000" },
        { 0.0004f, "0.000" },
        { -0.0004f, "0.000" },
        { -0.0f, "0.000" },
        { 0.0006f, "+0.001" },
        { 5000.0f, "+5000.000" },
        { -4999.999f, "-4999.999" },
        { std::nanf (""), "0.000" },
    };

    for (const auto& c : cases)
    {
        value = c.hz;
        EXPECT_EQ (Access::shownText (readout), c.shown) << c.hz;
    }

    // With no reader at all the readout falls back to showing zero.
    readout.getValue = nullptr;
    EXPECT_EQ (Access::shownText (readout), "0.000");
}

TEST_F (HzReadout, OnlyDigitsCarryASteppingUnit)
{
    value = 234.5f;
    // One step per character of "+234.500". The sign and the point carry 0, and the digits carry
    // their place value from 100 down to 0.001.
    const double expected[] = { 0.0, 100.0, 10.0, 1.0, 0.0, 0.1, 0.01, 0.001 };
    const auto glyphs = Access::glyphs (readout);
    ASSERT_EQ (glyphs.size(), 8);
    for (int i = 0; i < glyphs.size(); ++i)
        EXPECT_DOUBLE_EQ (glyphs[i].step, expected[i]) << "character " << i;

    value = -4500.0f;
    // "-4500.000" has four integer digits, so index 1 is the thousands digit with a step of 1000.
    EXPECT_DOUBLE_EQ (Access::glyphs (readout)[thousandsIndex].step, 1000.0);
}

TEST_F (HzReadout, SignOfALargeValueHangsLeftOfTheCentredDigits)
{
    const auto centreX = Access::layout (readout).digitsArea.getCentreX();

    value = 234.5f;
    auto glyphs = Access::glyphs (readout);
    // Characters 1 to the last are the digits and the point. Their union is what gets centred when
    // the value has three integer digits.
    const auto digits = glyphs[1].box.getUnion (glyphs.getLast().box);
    EXPECT_NEAR (digits.getCentreX(), centreX, 0.01f);
    // The sign ends left of the digits, with half a pixel of slack.
    EXPECT_LT (glyphs[signIndex].box.getRight(), digits.getX() + 0.5f);

    // Below 100 Hz the whole text, sign included, is centred.
    value = 12.5f;
    glyphs = Access::glyphs (readout);
    const auto all = glyphs.getFirst().box.getUnion (glyphs.getLast().box);
    EXPECT_NEAR (all.getCentreX(), centreX, 0.01f);
}

// Rules read off the table: a step takes 14 px of rise, so 13 px or a 1 px wobble writes nothing.
// Results land on the dragged digit's grid, so 234.5 stepped once on the tens gives 240 up and 220
// down. Three units steps (42 px) from 234.25 give 237. Results are clamped to ±5000.
TEST_F (HzReadout, DigitDragStepsTheDraggedDigitOnItsGrid)
{
    const struct
    {
        float start;
        int index;
        float rise;
        bool fine;
        std::optional<float> result;
    } cases[] = {
        { 234.5f, tensIndex, 14.0f, false, 240.0f },
        { 234.5f, tensIndex, 28.0f, false, 250.0f },
        { 234.5f, tensIndex, -14.0f, false, 220.0f },
        { 234.5f, tensIndex, 13.0f, false, std::nullopt },
        { 234.5f, tensIndex, -1.0f, false, std::nullopt }, // a wobbling press changes nothing
        { 234.5f, tensIndex, 14.0f, true, std::nullopt },  // Shift: 28 px per step
        { 234.5f, tensIndex, 28.0f, true, 240.0f },
        { 234.25f, unitsIndex, 42.0f, false, 237.0f },
        { 4990.0f, 2, 14.0f, false, 5000.0f }, // the hundreds digit of 4990 stops at the top
        { -4990.0f, 2, -28.0f, false, -5000.0f },
    };

    for (const auto& c : cases)
    {
        value = c.start;
        written.clear();
        dragDigit (c.index, c.rise, c.fine ? shift : juce::ModifierKeys());
        // A nullopt result means onValueChange must not have been called during the drag.
        EXPECT_EQ (lastWritten(), c.result) << c.start << " digit " << c.index << " rise " << c.rise << (c.fine ? " fine" : "");
    }
}

TEST_F (HzReadout, DigitDragBackToThePressGivesTheStartingValueBack)
{
    value = 234.5f;
    const auto from = at (tensIndex);
    mouse.down (from);
    // One step up is written at once, before the release.
    mouse.drag (from.translated (0.0f, -14.0f));
    EXPECT_EQ (lastWritten(), 240.0f);
    mouse.drag (from);
    mouse.up (from);
    // Dragging back to the press point restores 234.5 exactly, not its grid value 230. The steps
    // are counted from the value at the press.
    EXPECT_EQ (lastWritten(), 234.5f);
}

// A free drag is linear. 20 px at 0.4 Hz per pixel is 8 Hz, and with Shift at 0.025 Hz per pixel
// it is 0.5 Hz. 4999 plus 8 clamps to 5000.
TEST_F (HzReadout, FreeDragMovesContinuouslyAndShiftMovesFinely)
{
    const struct
    {
        float start;
        float rise;
        bool fine;
        float result;
    } cases[] = {
        { 0.0f, 20.0f, false, 8.0f }, // 0.4 Hz per pixel
        { 0.0f, 20.0f, true, 0.5f },  // 0.025 Hz per pixel
        { 0.0f, -3.0f, false, -1.2f },
        { 4999.0f, 20.0f, false, 5000.0f },
    };

    for (const auto& c : cases)
    {
        value = c.start;
        written.clear();
        // Away from the digits: the glass's left end.
        const juce::Point<float> from (12.0f, 32.0f);
        mouse.dragFromTo (from, from.translated (0.0f, -c.rise), c.fine ? shift : juce::ModifierKeys());
        ASSERT_TRUE (lastWritten().has_value());
        // EXPECT_FLOAT_EQ rather than EXPECT_EQ, because per-pixel accumulation need not land
        // exactly on the float value.
        EXPECT_FLOAT_EQ (*lastWritten(), c.result) << c.start << " rise " << c.rise;
    }
}

TEST_F (HzReadout, SignAndPointAreNotEditable)
{
    value = 234.5f;
    for (const auto index : { signIndex, pointIndex })
    {
        mouse.move (at (index));
        // The sign and the point get the plain cursor, since they have no step.
        EXPECT_TRUE (readout.getMouseCursor() == juce::MouseCursor::NormalCursor) << "character " << index;

        written.clear();
        mouse.wheel (at (index), 1.0f);
        // The wheel over a non-digit writes nothing, unlike the arrow keys, which fall back to the
        // units.
        EXPECT_TRUE (written.empty()) << "character " << index;

        // A press there starts a free drag: 20 px is 8 Hz, not a digit step.
        value = 234.5f;
        dragDigit (index, 20.0f);
        EXPECT_EQ (lastWritten(), 242.5f) << "character " << index;
        // Restored because the free drag just wrote 242.5 into value, and the next index must
        // start from the same text.
        value = 234.5f;
    }

    mouse.move (at (tensIndex));
    // A steppable digit shows the up-down cursor, which is the contrast to the loop above.
    EXPECT_TRUE (readout.getMouseCursor() == juce::MouseCursor::UpDownResizeCursor);
}

// One wheel event is one step, whatever its size, so a delta of 12 still moves the tens once. A
// zero delta writes nothing. Values are snapped to the digit's grid and clamped, as in the drag
// table.
TEST_F (HzReadout, WheelStepsTheDigitUnderTheMouseOncePerEvent)
{
    const struct
    {
        float start;
        int index;
        float delta;
        std::optional<float> result;
    } cases[] = {
        { 234.5f, tensIndex, 1.0f, 240.0f },
        { 234.5f, tensIndex, -1.0f, 220.0f },
        { 234.5f, tensIndex, 12.0f, 240.0f }, // one step whatever the size
        { 234.5f, tensIndex, 0.0f, std::nullopt },
        { 234.5f, hundredsIndex, 1.0f, 300.0f },
        { 4990.0f, 2, 1.0f, 5000.0f },
        { -4500.0f, thousandsIndex, -1.0f, -5000.0f },
    };

    for (const auto& c : cases)
    {
        value = c.start;
        written.clear();
        mouse.wheel (at (c.index), c.delta);
        EXPECT_EQ (lastWritten(), c.result) << c.start << " digit " << c.index << " delta " << c.delta;
    }
}

TEST_F (HzReadout, HorizontalWheelStepsWhenThereIsNoVerticalDelta)
{
    value = 234.5f;
    juce::MouseWheelDetails wheel {};
    wheel.deltaX = -1.0f;
    // Called directly with a hand-built event, because the harness wheel sets only a vertical
    // delta. A deltaX of -1 with no deltaY steps the tens digit up, to 240.
    readout.mouseWheelMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at (tensIndex), {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &readout, &readout, juce::Time::getCurrentTime(), at (tensIndex), juce::Time::getCurrentTime(), 0, false),
                            wheel);
    EXPECT_EQ (lastWritten(), 240.0f);
}

TEST_F (HzReadout, WithoutAWriterGesturesChangeNothing)
{
    readout.onValueChange = nullptr;
    value = 234.5f;
    dragDigit (tensIndex, 28.0f);
    mouse.wheel (at (tensIndex), 1.0f);
    mouse.dragFromTo ({ 12.0f, 32.0f }, { 12.0f, 10.0f });
    // Only the callback changes value, so with no writer each gesture must leave it untouched and
    // must not fail.
    EXPECT_EQ (value, 234.5f);
}

//==============================================================================
TEST_F (HzReadout, DoubleClickOpensTheFieldAndReturnCommitsTheTrimmedText)
{
    std::vector<juce::String> typed;
    readout.onTextCommit = [&typed] (const juce::String& text) { typed.push_back (text); };

    value = 234.5f;
    mouse.doubleClick (at (tensIndex));
    auto& field = Access::editor (readout);
    ASSERT_TRUE (field.isVisible());
    // The field opens with the unsigned text for a positive value. Compare "-12.000" below, where
    // the minus is kept.
    EXPECT_EQ (field.getText(), "234.500");

    // Typing replaces the selected text.
    typeIntoField (" A4 ");
    typeIntoField (juce::KeyPress::returnKey);

    EXPECT_FALSE (field.isVisible());
    ASSERT_EQ (typed.size(), 1u);
    // Leading and trailing spaces are trimmed before the text reaches the receiver.
    EXPECT_EQ (typed[0], "A4");
    // With a text receiver set, a commit goes only to it. The readout does not parse the text or
    // write a value itself.
    EXPECT_TRUE (written.empty());
}

TEST_F (HzReadout, EscapeLeavesTheValueAndTheReadoutKeepsWorking)
{
    std::vector<juce::String> typed;
    readout.onTextCommit = [&typed] (const juce::String& text) { typed.push_back (text); };

    value = 234.5f;
    mouse.doubleClick (at (tensIndex));
    auto& field = Access::editor (readout);
    typeIntoField ("9");
    typeIntoField (juce::KeyPress::escapeKey);

    EXPECT_FALSE (field.isVisible());
    EXPECT_TRUE (typed.empty());
    // Escape closes the field without committing the typed "9" and without writing.
    EXPECT_TRUE (written.empty());

    // The double-click's press must not leave a drag behind: hover and the
    // wheel work again at once.
    mouse.move (at (tensIndex));
    EXPECT_TRUE (readout.getMouseCursor() == juce::MouseCursor::UpDownResizeCursor);
    mouse.wheel (at (tensIndex), 1.0f);
    // One wheel step from 234.5 on the tens gives 240.
    EXPECT_EQ (lastWritten(), 240.0f);
}

TEST_F (HzReadout, WhileTypingMouseGesturesAreIgnored)
{
    value = 234.5f;
    mouse.doubleClick (at (tensIndex));
    written.clear();

    mouse.wheel (at (tensIndex), 1.0f);
    dragDigit (tensIndex, 28.0f);
    EXPECT_TRUE (written.empty());
    // pressKey returning false means the readout did not consume the arrow key while the field is
    // open.
    EXPECT_FALSE (UiTest::pressKey (readout, juce::KeyPress::upKey));
    EXPECT_TRUE (Access::editor (readout).isVisible());
}

TEST_F (HzReadout, ClickingElsewhereCommitsTheTypedText)
{
    std::vector<juce::String> typed;
    readout.onTextCommit = [&typed] (const juce::String& text) { typed.push_back (text); };

    // The free area at the glass's left end opens the field too, not only a digit.
    mouse.doubleClick ({ 12.0f, 32.0f });
    auto& field = Access::editor (readout);
    typeIntoField ("440");

    // What JUCE does when a click elsewhere takes the focus; the field
    // reports the loss through the message loop.
    field.focusLost (juce::Component::focusChangedByMouseClick);
    // Given 20 ms, longer than the key helper's 5 ms, for the posted focus-loss message to arrive.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_FALSE (field.isVisible());
    ASSERT_EQ (typed.size(), 1u);
    EXPECT_EQ (typed[0], "440");
}

// Without onTextCommit the readout parses the leading number itself. Trailing text is ignored,
// text with no number gives 0, and 7000 is written beyond the ±5000 range the other gestures clamp
// to.
TEST_F (HzReadout, WithoutATextReceiverTheLeadingNumberIsWrittenUnclamped)
{
    const struct
    {
        const char* text;
        float result;
    } cases[] = {
        { "12.5", 12.5f },
        { "12.5abc", 12.5f },
        { "-250 hz", -250.0f },
        { "abc", 0.0f },
        { "7000", 7000.0f },
    };

    for (const auto& c : cases)
    {
        written.clear();
        mouse.doubleClick ({ 12.0f, 32.0f });
        typeIntoField (c.text);
        typeIntoField (juce::KeyPress::returnKey);
        EXPECT_EQ (lastWritten(), c.result) << c.text;
    }

    // With no receiver at all a commit only closes the field.
    readout.onValueChange = nullptr;
    mouse.doubleClick ({ 12.0f, 32.0f });
    typeIntoField (juce::KeyPress::returnKey);
    // With neither callback set, Return must still close the field rather than leave it open.
    EXPECT_FALSE (Access::editor (readout).isVisible());
}

//==============================================================================
TEST_F (HzReadout, ArrowKeysStepTheDigitUnderTheMouseOrTheUnits)
{
    // Arrow keys only arrive if the readout can take keyboard focus.
    EXPECT_TRUE (readout.getWantsKeyboardFocus());

    // Start value 234.2. With no digit hovered, Up adds 1 Hz (235.2 snaps to 235) or, with Shift,
    // 0.1 Hz (234.3). A hovered tens digit steps 10 onto its grid, and with Shift it steps 1. Over
    // the last decimal Shift cannot go below 0.001, giving 234.201. The sign counts as no digit.
    const struct
    {
        std::optional<int> hovered;
        int key;
        bool fine;
        float result;
    } cases[] = {
        { std::nullopt, juce::KeyPress::upKey, false, 235.0f }, // 1 Hz
        { std::nullopt, juce::KeyPress::downKey, false, 233.0f },
        { std::nullopt, juce::KeyPress::upKey, true, 234.3f }, // 0.1 Hz
        { tensIndex, juce::KeyPress::upKey, false, 240.0f },
        { tensIndex, juce::KeyPress::downKey, false, 220.0f },
        { tensIndex, juce::KeyPress::upKey, true, 235.0f },  // a tenth of the tens
        { 7, juce::KeyPress::upKey, true, 234.201f },        // never finer than 0.001
        { signIndex, juce::KeyPress::upKey, false, 235.0f }, // no digit under the mouse
    };

    for (const auto& c : cases)
    {
        value = 234.2f;
        written.clear();
        if (c.hovered.has_value())
            mouse.move (at (*c.hovered));
        else
            mouse.exit();

        EXPECT_TRUE (UiTest::pressKey (readout, c.key, c.fine ? shift : juce::ModifierKeys()));
        ASSERT_TRUE (lastWritten().has_value());
        EXPECT_FLOAT_EQ (*lastWritten(), c.result) << (c.hovered ? *c.hovered : -1) << (c.fine ? " fine" : "");
    }

    value = 4999.5f;
    mouse.exit();
    UiTest::pressKey (readout, juce::KeyPress::upKey);
    // Clamped to the top of the range: 4999.5 plus 1 would be 5000.5.
    EXPECT_EQ (lastWritten(), 5000.0f);
}

TEST_F (HzReadout, ArrowKeysFollowTheDigitThatIsUnderTheMouseNow)
{
    // The mouse rests on the tens digit of "+99.000" (character 1). At 100 Hz
    // the sign hangs out and the digits recentre: character 1 is then the
    // hundreds digit, and the tens digit of "+100.000" lies under the mouse.
    value = 99.0f;
    mouse.move (at (1));
    value = 100.0f;

    // The digit is looked up from the current text at key time, not from the hover event's layout.
    // The tens step of 100 therefore gives 110 rather than a hundreds step to 200.
    UiTest::pressKey (readout, juce::KeyPress::upKey);
    EXPECT_EQ (lastWritten(), 110.0f);
}

TEST_F (HzReadout, ReturnOpensTypingAndEscapeCancelsIt)
{
    std::vector<juce::String> typed;
    readout.onTextCommit = [&typed] (const juce::String& text) { typed.push_back (text); };
    value = -12.0f;

    EXPECT_TRUE (UiTest::pressKey (readout, juce::KeyPress::returnKey));
    auto& field = Access::editor (readout);
    ASSERT_TRUE (field.isVisible());
    // The field shows the negative sign, unlike a positive value's '+', which the field drops.
    EXPECT_EQ (field.getText(), "-12.000");

    typeIntoField (juce::KeyPress::escapeKey);
    EXPECT_FALSE (field.isVisible());

    UiTest::pressKey (readout, juce::KeyPress::returnKey);
    typeIntoField ("5");
    typeIntoField (juce::KeyPress::returnKey);
    ASSERT_EQ (typed.size(), 1u);
    EXPECT_EQ (typed[0], "5");

    // A plain character is not consumed by the readout when no field is open.
    EXPECT_FALSE (UiTest::pressKey (readout, 'x', {}, 'x'));
}

//==============================================================================
TEST_F (HzReadout, TellsTheAccessibilityLayerItsTitleRoleAndValue)
{
    readout.setTooltip ("Frequency shift\nHow far the signal is shifted in Hz.");
    // The handler JUCE asks for once the readout is on screen.
    const auto handler = readout.createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    // Only the tooltip's first line becomes the title; the whole tooltip is the help text.
    EXPECT_EQ (handler->getTitle(), "Frequency shift");
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider);
    EXPECT_EQ (handler->getHelp(), readout.getTooltip());

    auto* valueInterface = handler->getValueInterface();
    ASSERT_NE (valueInterface, nullptr);
    EXPECT_FALSE (valueInterface->isReadOnly());

    // Speech uses words for the sign, drops trailing zeros and rounds like the display. So 0.0002
    // is "0 hertz" with no sign, and 10.05 keeps both decimals.
    const struct
    {
        float hz;
        const char* spoken;
    } cases[] = {
        { 234.5f, "plus 234.5 hertz" },
        { -12.0f, "minus 12 hertz" },
        { 0.0f, "0 hertz" },
        { 0.0002f, "0 hertz" },
        { 5000.0f, "plus 5000 hertz" },
        { -0.125f, "minus 0.125 hertz" },
        { 10.05f, "plus 10.05 hertz" },
    };
    for (const auto& c : cases)
    {
        value = c.hz;
        EXPECT_EQ (valueInterface->getCurrentValueAsString(), c.spoken) << c.hz;
    }

    const auto range = valueInterface->getRange();
    EXPECT_TRUE (range.isValid());
    EXPECT_EQ (range.getMinimumValue(), -5000.0);
    EXPECT_EQ (range.getMaximumValue(), 5000.0);

    valueInterface->setValue (9000.0);
    // Unlike the typed path without a receiver, an accessible set is clamped to the range, so 9000
    // writes 5000.
    EXPECT_EQ (lastWritten(), 5000.0f);
}

TEST_F (HzReadout, AccessibleTextAndPressGoThroughTheTypedPath)
{
    std::vector<juce::String> typed;
    readout.onTextCommit = [&typed] (const juce::String& text) { typed.push_back (text); };

    const auto handler = readout.createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    // Accessible text goes through the same trimming and onTextCommit as typing, not through
    // onValueChange.
    handler->getValueInterface()->setValueAsString (" A4 ");
    ASSERT_EQ (typed.size(), 1u);
    EXPECT_EQ (typed[0], "A4");

    // The press action opens the typing field, as Return and a double-click do.
    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_TRUE (Access::editor (readout).isVisible());
}

//==============================================================================
TEST_F (HzReadout, TooSmallAGlassShowsNoDigitsAndTakesNoDigitGestures)
{
    // Each size is under 20 px in at least one dimension. Each glyph list must be empty, the
    // cursor plain, and the wheel must write nothing, even in the middle of the glass.
    for (const auto& size : { juce::Point<int> (19, 64), juce::Point<int> (260, 19), juce::Point<int> (0, 0), juce::Point<int> (3, 2) })
    {
        readout.setSize (size.x, size.y);
        value = 234.5f;
        written.clear();
        EXPECT_TRUE (Access::glyphs (readout).isEmpty()) << size.toString();

        const auto middle = readout.getLocalBounds().toFloat().getCentre();
        mouse.move (middle);
        EXPECT_TRUE (readout.getMouseCursor() == juce::MouseCursor::NormalCursor);
        mouse.wheel (middle, 1.0f);
        EXPECT_TRUE (written.empty()) << size.toString();
    }

    // From 8 px of glass on, the digits are there.
    readout.setSize (20, 20);
    EXPECT_FALSE (Access::glyphs (readout).isEmpty());
}

TEST_F (HzReadout, AWideValueInANarrowGlassShrinksItsFontButNotBelowTen)
{
    value = -4999.999f;
    const struct
    {
        int width;
        float lowest, highest;
    } cases[] = {
        { 260, 35.3f, 35.4f }, // 0.68 × 52: fits as it is
        { 120, 10.0f, 35.0f },
        { 40, 10.0f, 10.0f },
    };
    for (const auto& c : cases)
    {
        readout.setSize (c.width, 64);
        // The font height is computed from the layout at the current size for the fixed wide text
        // "-4999.999".
        const auto height = Access::layout (readout).digitFontHeight;
        EXPECT_GE (height, c.lowest) << c.width;
        EXPECT_LE (height, c.highest) << c.width;
    }

    // The typing field follows the digits' font.
    readout.setSize (120, 64);
    // Checked at 120 px, where the font is between the floor and the full size, so a fixed field
    // font would differ.
    EXPECT_FLOAT_EQ (Access::editor (readout).getFont().getHeight(), Access::layout (readout).digitFontHeight);
}

TEST_F (HzReadout, HoverWithAnUnchangedValueAllocatesNothing)
{
    value = 234.5f;
    mouse.move (at (tensIndex));
    // Warm-up moves so any one-time work for these two digits happens before the guard starts
    // counting.
    mouse.move (at (unitsIndex));

    // Points half a pixel off the centres, so each move is a real move between the same two
    // digits.
    const juce::Point<float> points[] = { at (tensIndex).translated (0.5f, 0.0f), at (unitsIndex).translated (0.5f, 0.0f) };

    ScopedRealtimeGuard guard;
    for (int i = 0; i < 20; ++i)
        mouse.move (points[i % 2]);
    // Twenty hovers alternating between two digits with an unchanged value must allocate nothing
    // while the guard is active.
    EXPECT_EQ (guard.allocations(), 0);
}
} // namespace
