/*
 * Tests the InteractiveCentsReadout control through the gestures that change it: typing after a
 * double-click or Return, vertical drags, the wheel and arrow keys, along with its accessibility
 * interface and its painting. The fixture wires getValue to a local float and onValueChange to a
 * recorder that also feeds the written value back, so each test checks what was written rather
 * than what the control shows. Typing happens in a TextEditor child, and commit or cancel after
 * Return, Escape or focus loss arrive as posted messages, so tests run the message loop briefly
 * before checking. Painting tests render into images and measure which columns are lit.
 */
#include "controls/InteractiveCentsReadout.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>

namespace
{
/** Delivers what the typing field posts for Return, Escape and focus loss. */
void deliverPendingMessages()
{
    // Runs the loop for 5 ms so the typing field's posted callbacks run; without it isTyping and
    // the written values would still show the state from before the key.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

juce::TextEditor& typingFieldOf (InteractiveCentsReadout& readout)
{
    // Child 0 is taken as the typing field, and the same field object persists across typing
    // sessions and while not typing, which the focus-loss and tiny-size tests rely on; a missing
    // field throws so the test stops with a message instead of dereferencing null.
    auto* field = dynamic_cast<juce::TextEditor*> (readout.getChildComponent (0));
    if (field == nullptr)
        throw std::logic_error ("the readout has no typing field");
    return *field;
}

/** A readout wired like the editor wires it: a value it reads and the
    values it was given. */
class CentsReadout : public ::testing::Test
{
protected:
    CentsReadout()
    {
        readout.setSize (48, 16);
        // Read on every call, so setting value before a gesture sets the number the readout starts
        // from.
        readout.getValue = [this] { return value; };
        // Each write is recorded and fed back into value, so gestures in a row (two down-arrow
        // presses, say) build on the last written value.
        readout.onValueChange = [this] (float v) {
            written.push_back (v);
            value = v;
        };
    }

    std::optional<float> lastWritten() const
    {
        // Gives nullopt when nothing was written, so comparing against a float fails cleanly
        // instead of reading an empty vector.
        return written.empty() ? std::nullopt : std::optional<float> (written.back());
    }

    /** Double-click, type each character as a key press, Return. */
    void type (const juce::String& text)
    {
        // Characters go in as key presses with key code 0 and the character as text, the way typed
        // characters arrive.
        mouse.doubleClick (centre);
        auto& field = typingFieldOf (readout);
        for (auto ch : text)
            UiTest::pressKey (field, 0, {}, ch);
        UiTest::pressKey (field, juce::KeyPress::returnKey);
        deliverPendingMessages();
    }

    float value = 0.0f;
    std::vector<float> written;
    InteractiveCentsReadout readout;
    // Declared after readout because it is built from it, and members are constructed in
    // declaration order.
    UiTest::Mouse mouse { readout };
    const juce::Point<float> centre { 24.0f, 8.0f };
};
} // namespace

TEST_F (CentsReadout, TypedTextCommitsItsNumberWithinTheLimits)
{
    struct Case
    {
        const char* typed;
        std::optional<float> committed;
    };
    // Accepted: an upper or lower case c suffix, a plus sign, surrounding spaces; 150 and -150
    // clamp to the ±100 limits. Rejected: words after the number, letters, exponent notation, a
    // bare sign and blanks.
    const Case cases[] = {
        { "12c", 12.0f },
        { "12 \xc2\xa2", 12.0f },
        { "+12", 12.0f },
        { "12C", 12.0f },
        { " -7 ", -7.0f },
        { "150", 100.0f },
        { "-150", -100.0f },
        { "12 cents", std::nullopt },
        { "abc", std::nullopt },
        { "1e3", std::nullopt },
        { "-", std::nullopt },
        { "  ", std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto typed = juce::String::fromUTF8 (c.typed);
        SCOPED_TRACE (typed.toStdString());
        // Starting from 5 lets a rejected entry be told apart: value must still be 5 and nothing
        // written.
        value = 5.0f;
        written.clear();

        type (typed);

        // Return ends typing whether or not the text was accepted.
        EXPECT_FALSE (readout.isTyping());
        if (c.committed.has_value())
        {
            ASSERT_EQ (written.size(), 1u);
            EXPECT_FLOAT_EQ (written.back(), *c.committed);
        }
        else
        {
            EXPECT_TRUE (written.empty());
            EXPECT_FLOAT_EQ (value, 5.0f);
        }
    }
}

TEST_F (CentsReadout, DoubleClickOpensTypingWithTheWholeValueSelected)
{
    // The field shows the value rounded to whole cents and without a plus sign: -12.4 gives "-12",
    // 0.4 gives "0".
    for (const auto& [shown, expected] : { std::pair<float, const char*> { 5.0f, "5" }, { -12.4f, "-12" }, { 0.4f, "0" } })
    {
        value = shown;
        mouse.doubleClick (centre);
        auto& field = typingFieldOf (readout);

        EXPECT_TRUE (readout.isTyping());
        EXPECT_EQ (field.getText(), expected);
        // The whole text is selected, so the first typed character replaces it.
        EXPECT_EQ (field.getHighlightedRegion().getLength(), field.getText().length());
        EXPECT_EQ (field.getBounds(), readout.getLocalBounds());

        // Each session is closed with Escape, so by the end of the loop nothing may have been
        // written.
        UiTest::pressKey (field, juce::KeyPress::escapeKey);
        deliverPendingMessages();
    }
    EXPECT_TRUE (written.empty());
}

TEST_F (CentsReadout, EscapeDropsTheTypingAndFocusLossCommitsIt)
{
    mouse.doubleClick (centre);
    auto& field = typingFieldOf (readout);
    UiTest::pressKey (field, 0, {}, '9');
    UiTest::pressKey (field, juce::KeyPress::escapeKey);
    deliverPendingMessages();
    EXPECT_FALSE (readout.isTyping());
    EXPECT_TRUE (written.empty());

    mouse.doubleClick (centre);
    UiTest::pressKey (field, 0, {}, '9');
    // Called directly to stand in for a click elsewhere; losing focus commits the typed "9".
    field.focusLost (juce::Component::focusChangedByMouseClick);
    deliverPendingMessages();
    EXPECT_FALSE (readout.isTyping());
    EXPECT_EQ (lastWritten(), 9.0f);
}

TEST_F (CentsReadout, VerticalDragMovesByAThirdOfACentPerPixelAndAFifthOfThatWithShift)
{
    struct Case
    {
        float startValue;
        float dy; // upward is negative
        juce::ModifierKeys mods;
        float expected;
    };
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    // Worked numbers from the cases: 100 pixels up from 0 gives 35, with Shift 7 (a fifth), 100
    // down gives -35; 5 pixels up from 10 adds 1.75, written as 12; starting near a limit clamps
    // to ±100.
    const Case cases[] = {
        { 0.0f, -100.0f, {}, 35.0f },
        { 0.0f, -100.0f, shift, 7.0f },
        { 0.0f, 100.0f, {}, -35.0f },
        { 10.0f, -5.0f, {}, 12.0f }, // 1.75 cents rounds to 2
        { 90.0f, -100.0f, {}, 100.0f },
        { -90.0f, 100.0f, {}, -100.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.startValue) + " dragged by " + juce::String (c.dy));
        value = c.startValue;
        written.clear();

        mouse.dragFromTo ({ 24.0f, 120.0f }, { 24.0f, 120.0f + c.dy }, c.mods, 10);

        // Only the final write is checked; any writes made along the drag are not.
        EXPECT_EQ (lastWritten(), c.expected);
    }
}

TEST_F (CentsReadout, WheelAndArrowKeysMoveOneCentPerStep)
{
    value = 3.0f;
    // Both 0.6 up and 0.01 down count as one step, so any nonzero vertical wheel movement moves
    // exactly one cent.
    mouse.wheel (centre, 0.6f);
    EXPECT_EQ (lastWritten(), 4.0f);
    mouse.wheel (centre, -0.01f);
    EXPECT_EQ (lastWritten(), 3.0f);

    // A sideways wheel counts the other way round; a wheel event without movement does nothing.
    juce::MouseWheelDetails sideways { 0.5f, 0.0f, false, false, false };
    // The event is built by hand so the horizontal amount can be set; a deltaX of 0.5 with no
    // deltaY moves 3 down to 2.
    readout.mouseWheelMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &readout, &readout, juce::Time::getCurrentTime(), centre, juce::Time::getCurrentTime(), 1, false), sideways);
    EXPECT_EQ (lastWritten(), 2.0f);
    const auto before = written.size();
    mouse.wheel (centre, 0.0f);
    EXPECT_EQ (written.size(), before);

    // pressKey reports whether the readout handled the key.
    EXPECT_TRUE (UiTest::pressKey (readout, juce::KeyPress::upKey));
    EXPECT_EQ (lastWritten(), 3.0f);
    EXPECT_TRUE (UiTest::pressKey (readout, juce::KeyPress::downKey));
    EXPECT_TRUE (UiTest::pressKey (readout, juce::KeyPress::downKey));
    EXPECT_EQ (lastWritten(), 1.0f);

    // At the upper limit a step up still writes, but writes the clamped 100.
    value = 100.0f;
    mouse.wheel (centre, 1.0f);
    EXPECT_EQ (lastWritten(), 100.0f);
}

