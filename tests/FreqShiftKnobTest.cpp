/*
 * Drives a FreqShiftKnob through a simulated mouse, wheel and keyboard while recording every
 * callback: each value change goes into sent, and right-click menu and double-click Set Key
 * requests are counted. The fixture gives the knob an original-shape mapping with a 250 Hz split
 * on each side. useCustomRange swaps in a custom shape whose range is -200 … 600. Each case resets
 * the value with dontSendNotification, so sent holds only what the gesture under test caused. The
 * last tests check the spoken accessibility value and that painting follows the mapped throw
 * position.
 */
#include "controls/FreqShiftKnob.h"

#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
namespace KnobMapping = tonvek::KnobMapping;

/** A knob as the editor wires it: every callback recorded. */
class FreqShiftKnobTest : public ::testing::Test
{
protected:
    FreqShiftKnobTest()
    {
        knob.setSize (128, 128);
        // By the drag tests below, this maps the throw p in 0 … 1 as follows: p 0.5 is 0 Hz, p
        // 0.75 is 250 Hz and p 1 is 5000 Hz. For example, p 0.875 gives 250 + 4750 × 0.5 = 2625
        // Hz.
        knob.setMapping (KnobMapping::originalShape (250.0f, 250.0f));
        knob.onValueChange = [this] { sent.push_back (knob.getValue()); };
        knob.onRightClick = [this] { ++menuRequests; };
        knob.onDoubleClick = [this] { ++setKeyRequests; };
    }

    void useCustomRange()
    {
        // By the range tests, this gives a minimum of -200, a maximum of 600 and customMode set.
        knob.setMapping (KnobMapping::customShape (-200.0f, 600.0f, 0.0f, 0.0f));
    }

    /** A wheel event with both deltas, as a trackpad sends them. */
    void wheel (float deltaX, float deltaY, juce::ModifierKeys mods = {})
    {
        juce::MouseWheelDetails details;
        details.deltaX = deltaX;
        details.deltaY = deltaY;
        // All three flags off make this a plain notched wheel event, not a smooth or inertial
        // scroll.
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        const auto now = juce::Time::getCurrentTime();
        // The event is built by hand because this helper needs both deltas set. It sits at the
        // knob centre, with the knob as both event and origin component and one click. It is
        // handed to mouseWheelMove directly.
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), centre, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &knob, &knob, now, centre, now, 1, false);
        knob.mouseWheelMove (e, details);
    }

    FreqShiftKnob knob;
    UiTest::Mouse mouse { knob };
    // This is the centre of the 128 px knob; every drag and click starts here.
    const juce::Point<float> centre { 64.0f, 64.0f };
    std::vector<double> sent;
    int menuRequests = 0;
    int setKeyRequests = 0;
};

