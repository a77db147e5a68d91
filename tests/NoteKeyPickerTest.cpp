/*
 * Tests the note picker's clicks, keys, accessibility and painting without a display, by
 * subclassing it so that the list's opening, closing and pointer position are plain flags the test
 * sets. Each test gets a fresh fixture: an 80 by 22 picker filled with note items, note 60
 * selected without notice, and counters on onTypeRequest and onChange. Clicks go through
 * UiTest::Mouse. Where a real list would close by itself, the test calls dismissList or
 * pickFromList and then calls timerCallback by hand, because the box learns of a closed list only
 * when its timer looks. deliverPendingMessages runs the message loop so the asynchronous change
 * notice arrives at a chosen point.
 */
#include "controls/NoteKeyComboBox.h"
#include "support/UiTestSupport.h"
#include "targeting/NoteUtils.h"

#include <gtest/gtest.h>

namespace
{
/** The picker with its drop-down list and the pointer played by the test:
    a popup menu cannot open without a display. */
class ScriptedPicker : public NoteKeyComboBox
{
public:
    // What isListShowing reports to the picker; openList sets it, closeList, pickFromList and
    // dismissList clear it, and keyboard tests clear it directly to close a list they opened.
    bool listShowing = false;
    // Returned by isPointerOverBox; the tests expect a closed list with this true to count as a
    // second click, unless an item was picked.
    bool pointerOverBox = false;
    // Counts openList calls, so tests can check that a typing gesture did not reopen the list.
    int listOpenings = 0;

    /** What the open list does when the user picks an item: it closes and
        selects; the change notice follows asynchronously. */
    void pickFromList (int itemId)
    {
        // The list closes before the selection changes, and the notice from setSelectedId is
        // posted, so the timer can see the closed list before onChange runs.
        listShowing = false;
        setSelectedId (itemId);
    }