TEST_F (CentsReadout, ReturnOpensTypingFromTheKeyboardAndEscapeCancelsIt)
{
    value = -3.0f;
    EXPECT_TRUE (readout.getWantsKeyboardFocus());
    EXPECT_TRUE (UiTest::pressKey (readout, juce::KeyPress::returnKey));
    EXPECT_TRUE (readout.isTyping());
    EXPECT_EQ (typingFieldOf (readout).getText(), "-3");

    // Escape sent to the readout itself ends typing at once, with no message loop run needed.
    EXPECT_TRUE (UiTest::pressKey (readout, juce::KeyPress::escapeKey));
    EXPECT_FALSE (readout.isTyping());
    EXPECT_TRUE (written.empty());
}

TEST_F (CentsReadout, DisabledOrTypingReadoutIgnoresGestures)
{
    // Disabling the parent disables the readout with it, since a component counts as disabled when
    // a parent is.
    auto parent = std::make_unique<juce::Component>();
    parent->addAndMakeVisible (readout);
    parent->setEnabled (false);

    mouse.dragFromTo ({ 24.0f, 100.0f }, { 24.0f, 0.0f });
    mouse.wheel (centre, 1.0f);
    mouse.doubleClick (centre);
    UiTest::pressKey (readout, juce::KeyPress::upKey);
    EXPECT_TRUE (written.empty());
    EXPECT_FALSE (readout.isTyping());

    parent->setEnabled (true);
    mouse.doubleClick (centre);
    ASSERT_TRUE (readout.isTyping());
    mouse.wheel (centre, 1.0f);
    mouse.dragFromTo ({ 24.0f, 100.0f }, { 24.0f, 0.0f });
    EXPECT_TRUE (written.empty());
    // Detaches the fixture-owned readout before the local parent is destroyed at the end of the
    // test.
    parent->removeChildComponent (&readout);
}

