/*
 * Unit tests drive two editor controls through simulated mouse, wheel, key and accessibility
 * input, and through painting into images. Each CompactRangeField test builds a field with
 * makeField and wraps it in WiredField. There, getValue and setValue read and write a local float
 * and log every value sent, so a test checks that log and the stored value. The MappingCurvePane
 * tests share one fixture whose pane logs each amount it sends through setValue, with setAmount
 * and getAmount used to prepare and read its state.
 */
#include "controls/CompactRangeField.h"
#include "controls/MappingCurvePane.h"

#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace
{
// Shared Shift state for the cases and key presses that ask for the finer step.
const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);

/** The four fields as the editor makes them. */
enum class Field
{
    customMin,
    customMax,
    splitNeg,
    splitPos
};

// The last constructor argument is true for both fields whose range lies at or below zero and
// false for both at or above it; the tests later treat those two as the negative fields.
std::unique_ptr<CompactRangeField> makeField (Field f)
{
    switch (f)
    {
        case Field::customMin: return std::make_unique<CompactRangeField> ("Custom min", -5000.0f, -1.0f, true);
        case Field::customMax: return std::make_unique<CompactRangeField> ("Custom max", 1.0f, 5000.0f, false);
        case Field::splitNeg: return std::make_unique<CompactRangeField> ("Freq split (\xe2\x88\x92)", -5000.0f, 0.0f, true);
        case Field::splitPos: return std::make_unique<CompactRangeField> ("Freq split (+)", 0.0f, 5000.0f, false);
    }
    // Only reached for a value outside the enum, and then yields a null pointer.
    return {};
}

/** A field wired to a stored value that records what it is sent. */
struct WiredField
{
    // The lambdas capture this, so a WiredField must stay at one address while its field can still
    // call them; every test builds it in place.
    WiredField (Field f, float initial)
        : field (makeField (f))
        , stored (initial)
    {
        field->setSize (70, 28);
        field->getValue = [this] { return stored; };
        field->setValue = [this] (float v) {
            stored = v;
            sent.push_back (v);
        };
    }

    // The inline text editor is looked up as the field's first child, so this is only meaningful
    // while typing is open.
    juce::TextEditor& editor()
    {
        auto* e = dynamic_cast<juce::TextEditor*> (field->getChildComponent (0));
        EXPECT_NE (e, nullptr);
        return *e;
    }

    /** A key in the inline editor; its Return and Escape arrive as posted
        messages, so the message loop runs briefly to deliver them. */
    bool pressInEditor (int keyCode)
    {
        const auto used = UiTest::pressKey (editor(), keyCode);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return used;
    }

    // Declared before mouse, because members are initialised in declaration order and mouse is
    // built from *field.
    std::unique_ptr<CompactRangeField> field;
    float stored;
    std::vector<float> sent;
    UiTest::Mouse mouse { *field };
};

const juce::Point<float> fieldCentre { 35.0f, 14.0f };

