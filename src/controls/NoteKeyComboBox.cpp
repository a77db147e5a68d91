/*
 * A combo box of note names that turns some gestures into a request to type a note instead of
 * picking one. A plain left click opens the list and starts a 16 ms poll. If the list later closes
 * with the selection unchanged and the pointer over the box, the close counts as a second click on
 * the box and typing is requested. A right-click, Ctrl-click, a press while the list is open, a
 * double-click, F2 and Ctrl- or Shift-Return ask at once. awaitingSecondClick,
 * selectedIdWhenOpened and typingRequestedThisPress are the state shared by the mouse handlers,
 * the timer and the change listener.
 */
#include "controls/NoteKeyComboBox.h"

#include "controls/KeyControlsAccessibility.h"
#include "targeting/NoteUtils.h"

namespace
{
// Poll period used only while a second click is awaited.
constexpr int secondClickPollMs = 16;
}

/** Title from the tooltip, the shown note as value; a screen reader may also
    set the value to a note name, the keyboard-free way of typing one. */
class NoteKeyComboBox::Accessibility : public juce::AccessibilityHandler
{
public:
    // Both press and showMenu open the list directly, without starting the second-click wait that
    // a plain mouse click starts.
    explicit Accessibility (NoteKeyComboBox& pickerToWrap)
        : juce::AccessibilityHandler (pickerToWrap,
                                      juce::AccessibilityRole::comboBox,
                                      juce::AccessibilityActions()
                                          .addAction (juce::AccessibilityActionType::press, [&pickerToWrap] { pickerToWrap.openList(); })
                                          .addAction (juce::AccessibilityActionType::showMenu, [&pickerToWrap] { pickerToWrap.openList(); }),
                                      { std::make_unique<NoteValue> (pickerToWrap) })
        , picker (pickerToWrap)
    {
    }

    juce::String getTitle() const override { return tonvek::keycontrols::accessibleTitle (picker, picker.getTooltip()); }
    juce::String getHelp() const override { return picker.getTooltip(); }

    juce::AccessibleState getCurrentState() const override
    {
        const auto state = juce::AccessibilityHandler::getCurrentState().withExpandable();
        // Expanded or collapsed is read from the live list state each time rather than from a
        // stored flag.
        return picker.isListShowing() ? state.withExpanded() : state.withCollapsed();
    }

private:
    class NoteValue : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit NoteValue (NoteKeyComboBox& pickerToWrap)
            : picker (pickerToWrap)
        {
        }

        bool isReadOnly() const override { return ! picker.isEnabled(); }
        juce::String getCurrentValueAsString() const override { return picker.getText(); }

        // A name that does not parse, or parses to a note with no item, leaves the selection
        // unchanged.
        void setValueAsString (const juce::String& newValue) override
        {
            const auto note = TonvekNoteUtils::nameToMidi (newValue);
            if (note == TonvekNoteUtils::invalidNote)
                return;

            // This uses the same id scheme as addNoteItems, so a valid note outside the added
            // items fails the indexOfItemId check and is ignored.
            const auto id = note + TonvekNoteUtils::pickerIdOffset;
            if (picker.indexOfItemId (id) >= 0)
                picker.setSelectedId (id);
        }

    private:
        NoteKeyComboBox& picker;
    };

    NoteKeyComboBox& picker;
};

NoteKeyComboBox::NoteKeyComboBox()
    : juce::ComboBox (juce::String())
{
    // The box listens to its own changes, so that picking an item ends the second-click wait.
    addListener (this);
}

NoteKeyComboBox::~NoteKeyComboBox()
{
    // Stops the poll and drops the self-listener before the ComboBox and Timer bases are torn
    // down.
    stopTimer();
    removeListener (this);
}

void NoteKeyComboBox::addNoteItems()
{
    // Both ends are inclusive, and each item's id is its note plus pickerIdOffset.
    for (int note = TonvekNoteUtils::lowestNote; note <= TonvekNoteUtils::highestNote; ++note)
        addItem (TonvekNoteUtils::midiToName (note), note + TonvekNoteUtils::pickerIdOffset);
}