TEST_F (CentsReadout, WithoutAWriterNothingIsWrittenAndWithoutAReaderTheValueIsZero)
{
    // With neither callback set, gestures write nothing and the shown value reads as 0.
    readout.onValueChange = nullptr;
    readout.getValue = nullptr;
    mouse.dragFromTo ({ 24.0f, 100.0f }, { 24.0f, 0.0f });
    mouse.wheel (centre, 1.0f);
    type ("12");
    EXPECT_TRUE (written.empty());

    mouse.doubleClick (centre);
    EXPECT_EQ (typingFieldOf (readout).getText(), "0");
}

TEST_F (CentsReadout, TellsAccessibilityItsTitleRoleAndSpokenValue)
{
    // Only the tooltip's first line becomes the accessible title.
    readout.setTooltip ("System key cents\nFine tuning of the system key.\nDrag, scroll, or double-click to edit.");
    const auto handler = readout.createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    auto* valueInterface = handler->getValueInterface();
    ASSERT_NE (valueInterface, nullptr);

    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider);
    EXPECT_EQ (handler->getTitle(), "System key cents");

    // Spoken text carries a sign word, uses "cent" for one, and rounds -0.4 to an unsigned "0
    // cents".
    for (const auto& [shown, spoken] : { std::pair<float, const char*> { 12.0f, "plus 12 cents" }, { -1.0f, "minus 1 cent" }, { -0.4f, "0 cents" } })
    {
        value = shown;
        EXPECT_EQ (valueInterface->getCurrentValueAsString(), spoken);
    }

    EXPECT_EQ (valueInterface->getRange().getMinimumValue(), -100.0);
    EXPECT_EQ (valueInterface->getRange().getMaximumValue(), 100.0);
    EXPECT_EQ (valueInterface->getRange().getInterval(), 1.0);

    // setValue clamps 250 to 100, and setValueAsString parses like typed text, accepting the c
    // suffix.
    valueInterface->setValue (250.0);
    EXPECT_EQ (lastWritten(), 100.0f);
    valueInterface->setValueAsString ("-8c");
    EXPECT_EQ (lastWritten(), -8.0f);
}