// The change grows as (e^(0.0173 |dy|) - 1) * 42 (* 10 with Shift): 30 px give
// 28.57, 50 px 57.75, 61 px 78.66, 62 px 80.76, 100 px 194.91 (46.41 with
// Shift). Steps of 0.1 up to a change of 80, whole hertz beyond.
TEST (CompactRangeField, DragGrowsWithDistanceAndRoundsToItsStep)
{
    struct Case
    {
        const char* name;
        Field field;
        float start;
        float dy; // upwards positive
        juce::ModifierKeys mods;
        float expected;
    };
    // With Shift, 20 px down from 10 changes by (e^0.346 - 1) * 10 ≈ 4.13, so 5.87 rounds to the
    // tenth 5.9. 100 px up from 1000 adds 194.91, which is beyond 80, so whole hertz give 1195.
    // The last four cases check clamping to each field's limits.
    const Case cases[] = {
        { "30 px up", Field::splitPos, 100.0f, 30.0f, {}, 128.6f },
        { "50 px up", Field::splitPos, 100.0f, 50.0f, {}, 157.8f },
        { "61 px up, still tenths", Field::splitPos, 0.0f, 61.0f, {}, 78.7f },
        { "62 px up, whole hertz", Field::splitPos, 0.0f, 62.0f, {}, 81.0f },
        { "100 px up", Field::customMax, 1000.0f, 100.0f, {}, 1195.0f },
        { "100 px down", Field::customMax, 1000.0f, -100.0f, {}, 805.0f },
        { "100 px up with Shift", Field::customMax, 1000.0f, 100.0f, shift, 1046.4f },
        { "20 px down with Shift", Field::splitPos, 10.0f, -20.0f, shift, 5.9f },
        { "min field stops at -1", Field::customMin, -50.0f, 200.0f, {}, -1.0f },
        { "max field stops at 1", Field::customMax, 10.0f, -200.0f, {}, 1.0f },
        { "split field stops at 0", Field::splitNeg, -30.0f, 150.0f, {}, 0.0f },
        { "far drags stop at the limit", Field::customMin, -50.0f, -5000.0f, {}, -5000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WiredField w (c.field, c.start);
        // Screen y grows downwards, so subtracting dy moves the mouse up for a positive dy.
        w.mouse.dragFromTo (fieldCentre, fieldCentre - juce::Point<float> (0.0f, c.dy), c.mods);
        ASSERT_FALSE (w.sent.empty());
        EXPECT_NEAR (w.sent.back(), c.expected, 1.0e-4f);
        // Every intermediate value sent during the drag must stay in range, not only the last.
        for (const auto v : w.sent)
        {
            EXPECT_GE (v, w.field->getLowest());
            EXPECT_LE (v, w.field->getHighest());
        }
    }
}

TEST (CompactRangeField, WheelAndArrowKeysStepByOneOrATenthWithShift)
{
    WiredField w (Field::customMax, 600.0f);
    // Only the wheel's direction matters: a delta of 0.02 still adds one whole step, and -3 with
    // Shift removes just a tenth.
    w.mouse.wheel (fieldCentre, 0.02f);
    EXPECT_FLOAT_EQ (w.stored, 601.0f);
    w.mouse.wheel (fieldCentre, -3.0f, shift);
    EXPECT_FLOAT_EQ (w.stored, 600.9f);

    EXPECT_TRUE (UiTest::pressKey (*w.field, juce::KeyPress::upKey));
    EXPECT_FLOAT_EQ (w.stored, 601.9f);
    // Left with Shift steps down by a tenth, 601.9 to 601.8, matching the wheel.
    EXPECT_TRUE (UiTest::pressKey (*w.field, juce::KeyPress::leftKey, shift));
    EXPECT_FLOAT_EQ (w.stored, 601.8f);

    const auto count = w.sent.size();
    w.mouse.wheel (fieldCentre, 0.0f); // a wheel event that goes nowhere
    EXPECT_EQ (w.sent.size(), count);

    // The field reads through getValue, so writing stored directly sets the start; 4999.5 plus one
    // clamps to the 5000 limit.
    w.stored = 4999.5f;
    w.mouse.wheel (fieldCentre, 1.0f);
    EXPECT_FLOAT_EQ (w.stored, 5000.0f);

    WiredField split (Field::splitNeg, 0.0f);
    // The highest value of the negative split field is 0, so a step up from 0 leaves it there,
    // while the next step down reaches -1.
    split.mouse.wheel (fieldCentre, 1.0f);
    EXPECT_FLOAT_EQ (split.stored, 0.0f);
    EXPECT_TRUE (UiTest::pressKey (*split.field, juce::KeyPress::downKey));
    EXPECT_FLOAT_EQ (split.stored, -1.0f);
}

TEST (CompactRangeField, TypedValuesFollowTheFieldsSignAndLimits)
{
    struct Case
    {
        const char* name;
        Field field;
        const char* typed;
        std::optional<float> expected; // nothing sent when empty
    };
    // Typed magnitudes take the field's sign, so 100 gives -100 and 1.5k gives -1500. Results then
    // clamp: -0.2 becomes -1, and -100 in Custom max becomes its lowest, 1. Blank text sends
    // nothing.
    const Case cases[] = {
        { "100 in Custom min is -100", Field::customMin, "100", -100.0f },
        { "-250 in Custom min", Field::customMin, "-250", -250.0f },
        { "kilohertz", Field::customMin, "1.5k", -1500.0f },
        { "too close to 0", Field::customMin, "0.2", -1.0f },
        { "negative in Custom max", Field::customMax, "-100", 1.0f },
        { "beyond the range", Field::customMax, "7000", 5000.0f },
        { "split below 0", Field::splitNeg, "300", -300.0f },
        { "split above 0 with unit", Field::splitPos, "12.5hz", 12.5f },
        { "blank changes nothing", Field::splitPos, "   ", std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Starts inside each field's range so that any sent value comes from the typed text.
        WiredField w (c.field, c.field == Field::customMin || c.field == Field::splitNeg ? -20.0f : 20.0f);
        w.mouse.doubleClick (fieldCentre);
        ASSERT_TRUE (w.field->isEditing());
        w.editor().setText (c.typed);
        // Return is consumed and commits once, so exactly one value must reach setValue.
        EXPECT_TRUE (w.pressInEditor (juce::KeyPress::returnKey));
        EXPECT_FALSE (w.field->isEditing());

        if (c.expected.has_value())
        {
            ASSERT_EQ (w.sent.size(), 1u);
            EXPECT_FLOAT_EQ (w.sent.back(), *c.expected);
        }
        else
        {
            EXPECT_TRUE (w.sent.empty());
        }
    }
}

TEST (CompactRangeField, TypingStartsFromTheShownValueAndEscapeDropsIt)
{
    struct Case
    {
        Field field;
        float value;
        const char* text;
    };
    const Case cases[] = {
        { Field::customMin, -250.0f, "-250.00" },
        { Field::splitNeg, 0.0f, "-0.00" }, // a negative field always shows its sign
        { Field::customMax, 600.0f, "600.00" },
    };
    for (const auto& c : cases)
    {
        WiredField w (c.field, c.value);
        // Opening the editor fills it with the formatted current value, two decimals below 100,
        // and a negative field shows "-0.00" even for zero.
        EXPECT_TRUE (UiTest::pressKey (*w.field, juce::KeyPress::returnKey)); // Return opens typing too
        ASSERT_TRUE (w.field->isEditing());
        EXPECT_EQ (w.editor().getText(), c.text);

        // While typing, the wheel and presses on the field leave the value alone.
        w.mouse.wheel (fieldCentre, 1.0f);
        // The drag ends far above the field, which would change the value if it were not typing.
        w.mouse.dragFromTo (fieldCentre, { 35.0f, -100.0f });
        EXPECT_TRUE (w.sent.empty());

        w.editor().setText ("42");
        // Escape closes the editor and drops the typed "42" without sending it.
        EXPECT_TRUE (w.pressInEditor (juce::KeyPress::escapeKey));
        EXPECT_FALSE (w.field->isEditing());
        EXPECT_TRUE (w.sent.empty());
    }
}

TEST (CompactRangeField, ShowsTwoDecimalsBelow100AndOneFromThere)
{
    struct Case
    {
        float value;
        bool negativeField;
        const char* text;
    };
    // Magnitudes below 100 get two decimals, and from 100 on one decimal. Positive values carry
    // "+", except zero in a positive field, which shows "0.00". A negative value in a positive
    // field still shows "-3.00".
    const Case cases[] = {
        { -250.0f, true, "-250.0" },
        { -99.5f, true, "-99.50" },
        { 0.0f, true, "-0.00" },
        { 0.0f, false, "0.00" },
        { 12.5f, false, "+12.50" },
        { 100.0f, false, "+100.0" },
        { 5000.0f, false, "+5000.0" },
        { -3.0f, false, "-3.00" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (CompactRangeField::formatValue (c.value, c.negativeField), c.text) << c.value;
}

TEST (CompactRangeField, WithoutASetterNothingChanges)
{
    auto field = makeField (Field::customMax);
    field->setSize (70, 28);
    float stored = 600.0f;
    field->getValue = [&] { return stored; };
    UiTest::Mouse mouse (*field);
    // With setValue left empty, drag, wheel and arrow keys change nothing, though the key is still
    // reported as used.
    mouse.dragFromTo (fieldCentre, { 35.0f, -200.0f });
    mouse.wheel (fieldCentre, 1.0f);
    EXPECT_TRUE (UiTest::pressKey (*field, juce::KeyPress::upKey));
    EXPECT_FLOAT_EQ (stored, 600.0f);
}

TEST (CompactRangeField, TellsAssistiveToolsItsTitleRoleAndValue)
{
    WiredField w (Field::customMin, -200.0f);
    auto handler = w.field->createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getTitle(), "Custom min");
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider);
    auto* value = handler->getValueInterface();
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getCurrentValueAsString(), "minus 200 hertz");

    // Accessibility writes go through the same clamping, -0.5 becomes -1, and strings take the
    // field's sign like typed text, so "300" becomes -300.
    value->setValue (-0.5);
    EXPECT_FLOAT_EQ (w.stored, -1.0f);
    value->setValueAsString ("300");
    EXPECT_FLOAT_EQ (w.stored, -300.0f);

    w.field->setTooltip ("Custom min\nLowest value the knob can reach (negative).");
    // The help text follows a tooltip set after the handler was created.
    EXPECT_EQ (handler->getHelp(), w.field->getTooltip());
}

TEST (CompactRangeField, PaintsAtEverySizeAndScaleIncludingTooSmall)
{
    const juce::Colour background (0xff000000);
    for (const auto& [w, h] : { std::pair<int, int> { 70, 28 }, { 40, 16 }, { 6, 3 }, { 0, 0 } })
        for (const auto scale : { 1.0f, 1.5f, 2.0f })
        {
            SCOPED_TRACE (juce::String (w) + "x" + juce::String (h) + " at " + juce::String (scale));
            WiredField field (Field::customMin, -1234.5f);
            field.field->setSize (w, h);
            const auto image = UiTest::paint (*field.field, scale, background);
            // The image is the size times the scale, rounded, but never narrower than 1 px: 6 wide
            // at 1.5 gives 9, and 0 wide gives 1.
            EXPECT_EQ (image.getWidth(), juce::jmax (1, juce::roundToInt (static_cast<float> (w) * scale)));
            // Only the normal and tiny sizes are saved for inspection.
            if (w == 70 || w == 6)
                UiTest::saveImage (image, juce::String (w) + "x" + juce::String (h) + "-x" + juce::String (scale));
        }
}

TEST (CompactRangeField, DrawsItsValueAndLightsUpUnderTheMouse)
{
    const juce::Colour background (0xff000000);
    WiredField w (Field::customMax, 600.0f);
    const auto idle = UiTest::paint (*w.field, 2.0f, background);

    // Text in the middle band; the edge of the body is neither text nor background.
    int bright = 0;
    // At scale 2 the 70x28 field is 140x56 px; this band is x 8 to 62 and y 6 to 22 in field
    // units, where the value text is drawn.
    for (int y = 12; y < 44; ++y)
        for (int x = 16; x < 124; ++x)
            bright += idle.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
    EXPECT_GT (bright, 40);

    w.mouse.move (fieldCentre);
    const auto hovered = UiTest::paint (*w.field, 2.0f, background);
    UiTest::saveImage (idle, "idle");
    UiTest::saveImage (hovered, "hovered");
    // Samples the top edge row at scale 2, which hovering makes brighter.
    EXPECT_GT (UiTest::pixelAt (hovered, 35.0f, 0.5f, 2.0f).getBrightness(), UiTest::pixelAt (idle, 35.0f, 0.5f, 2.0f).getBrightness());

    w.mouse.exit();
    const auto after = UiTest::paint (*w.field, 2.0f, background);
    // Leaving restores the idle look exactly, not just approximately.
    EXPECT_EQ (UiTest::pixelAt (after, 35.0f, 0.5f, 2.0f), UiTest::pixelAt (idle, 35.0f, 0.5f, 2.0f));
}

/** A curve pane 60 px high (the whole -1 ... 1 span takes 220 px) that
    records what it sends. */
class MappingCurvePaneTest : public ::testing::Test
{
protected:
    // The pane starts at 72x60 with only setValue wired; getAmount and setAmount are used
    // directly.
    MappingCurvePaneTest()
    {
        pane.setSize (72, 60);
        pane.setValue = [this] (float a) { sent.push_back (a); };
    }

    MappingCurvePane pane { "Neg curve" };
    UiTest::Mouse mouse { pane };
    std::vector<float> sent;
    const juce::Point<float> centre { 36.0f, 30.0f };
};

TEST_F (MappingCurvePaneTest, DragUpRaisesTheAmountAcrossTheSensitivity)
{
    struct Case
    {
        const char* name;
        float height;
        float start;
        float dy; // downwards positive, as the mouse moves
        float expected;
    };
    // At 60 px high the span of 2 takes 220 px, so 55 px up from 0 gives 0.5 and 11 px down from
    // 0.3 gives 0.2. At 100 px high the span is 350 px, so 35 px gives 0.2. A move of 10.6 px
    // rounds to 11 px, giving 0.1.
    const Case cases[] = {
        { "up a quarter span", 60.0f, 0.0f, -55.0f, 0.5f },
        { "down half the span", 60.0f, 0.0f, 110.0f, -1.0f },
        { "tall pane: 3.5 heights", 100.0f, 0.0f, -35.0f, 0.2f },
        { "stops at 1", 60.0f, 0.5f, -400.0f, 1.0f },
        { "down from a start", 60.0f, 0.3f, 11.0f, 0.2f },
        { "half pixels round", 60.0f, 0.0f, -10.6f, 11.0f * 2.0f / 220.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // sent is cleared after setAmount, so only the values produced by the drag are checked.
        pane.setSize (72, static_cast<int> (c.height));
        pane.setAmount (c.start);
        sent.clear();
        mouse.dragFromTo (centre, centre + juce::Point<float> (0.0f, c.dy));
        ASSERT_FALSE (sent.empty());
        EXPECT_NEAR (sent.back(), c.expected, 1.0e-6f);
        EXPECT_NEAR (pane.getAmount(), c.expected, 1.0e-6f);
    }
}

TEST_F (MappingCurvePaneTest, OnlyRealChangesAreSent)
{
    pane.setAmount (0.25f);
    // A press and release without movement sends nothing.
    mouse.click (centre);
    EXPECT_TRUE (sent.empty());

    // Out and back: the way back sends the starting amount again.
    mouse.down (centre);
    // From 0.25, 22 px up of the 220 px span adds 0.2, giving 0.45.
    mouse.drag (centre + juce::Point<float> (0.0f, -22.0f));
    mouse.drag (centre);
    mouse.drag (centre + juce::Point<float> (0.3f, 0.2f)); // rounds to no movement
    mouse.up (centre);
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_NEAR (sent[0], 0.45f, 1.0e-6f);
    EXPECT_NEAR (sent[1], 0.25f, 1.0e-6f);

    // At the top, further drags upwards send nothing.
    pane.setAmount (1.0f);
    sent.clear();
    mouse.dragFromTo (centre, centre + juce::Point<float> (0.0f, -50.0f));
    EXPECT_TRUE (sent.empty());
}

TEST_F (MappingCurvePaneTest, DoubleClickAndKeysResetToLinear)
{
    pane.setAmount (0.7f);
    // A double click resets the curve to 0 and sends that reset.
    mouse.doubleClick (centre);
    EXPECT_FLOAT_EQ (pane.getAmount(), 0.0f);
    ASSERT_FALSE (sent.empty());
    EXPECT_FLOAT_EQ (sent.back(), 0.0f);

    // Return, Delete and Backspace each reset to 0 with exactly one send.
    for (const auto key : { juce::KeyPress::returnKey, juce::KeyPress::deleteKey, juce::KeyPress::backspaceKey })
    {
        pane.setAmount (-0.4f);
        sent.clear();
        EXPECT_TRUE (UiTest::pressKey (pane, key));
        EXPECT_FLOAT_EQ (pane.getAmount(), 0.0f);
        ASSERT_EQ (sent.size(), 1u);
        EXPECT_FLOAT_EQ (sent.back(), 0.0f);
    }
}

TEST_F (MappingCurvePaneTest, ArrowKeysStepTheAmount)
{
    EXPECT_TRUE (pane.getWantsKeyboardFocus());
    // Up adds 0.1, Right with Shift adds 0.01, and Down then Left each subtract 0.1: 0.11 - 0.2 =
    // -0.09, after four sends.
    EXPECT_TRUE (UiTest::pressKey (pane, juce::KeyPress::upKey));
    EXPECT_NEAR (pane.getAmount(), 0.1f, 1.0e-6f);
    EXPECT_TRUE (UiTest::pressKey (pane, juce::KeyPress::rightKey, shift));
    EXPECT_NEAR (pane.getAmount(), 0.11f, 1.0e-6f);
    EXPECT_TRUE (UiTest::pressKey (pane, juce::KeyPress::downKey));
    EXPECT_TRUE (UiTest::pressKey (pane, juce::KeyPress::leftKey));
    EXPECT_NEAR (pane.getAmount(), -0.09f, 1.0e-6f);
    ASSERT_EQ (sent.size(), 4u);
    EXPECT_NEAR (sent.back(), -0.09f, 1.0e-6f);

    pane.setAmount (-1.0f);
    sent.clear();
    // At -1 a further step down sends nothing; a letter key is not consumed, so pressKey returns
    // false.
    EXPECT_TRUE (UiTest::pressKey (pane, juce::KeyPress::downKey));
    EXPECT_TRUE (sent.empty());
    EXPECT_FALSE (UiTest::pressKey (pane, 'a', {}, 'a'));
}

TEST_F (MappingCurvePaneTest, TellsAssistiveToolsItsTitleRoleAndAmount)
{
    auto handler = pane.createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getTitle(), "Neg curve");
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider);
    auto* value = handler->getValueInterface();
    ASSERT_NE (value, nullptr);
    // Zero reads as "linear", and other amounts as "plus" or "minus" followed by the magnitude.
    EXPECT_EQ (value->getCurrentValueAsString(), "linear");
    pane.setAmount (0.5f);
    EXPECT_EQ (value->getCurrentValueAsString(), "plus 0.5");
    pane.setAmount (-1.0f);
    EXPECT_EQ (value->getCurrentValueAsString(), "minus 1");

    // An accessibility value of 3 clamps to 1 and is sent like any other change.
    value->setValue (3.0);
    EXPECT_FLOAT_EQ (pane.getAmount(), 1.0f);
    ASSERT_FALSE (sent.empty());
    EXPECT_FLOAT_EQ (sent.back(), 1.0f);
}