void NoteKeyComboBox::mouseDown (const juce::MouseEvent& e)
{
    // Reset on every press, so mouseDoubleClick can tell whether this press's mouseDown already
    // asked for typing.
    typingRequestedThisPress = false;

    if (! isEnabled())
        return;

    const auto listShowing = isListShowing();

    // A press while the list is open lands here rather than in the second-click branch. The list
    // is closed first and any wait is cancelled before asking.
    if (e.mods.isRightButtonDown() || e.mods.isCtrlDown() || listShowing)
    {
        stopAwaiting();
        if (listShowing)
            closeList();

        requestTyping();
        return;
    }

    // Middle or other buttons do nothing.
    if (! e.mods.isLeftButtonDown())
        return;

    // The list has already closed but the poll has not yet seen it. A second plain press in that
    // gap still means typing.
    if (awaitingSecondClick)
    {
        stopAwaiting();
        requestTyping();
        return;
    }

    // Remembered so the timer can tell a close that picked an item from a close that did not.
    selectedIdWhenOpened = getSelectedId();
    openList();
    awaitingSecondClick = true;
    startTimer (secondClickPollMs);
}

void NoteKeyComboBox::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    // The wait ends here so the timer cannot ask again after this gesture.
    stopAwaiting();
    if (isListShowing())
        closeList();

    // The second press of a double-click has usually asked already.
    if (! typingRequestedThisPress)
        requestTyping();
}

bool NoteKeyComboBox::keyPressed (const juce::KeyPress& key)
{
    if (! isEnabled())
        return false;

    const auto isReturn = key.getKeyCode() == juce::KeyPress::returnKey;
    const auto mods = key.getModifiers();

    // F2, or Return with Ctrl or Shift, asks for typing, closing any open list first.
    if (key.getKeyCode() == juce::KeyPress::F2Key || (isReturn && (mods.isCtrlDown() || mods.isShiftDown())))
    {
        stopAwaiting();
        if (isListShowing())
            closeList();

        requestTyping();
        return true;
    }

    // Returns true even when the list is already showing, so the key is consumed either way.
    if ((isReturn || key.getKeyCode() == juce::KeyPress::spaceKey) && ! mods.isAnyModifierKeyDown())
    {
        // Opened from the keyboard, the list is closed from the keyboard too:
        // no second click is awaited.
        if (! isListShowing())
            openList();

        return true;
    }

    // Arrow keys and all other keys keep the combo box's own handling.
    return juce::ComboBox::keyPressed (key);
}

void NoteKeyComboBox::comboBoxChanged (juce::ComboBox* box)
{
    // A change means an item was picked, so the close that follows must not count as a second
    // click.
    if (box == this)
        stopAwaiting();
}

void NoteKeyComboBox::timerCallback()
{
    // A tick that arrives after the wait has ended just stops the timer.
    if (! awaitingSecondClick)
    {
        stopTimer();
        return;
    }

    // While the list is still open, polling continues.
    if (isListShowing())
        return;

    stopAwaiting();

    // The list has closed. A new selection means an item was picked, even
    // when the change notice, which comes asynchronously, is still on its way.
    if (getSelectedId() != selectedIdWhenOpened)
        return;

    // Only a close with the pointer over the box counts as clicking the box again. A close with
    // the pointer elsewhere does nothing.
    if (isPointerOverBox())
        requestTyping();
}

bool NoteKeyComboBox::isPointerOverBox()
{
    // When isMouseOver does not report it, the main mouse source's screen position is mapped into
    // local coordinates and tested against the bounds, with the right and bottom edges excluded.
    if (isMouseOver (true))
        return true;

    const auto local = getLocalPoint (nullptr, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition()).roundToInt();
    return local.x >= 0 && local.y >= 0 && local.x < getWidth() && local.y < getHeight();
}

void NoteKeyComboBox::stopAwaiting()
{
    awaitingSecondClick = false;
    stopTimer();
}

void NoteKeyComboBox::requestTyping()
{
    // Set before the callback, so a double-click that follows this press does not ask a second
    // time.
    typingRequestedThisPress = true;
    if (onTypeRequest)
        onTypeRequest();
}

std::unique_ptr<juce::AccessibilityHandler> NoteKeyComboBox::createAccessibilityHandler()
{
    return std::make_unique<Accessibility> (*this);
}