    /** What a click outside the box does to the open list. */
    void dismissList (bool pointerEndsOverBox)
    {
        // The selection is left as it was, so only the pointer's position can decide what the
        // closing means.
        listShowing = false;
        pointerOverBox = pointerEndsOverBox;
    }

protected:
    bool isListShowing() const override { return listShowing; }
    void openList() override
    {
        listShowing = true;
        ++listOpenings;
    }
    void closeList() override { listShowing = false; }
    bool isPointerOverBox() override { return pointerOverBox; }
};

/** Delivers the messages the picker has posted (the combo box's change notice). */
void deliverPendingMessages()
{
    // Runs the dispatch loop for up to 5 ms, so that a posted change notice reaches onChange at
    // this point of the test.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

class NoteKeyPicker : public ::testing::Test
{
protected:
    NoteKeyPicker()
    {
        picker.setSize (80, 22);
        picker.addNoteItems();
        // Starts on C4 without a notification, so changes begins at 0; an item's id is its note
        // plus pickerIdOffset.
        picker.setSelectedId (60 + TonvekNoteUtils::pickerIdOffset, juce::dontSendNotification);
        picker.onTypeRequest = [this] { ++typeRequests; };
        picker.onChange = [this] { ++changes; };
    }

    // The middle of the 80 by 22 box.
    const juce::Point<float> centre { 40.0f, 11.0f };
    ScriptedPicker picker;
    // Declared after picker, so it is built once the picker it drives exists.
    UiTest::Mouse mouse { picker };
    int typeRequests = 0;
    int changes = 0;
};
} // namespace

TEST_F (NoteKeyPicker, ItemsRunFromCMinus2ToC8WithIdsNotePlus13)
{
    // C-2 to C8 is ten octaves of 12 notes plus the top C, so 121 items, with ids 1 to 121.
    ASSERT_EQ (picker.getNumItems(), 121);
    EXPECT_EQ (picker.getItemText (0), "C-2");
    EXPECT_EQ (picker.getItemId (0), 1);
    EXPECT_EQ (picker.getItemText (120), "C8");
    EXPECT_EQ (picker.getItemId (120), 121);
    EXPECT_EQ (picker.getText(), "C4");
}

TEST_F (NoteKeyPicker, FirstClickOpensTheListAndWaitsForASecond)
{
    mouse.click (centre);

    EXPECT_EQ (picker.listOpenings, 1);
    EXPECT_TRUE (picker.isAwaitingSecondClick());
    EXPECT_TRUE (picker.isTimerRunning());
    // While it waits for a second click, the box polls the list every 16 ms.
    EXPECT_EQ (picker.getTimerInterval(), 16);
    EXPECT_EQ (typeRequests, 0);

    // Still open: keep waiting.
    picker.timerCallback();
    EXPECT_TRUE (picker.isAwaitingSecondClick());
    EXPECT_EQ (typeRequests, 0);
}

TEST_F (NoteKeyPicker, SecondClickOnTheBoxWhileTheListIsOpenSwitchesToTyping)
{
    mouse.click (centre);
    // The second click requests typing; listOpenings stays 1, so it did not reopen the list.
    mouse.click (centre);

    EXPECT_EQ (typeRequests, 1);
    EXPECT_FALSE (picker.listShowing);
    EXPECT_FALSE (picker.isAwaitingSecondClick());
    EXPECT_FALSE (picker.isTimerRunning());
    EXPECT_EQ (picker.listOpenings, 1);
}

TEST_F (NoteKeyPicker, ListClosedByAClickTheBoxDidNotSeeDecidesByThePointer)
{
    // The open list takes the second click itself and closes; the box only
    // learns of it through its timer.
    struct Case
    {
        bool pointerOverBox;
        int expectedTypeRequests;
    };
    // The same closing counts as a second click only when the pointer ends over the box: one type
    // request over it, none elsewhere.
    for (const auto& c : { Case { true, 1 }, Case { false, 0 } })
    {
        SCOPED_TRACE (c.pointerOverBox ? "closed over the box" : "closed elsewhere");
        typeRequests = 0;

        mouse.click (centre);
        picker.dismissList (c.pointerOverBox);
        picker.timerCallback();

        EXPECT_EQ (typeRequests, c.expectedTypeRequests);
        EXPECT_FALSE (picker.isAwaitingSecondClick());
        EXPECT_FALSE (picker.isTimerRunning());

        // Idle again: the next click opens the list, it does not type.
        picker.pointerOverBox = false;
        // After the timer has ended the wait, a click must open the list again rather than type.
        mouse.click (centre);
        EXPECT_TRUE (picker.listShowing);
        EXPECT_EQ (typeRequests, c.expectedTypeRequests);
        // Closes the list and lets the timer end the wait, so the next case starts idle.
        picker.dismissList (false);
        picker.timerCallback();
    }
}

TEST_F (NoteKeyPicker, PickingAnItemNeverSwitchesToTypingEvenWithThePointerOverTheBox)
{
    // The change notice may arrive before or after the timer's next look.
    for (const bool timerFirst : { false, true })
    {
        SCOPED_TRACE (timerFirst ? "timer before change notice" : "change notice first");
        typeRequests = 0;
        changes = 0;
        // Two items above the current one, so each case is a real change; the selection carries
        // over from the first case into the second.
        const auto id = picker.getSelectedId() + 2;

        mouse.click (centre);
        picker.pointerOverBox = true;
        // The pointer rests over the box, yet a pick is a choice and must not count as a second
        // click.
        picker.pickFromList (id);
        if (timerFirst)
            picker.timerCallback();
        deliverPendingMessages();
        // A last look after the notice, so both orders end with the timer having seen the closed
        // list.
        picker.timerCallback();

        EXPECT_EQ (picker.getSelectedId(), id);
        EXPECT_EQ (changes, 1);
        EXPECT_EQ (typeRequests, 0);
        EXPECT_FALSE (picker.isAwaitingSecondClick());
    }
}

TEST_F (NoteKeyPicker, RightClickCtrlClickAndDoubleClickSwitchToTypingOnce)
{
    struct Case
    {
        const char* gesture;
        std::function<void (UiTest::Mouse&, juce::Point<float>)> perform;
    };
    const Case cases[] = {
        { "right-click", [] (UiTest::Mouse& m, juce::Point<float> at) { m.rightClick (at); } },
        { "ctrl-click", [] (UiTest::Mouse& m, juce::Point<float> at) { m.click (at, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier)); } },
        { "double-click", [] (UiTest::Mouse& m, juce::Point<float> at) { m.doubleClick (at); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gesture);
        typeRequests = 0;
        // The cases share one fixture, so their counters start from zero each time.
        picker.listOpenings = 0;

        c.perform (mouse, centre);

        EXPECT_EQ (typeRequests, 1);
        EXPECT_FALSE (picker.listShowing);
        EXPECT_FALSE (picker.isAwaitingSecondClick());
        EXPECT_FALSE (picker.isTimerRunning());
    }
}

TEST_F (NoteKeyPicker, RightClickWhileTheListIsOpenClosesItAndTypes)
{
    mouse.click (centre);
    mouse.rightClick (centre);

    EXPECT_FALSE (picker.listShowing);
    EXPECT_EQ (typeRequests, 1);
    EXPECT_EQ (picker.listOpenings, 1);
}

TEST_F (NoteKeyPicker, WithoutATypeRequestTheTypingGesturesOnlyCloseTheList)
{
    // With no type callback, every typing gesture must still close the list and end the wait.
    picker.onTypeRequest = nullptr;

    mouse.click (centre);
    mouse.click (centre);
    EXPECT_FALSE (picker.listShowing);

    mouse.doubleClick (centre);
    mouse.rightClick (centre);
    EXPECT_FALSE (picker.listShowing);
    EXPECT_FALSE (picker.isAwaitingSecondClick());
}

TEST_F (NoteKeyPicker, DisabledPickerIgnoresClicks)
{
    picker.setEnabled (false);
    mouse.click (centre);
    mouse.rightClick (centre);

    EXPECT_EQ (picker.listOpenings, 0);
    EXPECT_EQ (typeRequests, 0);
}

TEST_F (NoteKeyPicker, KeyboardOpensTheListTypesAndSteps)
{
    EXPECT_TRUE (UiTest::pressKey (picker, juce::KeyPress::returnKey));
    EXPECT_EQ (picker.listOpenings, 1);
    // Opened from the keyboard, so closing it with the pointer resting on the box is no second click.
    EXPECT_FALSE (picker.isAwaitingSecondClick());
    // openList only set the flag, so the test closes the list itself.
    picker.listShowing = false;

    EXPECT_TRUE (UiTest::pressKey (picker, juce::KeyPress::spaceKey, {}, ' '));
    EXPECT_EQ (picker.listOpenings, 2);
    picker.listShowing = false;
    EXPECT_EQ (typeRequests, 0);

    // F2, Shift+Return and Ctrl+Return each request typing, for three requests in all, and none of
    // them opens the list.
    EXPECT_TRUE (UiTest::pressKey (picker, juce::KeyPress::F2Key));
    EXPECT_TRUE (UiTest::pressKey (picker, juce::KeyPress::returnKey, juce::ModifierKeys (juce::ModifierKeys::shiftModifier)));
    EXPECT_TRUE (UiTest::pressKey (picker, juce::KeyPress::returnKey, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier)));
    EXPECT_EQ (typeRequests, 3);
    EXPECT_EQ (picker.listOpenings, 2);