namespace
{
/** The lit columns of an image: where the text was drawn. */
juce::Range<int> litColumns (const juce::Image& image)
{
    // For each column the scan stops at the first pixel brighter than 0.3; first and last lit
    // columns are kept.
    int first = -1, last = -1;
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getBrightness() > 0.3f)
            {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
    // An empty range means nothing was drawn; otherwise the end is exclusive.
    return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}
} // namespace

TEST_F (CentsReadout, ShowsSignedWholeCentsCentredAndDimsWhenDisabled)
{
    readout.setSize (60, 18);

    struct Case
    {
        float value;
        const char* name;
    };
    const Case cases[] = { { 12.0f, "plus12" }, { -0.4f, "minus0.4" }, { -0.6f, "minus0.6" }, { 0.0f, "zero" } };

    std::map<juce::String, juce::Range<int>> columns;
    for (const auto& c : cases)
    {
        value = c.value;
        for (const float scale : { 1.0f, 1.5f, 2.0f })
        {
            // Scales of 1.5 and 2 give larger images, which is why the centring tolerance grows
            // with the scale.
            const auto image = UiTest::paint (readout, scale);
            const auto lit = litColumns (image);
            ASSERT_FALSE (lit.isEmpty()) << c.name << " at " << scale;

            // Centred: as much room on the left as on the right, within a pixel or two.
            EXPECT_NEAR (lit.getStart(), image.getWidth() - lit.getEnd(), 2.0f * scale) << c.name;
            // Only the 1x measurements are compared by width below.
            if (scale == 1.0f)
                columns[c.name] = lit;
            UiTest::saveImage (image, juce::String (c.name) + "-" + juce::String (scale) + "x");
        }
    }

    // -0.4 shows as 0¢ (same width as 0), -0.6 as -1¢ (a sign more).
    EXPECT_EQ (columns["minus0.4"].getLength(), columns["zero"].getLength());
    EXPECT_GT (columns["minus0.6"].getLength(), columns["zero"].getLength());

    value = 12.0f;
    const auto enabled = UiTest::paint (readout, 2.0f);
    readout.setEnabled (false);
    const auto disabled = UiTest::paint (readout, 2.0f);
    UiTest::saveImage (disabled, "disabled-2x");

    float brightestEnabled = 0.0f, brightestDisabled = 0.0f;
    for (int x = 0; x < enabled.getWidth(); ++x)
        for (int y = 0; y < enabled.getHeight(); ++y)
        {
            brightestEnabled = juce::jmax (brightestEnabled, enabled.getPixelAt (x, y).getBrightness());
            brightestDisabled = juce::jmax (brightestDisabled, disabled.getPixelAt (x, y).getBrightness());
        }
    EXPECT_GT (brightestEnabled, 0.7f);
    // Disabled text must be dimmed below 0.55 brightness while enabled text exceeds 0.7.
    EXPECT_LT (brightestDisabled, 0.55f);
}

TEST_F (CentsReadout, DrawsNothingWhileTypingAndSurvivesTinySizes)
{
    value = 42.0f;
    mouse.doubleClick (centre);
    // The typing field is transparent: with it emptied, anything lit would
    // be the value shining through from under it.
    typingFieldOf (readout).setText ({}, juce::dontSendNotification);
    // Nothing lit with the field emptied shows the readout skips drawing its own value while
    // typing.
    EXPECT_TRUE (litColumns (UiTest::paint (readout, 1.0f)).isEmpty());
    UiTest::pressKey (typingFieldOf (readout), juce::KeyPress::escapeKey);
    deliverPendingMessages();

    // Sizes include zero height and zero width; painting must still yield an image at least one
    // pixel wide and not fail.
    for (const auto& size : { juce::Point<int> (4, 3), juce::Point<int> (1, 0), juce::Point<int> (0, 0) })
    {
        readout.setSize (size.x, size.y);
        for (const float scale : { 1.0f, 1.5f, 2.0f })
        {
            const auto image = UiTest::paint (readout, scale);
            EXPECT_GE (image.getWidth(), 1);
        }
        // The field follows each resize even when no typing is open.
        EXPECT_EQ (typingFieldOf (readout).getBounds(), readout.getLocalBounds());
    }
}