// The whole travel takes 250 px of drag (right or up), 2000 px with Shift;
// the travel follows the throw, so a quarter of it from 0 Hz is the split.
TEST_F (FreqShiftKnobTest, DragFollowsTheThrowAt250PixelsOr2000WithShift)
{
    struct Case
    {
        const char* name;
        juce::Point<float> to;
        juce::ModifierKeys mods;
        double expectedHz;
    };
    const Case cases[] = {
        { "up a quarter", { 64.0f, 1.5f }, {}, 250.0 },
        { "right a quarter", { 126.5f, 64.0f }, {}, 250.0 },
        { "down an eighth", { 64.0f, 95.25f }, {}, -125.0 },
        { "up three eighths", { 64.0f, -29.75f }, {}, 2625.0 },
        { "fine up 62.5 px", { 64.0f, 1.5f }, juce::ModifierKeys::shiftModifier, 31.25 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Resetting without notification keeps this case's sent list free of the reset itself.
        knob.setValue (0.0, juce::dontSendNotification);
        sent.clear();
        // Moves of 62.5 px are a quarter of the 250 px travel, so "up a quarter" lands at p 0.75,
        // which is 250 Hz. With Shift, 62.5 px of the 2000 px travel is 1/32, so p 0.53125 gives
        // 0.03125 / 0.25 × 250 = 31.25 Hz.
        mouse.dragFromTo (centre, c.to, c.mods);
        ASSERT_FALSE (sent.empty());
        EXPECT_NEAR (sent.back(), c.expectedHz, 1.0e-9);
        // Both the last reported value and the knob's own value must match, so the callback saw
        // the final value.
        EXPECT_NEAR (knob.getValue(), c.expectedHz, 1.0e-9);
    }
}

// Pressing Shift in the middle of a drag slows the rest of the drag down; it
// must not rescale the distance already dragged (the knob would jump back).
TEST_F (FreqShiftKnobTest, ShiftPressedMidDragCarriesOnFromTheCurrentValue)
{
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
    mouse.down (centre);
    mouse.drag ({ 64.0f, 33.0f });
    mouse.drag ({ 64.0f, 1.5f }); // a quarter of the travel: 250 Hz
    EXPECT_NEAR (knob.getValue(), 250.0, 1.0e-9);

    // A drag event that only adds Shift, without moving, must leave 250 Hz unchanged; the drag has
    // to restart from here and not rescale the 62.5 px already dragged.
    mouse.drag ({ 64.0f, 1.5f }, shift); // Shift goes down, the mouse stays
    EXPECT_NEAR (knob.getValue(), 250.0, 1.0e-9);
    mouse.drag ({ 64.0f, -61.0f }, shift); // 62.5 px fine = 1/32 of the travel
    mouse.up ({ 64.0f, -61.0f }, shift);

    // From p = 0.75 to 0.78125: 250 + 4750 * 0.125.
    EXPECT_NEAR (knob.getValue(), 843.75, 1.0e-9);
    // If any reported value is smaller than the one before it, the knob jumped back at the moment
    // Shift went down.
    for (size_t i = 1; i < sent.size(); ++i)
        EXPECT_GE (sent[i], sent[i - 1]) << "the knob went back at event " << i;
}

TEST_F (FreqShiftKnobTest, PressWithoutMovingLeavesACurvedValueAlone)
{
    // A curved custom mapping is used, and the values cover both range ends, both sides of zero
    // and zero itself. A click without motion must keep each value exactly (EXPECT_EQ, not near)
    // and send nothing.
    knob.setMapping (KnobMapping::customShape (-1234.5f, 77.25f, 0.37f, -0.6f));
    for (const auto hz : { -1234.5, -987.654, -0.001, 0.0, 0.017, 33.333, 77.25 })
    {
        SCOPED_TRACE (hz);
        knob.setValue (hz, juce::dontSendNotification);
        const auto before = knob.getValue();
        sent.clear();
        mouse.click (centre);
        EXPECT_TRUE (sent.empty());
        EXPECT_EQ (knob.getValue(), before);
    }
}

TEST_F (FreqShiftKnobTest, RightClickAndCtrlClickAskForTheMenuAndNeverMoveTheKnob)
{
    knob.setValue (124.0, juce::dontSendNotification);

    // Dragging on after the press, even with Shift going down on the way
    // (which restarts a left drag), leaves the knob where it is.
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    // The right-button press asks for the menu once, and neither the drag nor the Shift that goes
    // down during it may change the value.
    mouse.down (centre, right);
    mouse.drag ({ 64.0f, 30.0f }, right);
    mouse.drag ({ 64.0f, 0.0f }, right.withFlags (juce::ModifierKeys::shiftModifier));
    mouse.drag ({ 64.0f, -40.0f }, right.withFlags (juce::ModifierKeys::shiftModifier));
    mouse.up ({ 64.0f, -40.0f }, right);
    EXPECT_EQ (menuRequests, 1);

    // A Ctrl drag counts as a menu request as well, even across 56 px sideways and 64 px up.
    mouse.dragFromTo (centre, { 120.0f, 0.0f }, juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (menuRequests, 2);

    EXPECT_TRUE (sent.empty());
    EXPECT_DOUBLE_EQ (knob.getValue(), 124.0);
    EXPECT_EQ (setKeyRequests, 0);
}

TEST_F (FreqShiftKnobTest, DoubleClickAsksForSetKeyOnceAndKeepsTheValue)
{
    knob.setValue (123.0, juce::dontSendNotification);
    mouse.doubleClick (centre);
    EXPECT_EQ (setKeyRequests, 1);
    EXPECT_EQ (menuRequests, 0);
    EXPECT_TRUE (sent.empty());
    EXPECT_DOUBLE_EQ (knob.getValue(), 123.0);

    // A quick second right-click is the menu again, not Set Key.
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    // Both clicks of a right-button double-click ask for the menu, taking the count from 0 to 2,
    // while Set Key stays at the one left-button request.
    mouse.doubleClick (centre, right);
    EXPECT_EQ (setKeyRequests, 1);
    EXPECT_EQ (menuRequests, 2);
}

TEST_F (FreqShiftKnobTest, EachWheelNotchIsOneHertzWhateverItsSpeed)
{
    // Deltas from 0.001 to 4.0 each count as one notch of 1 Hz, so ten of them end at 10 Hz with
    // ten reports.
    const float deltas[] = { 0.05f, 1.0f, 0.3f, 0.001f, 4.0f, 0.5f, 0.12f, 2.5f, 0.07f, 0.9f };
    for (const auto d : deltas)
        mouse.wheel (centre, d);
    EXPECT_NEAR (knob.getValue(), 10.0, 1.0e-9);
    ASSERT_EQ (sent.size(), 10u);
    EXPECT_NEAR (sent.front(), 1.0, 1.0e-9);

    // With Shift each notch is 0.01 Hz down, so ten take 10 to 9.9.
    for (int i = 0; i < 10; ++i)
        mouse.wheel (centre, -0.2f, juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (knob.getValue(), 9.9, 1.0e-9);

    // A positive sideways delta moves the value down by one notch.
    wheel (0.6f, 0.0f); // sideways: right is down
    EXPECT_NEAR (knob.getValue(), 8.9, 1.0e-9);
    wheel (-0.6f, 0.0f);
    EXPECT_NEAR (knob.getValue(), 9.9, 1.0e-9);

    const auto count = sent.size();
    // A wheel event with both deltas zero changes nothing and reports nothing.
    wheel (0.0f, 0.0f); // nothing to either side moves nothing
    EXPECT_EQ (sent.size(), count);
    EXPECT_NEAR (knob.getValue(), 9.9, 1.0e-9);
}

TEST_F (FreqShiftKnobTest, WheelStopsAtTheRangeEnds)
{
    useCustomRange();
    knob.setValue (599.5, juce::dontSendNotification);
    // 599.5 + 1 would be 600.5, so the value stops at the 600 maximum, and a further notch keeps
    // it there.
    mouse.wheel (centre, 1.0f);
    EXPECT_DOUBLE_EQ (knob.getValue(), 600.0);
    mouse.wheel (centre, 1.0f);
    EXPECT_DOUBLE_EQ (knob.getValue(), 600.0);

    knob.setValue (-199.4, juce::dontSendNotification);
    // -199.4 - 1 would be -200.4, so the value stops at the -200 minimum.
    mouse.wheel (centre, -1.0f);
    EXPECT_DOUBLE_EQ (knob.getValue(), -200.0);
}

TEST_F (FreqShiftKnobTest, ANewRangeKeepsTheValueInsideWithoutNotifying)
{
    knob.setValue (1000.0, juce::dontSendNotification);
    // 1000 lies outside -200 … 600, so the new mapping pulls the value to 600 without calling
    // onValueChange.
    useCustomRange();
    EXPECT_DOUBLE_EQ (knob.getMinimum(), -200.0);
    EXPECT_DOUBLE_EQ (knob.getMaximum(), 600.0);
    EXPECT_DOUBLE_EQ (knob.getValue(), 600.0);
    EXPECT_TRUE (sent.empty());
    EXPECT_TRUE (knob.getMapping().customMode);
}

TEST_F (FreqShiftKnobTest, ADisabledKnobIgnoresDragWheelAndDoubleClick)
{
    // While disabled, drag, wheel, double-click and the up arrow all do nothing. pressKey
    // returning false shows that the key was not consumed.
    knob.setEnabled (false);
    mouse.dragFromTo (centre, { 64.0f, 0.0f });
    mouse.wheel (centre, 1.0f);
    mouse.doubleClick (centre);
    EXPECT_FALSE (UiTest::pressKey (knob, juce::KeyPress::upKey));
    EXPECT_TRUE (sent.empty());
    EXPECT_EQ (setKeyRequests, 0);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.0);
}

TEST_F (FreqShiftKnobTest, ArrowKeysStepLikeTheWheel)
{
    // The knob must take keyboard focus, or the arrow keys would never reach it.
    EXPECT_TRUE (knob.getWantsKeyboardFocus());

    struct Case
    {
        int key;
        juce::ModifierKeys mods;
        double change;
    };
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
    // The steps match the wheel: 1 Hz for each arrow and 0.01 Hz with Shift. Right counts as up
    // and left as down.
    const Case cases[] = {
        { juce::KeyPress::upKey, {}, 1.0 },
        { juce::KeyPress::rightKey, {}, 1.0 },
        { juce::KeyPress::downKey, {}, -1.0 },
        { juce::KeyPress::leftKey, {}, -1.0 },
        { juce::KeyPress::upKey, shift, 0.01 },
        { juce::KeyPress::leftKey, shift, -0.01 },
    };

    for (const auto& c : cases)
    {
        knob.setValue (100.0, juce::dontSendNotification);
        sent.clear();
        EXPECT_TRUE (UiTest::pressKey (knob, c.key, c.mods));
        ASSERT_EQ (sent.size(), 1u);
        EXPECT_NEAR (sent.back(), 100.0 + c.change, 1.0e-9);
    }

    // The knob has nothing to type into: Return is left to its parent.
    sent.clear();
    EXPECT_FALSE (UiTest::pressKey (knob, juce::KeyPress::returnKey));
    EXPECT_TRUE (sent.empty());
}

TEST_F (FreqShiftKnobTest, TellsAssistiveToolsItsTitleRoleAndValueInHertz)
{
    auto handler = knob.createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getTitle(), "Frequency shift");
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider);

    auto* value = handler->getValueInterface();
    ASSERT_NE (value, nullptr);

    // Positive values are spoken with "plus", negative ones with "minus", and zero with no sign
    // word. Trailing zeros are dropped, so 5000 is read as "5000" while 0.001 keeps its digits.
    const std::pair<double, const char*> spoken[] = {
        { 234.5, "plus 234.5 hertz" },
        { -12.25, "minus 12.25 hertz" },
        { 0.0, "0 hertz" },
        { 5000.0, "plus 5000 hertz" },
        { 0.001, "plus 0.001 hertz" },
    };
    for (const auto& [hz, words] : spoken)
    {
        knob.setValue (hz, juce::dontSendNotification);
        EXPECT_EQ (value->getCurrentValueAsString(), words);
    }

    // Setting through the tool is a user change, limited to the current range.
    useCustomRange();
    // 900 is past the custom 600 maximum, so the value is pulled to 600 and reported as a user
    // change.
    value->setValue (900.0);
    ASSERT_FALSE (sent.empty());
    EXPECT_DOUBLE_EQ (sent.back(), 600.0);
    EXPECT_DOUBLE_EQ (value->getRange().getMinimumValue(), -200.0);
    EXPECT_DOUBLE_EQ (value->getRange().getMaximumValue(), 600.0);

    // The string is parsed with its " Hz" suffix, giving -150.
    value->setValueAsString ("-150 Hz");
    EXPECT_DOUBLE_EQ (sent.back(), -150.0);
}