    // Arrows step through the notes as in any combo box.
    EXPECT_TRUE (UiTest::pressKey (picker, juce::KeyPress::downKey));
    // Down moves from C4 to the next item, C#4.
    EXPECT_EQ (picker.getText(), "C#4");
    EXPECT_TRUE (picker.getWantsKeyboardFocus());
}

TEST_F (NoteKeyPicker, TellsAccessibilityItsTitleRoleAndNote)
{
    // The tests expect the first line of the tooltip to become the accessible title.
    picker.setTooltip ("System key\nThe note Tonvek uses as the current pitch.\nClick to pick a note. Click again or right-click to type.");
    // Asked directly: without a window JUCE's layer does not ask at all.
    const auto handler = picker.createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);

    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::comboBox);
    EXPECT_EQ (handler->getTitle(), "System key");
    ASSERT_NE (handler->getValueInterface(), nullptr);
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "C4");

    // A screen reader can name a note instead of typing it.
    handler->getValueInterface()->setValueAsString ("a4");
    EXPECT_EQ (picker.getSelectedId(), 69 + TonvekNoteUtils::pickerIdOffset);
    // After "a4" selected note 69, the text "H4" leaves the selection at note 69.
    handler->getValueInterface()->setValueAsString ("H4");
    EXPECT_EQ (picker.getSelectedId(), 69 + TonvekNoteUtils::pickerIdOffset);

    // Invoking the menu action opens the list, and the state then reports it as expanded.
    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::showMenu));
    EXPECT_EQ (picker.listOpenings, 1);
    EXPECT_TRUE (handler->getCurrentState().isExpanded());
}

TEST_F (NoteKeyPicker, PaintsWithTheDefaultLookAtEveryScaleAndSize)
{
    // The tiny and empty sizes check that painting still gives an image, at least 1 pixel wide: 0
    // wide at any scale gives 1, while 80 wide at 1.5 gives 120.
    for (const auto& size : { juce::Point<int> (80, 22), juce::Point<int> (3, 2), juce::Point<int> (0, 0) })
    {
        picker.setSize (size.x, size.y);
        for (const float scale : { 1.0f, 1.5f, 2.0f })
        {
            const auto image = UiTest::paint (picker, scale);
            EXPECT_EQ (image.getWidth(), juce::jmax (1, juce::roundToInt (static_cast<float> (size.x) * scale)));
            if (size.x != 80)
                continue;

            // The note name is drawn at the left, bright against the box.
            auto brightest = 0.0f;
            // Scans the left third of the columns for the brightest pixel, where the note name is
            // drawn.
            for (int x = 0; x < image.getWidth() / 3; ++x)
                for (int y = 0; y < image.getHeight(); ++y)
                    brightest = juce::jmax (brightest, image.getPixelAt (x, y).getBrightness());
            EXPECT_GT (brightest, 0.7f) << scale;
            // Saves each 80 pixel wide image named by its scale, such as "1.5x".
            UiTest::saveImage (image, juce::String (scale) + "x");
        }
    }
}