TEST_F (MappingCurvePaneTest, DrawsTheCurveOfItsAmount)
{
    const juce::Colour background (0xff000000);
    // At the middle of the travel a +1 curve has reached nearly the top of
    // the plot and a -1 curve is still at the bottom.
    const auto plotTop = 6.6f; // the plot is the pane inset by 6.5 px
    const auto plotBottom = 53.3f;

    pane.setAmount (1.0f);
    const auto fast = UiTest::paint (pane, 2.0f, background);
    pane.setAmount (-1.0f);
    const auto slow = UiTest::paint (pane, 2.0f, background);
    UiTest::saveImage (fast, "fast");
    UiTest::saveImage (slow, "slow");

    const auto brightness = [] (const juce::Image& image, float x, float y) { return UiTest::pixelAt (image, x, y, 2.0f).getBrightness(); };
    // A 0.3 brightness margin keeps the comparison clear of antialiasing differences.
    EXPECT_GT (brightness (fast, 36.0f, plotTop), brightness (slow, 36.0f, plotTop) + 0.3f);
    EXPECT_GT (brightness (slow, 36.0f, plotBottom), brightness (fast, 36.0f, plotBottom) + 0.3f);
}

TEST_F (MappingCurvePaneTest, PaintsAtEverySizeAndScaleIncludingTooSmall)
{
    pane.setAmount (0.6f);
    for (const auto& [w, h] : { std::pair<int, int> { 72, 60 }, { 33, 60 }, { 10, 10 }, { 0, 0 } })
        for (const auto scale : { 1.0f, 1.5f, 2.0f })
        {
            SCOPED_TRACE (juce::String (w) + "x" + juce::String (h) + " at " + juce::String (scale));
            pane.setSize (w, h);
            // Painted without a background colour; even the 0x0 pane must give an image at least 1
            // px wide.
            const auto image = UiTest::paint (pane, scale);
            EXPECT_GE (image.getWidth(), 1);
            if (w == 72 || w == 10)
                UiTest::saveImage (image, juce::String (w) + "x" + juce::String (h) + "-x" + juce::String (scale));
        }
}
} // namespace