TEST_F (FreqShiftKnobTest, DrawsTheThrowPositionNotTheLinearOne)
{
    // 250 Hz with a 250 Hz split sits where 2500 Hz sits on a linear half.
    knob.setValue (250.0, juce::dontSendNotification);
    // With the 250 Hz split, 250 Hz sits at p 0.75.
    const auto split = UiTest::paint (knob);

    FreqShiftKnob linear;
    linear.setSize (128, 128);
    // With a zero split the mapping is linear, so 2500 of 5000 also lands at p 0.75. The two
    // images must then match exactly, while linear 250 Hz must differ in more than 100 pixels.
    linear.setMapping (KnobMapping::originalShape (0.0f, 0.0f));
    linear.setValue (2500.0, juce::dontSendNotification);
    const auto sameSpot = UiTest::paint (linear);
    linear.setValue (250.0, juce::dontSendNotification);
    const auto linear250 = UiTest::paint (linear);

    UiTest::saveImage (split, "split-250Hz");
    UiTest::saveImage (linear250, "linear-250Hz");

    int differsFromSameSpot = 0;
    int differsFromLinear250 = 0;
    for (int y = 0; y < split.getHeight(); ++y)
        for (int x = 0; x < split.getWidth(); ++x)
        {
            differsFromSameSpot += split.getPixelAt (x, y) != sameSpot.getPixelAt (x, y) ? 1 : 0;
            differsFromLinear250 += split.getPixelAt (x, y) != linear250.getPixelAt (x, y) ? 1 : 0;
        }

    EXPECT_EQ (differsFromSameSpot, 0);
    EXPECT_GT (differsFromLinear250, 100);
}

