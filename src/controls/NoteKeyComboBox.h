#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The note picker of the system key and of the Set to Key target.

    A click opens the drop-down list of note names. Clicking the box again
    while the list is open, a right-click, a Ctrl-click or a double-click asks
    the owner to let the user type a note instead; so do F2 and Ctrl- or
    Shift-Return from the keyboard, where Return and space open the list.
    Painting, arrow keys, the wheel and onChange are the combo box's own.

    The owner fills the items (addNoteItems gives the usual 121 notes), sets
    onChange and onTypeRequest and reads the choice with getSelectedId; item
    id k stands for note k - 13. */
class NoteKeyComboBox : public juce::ComboBox,
                        public juce::ComboBox::Listener,
                        public juce::Timer
{
public:
    NoteKeyComboBox();
    ~NoteKeyComboBox() override;

    /** Asks the owner to switch to typing a note; may be empty. Called at
        most once per gesture. */
    std::function<void()> onTypeRequest;

    /** Adds one item per note from the lowest to the highest, named by the
        project's note naming, with the id note + 13. */
    void addNoteItems();

    /** True while the list is open after a plain click, so that a second
        click on the box means "type". */
    bool isAwaitingSecondClick() const noexcept { return awaitingSecondClick; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void comboBoxChanged (juce::ComboBox*) override;

    /** Runs every 16 ms while a second click is awaited: once the list has
        closed, a pointer over the box means the list was closed by clicking
        the box again. */
    void timerCallback() override;

    /** Title, role and value for screen readers, when JUCE's accessibility layer asks. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

protected:
    // The drop-down list and the pointer as the gestures see them. A popup
    // menu needs a display, so headless tests stand in for these four.
    virtual bool isListShowing() const { return isPopupActive(); }
    virtual void openList() { showPopup(); }
    virtual void closeList() { hidePopup(); }
    virtual bool isPointerOverBox();

private:
    class Accessibility;

    void stopAwaiting();
    void requestTyping();

    bool awaitingSecondClick = false;
    int selectedIdWhenOpened = 0;
    bool typingRequestedThisPress = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteKeyComboBox)
};