TEST_F (FreqShiftKnobTest, PaintsAtEverySizeAndScaleIncludingTooSmall)
{
    knob.setValue (-1234.0, juce::dontSendNotification);
    // Painting on opaque black lets every drawn pixel be told apart from untouched ones.
    const juce::Colour background (0xff000000);

    for (const auto size : { 128, 40, 12, 3, 0 })
        for (const auto scale : { 1.0f, 1.5f, 2.0f })
        {
            SCOPED_TRACE (juce::String (size) + " px at " + juce::String (scale));
            knob.setSize (size, size);
            const auto image = UiTest::paint (knob, scale, background);
            // Only knobs of 40 px or more are checked for content: the top-left corner stays
            // background and more than a tenth of the pixels are drawn. The smaller sizes only
            // have to paint.
            if (size >= 40)
            {
                // Drawn within its bounds: the corners stay background.
                EXPECT_EQ (UiTest::pixelAt (image, 0.0f, 0.0f, scale), background);
                int drawn = 0;
                for (int y = 0; y < image.getHeight(); ++y)
                    for (int x = 0; x < image.getWidth(); ++x)
                        drawn += image.getPixelAt (x, y) != background ? 1 : 0;
                EXPECT_GT (drawn, image.getWidth() * image.getHeight() / 10);
            }
            if (size == 128 || size == 12)
                UiTest::saveImage (image, juce::String (size) + "px-x" + juce::String (scale));
        }
}
} // namespace
