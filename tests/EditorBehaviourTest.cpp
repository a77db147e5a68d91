// The editor on a real processor, driven as a user drives it: typing into the
// key fields and the Hz glass, picking notes, Key - / Key +, freeze, Set Key,
// the range controls, the knob-mode menu, and the timer keeping the face in
// step without fighting the user.

#include "EditorTestAccess.h"
#include "HzReadoutTestAccess.h"
#include "editor/PluginEditor.h"
#include "processing/PluginProcessor.h"
#include "support/ProcessorHarness.h"
#include "support/ProcessorTestAccess.h"
#include "support/UiTestSupport.h"
#include "targeting/NoteUtils.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace
{
using A = EditorTestAccess;
using Lane = TonvekAutomationLane;

// Maps a note to its picker item ID, so every picker comparison in these tests is written in
// notes.
constexpr int idOf (int note)
{
    return note + TonvekNoteUtils::pickerIdOffset;
}

// Centre in the component's own coordinates, as the mouse helpers expect.
juce::Point<float> centreOf (const juce::Component& c)
{
    return c.getLocalBounds().toFloat().getCentre();
}

/** A text field hands Return and Escape to its owner through a posted message. */
void pressKeyInField (juce::TextEditor& field, int keyCode)
{
    // After the key press, the message loop runs for 5 ms so the posted Return or Escape is
    // delivered before the test checks the field and processor.
    UiTest::pressKey (field, juce::KeyPress (keyCode));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

// Return is what commits a typed value in these tests.
void pressReturn (juce::TextEditor& field)
{
    pressKeyInField (field, juce::KeyPress::returnKey);
}

// `p` and `fields` are bound from the harness before `editor` is built, since members initialise
// in declaration order.
struct EditorBehaviour : ::testing::Test
{
    ProcessorHarness harness;
    TonvekAudioProcessor& p = *harness.processor;
    const tonvek::ProcessorFields& fields = p.getFields();
    std::unique_ptr<TonvekAudioProcessorEditor> editor = std::make_unique<TonvekAudioProcessorEditor> (p);

    // Reads the lane's touch-hold counter. A user edit sets it to `touchHoldLength`, and a change
    // from elsewhere leaves it at 0.
    int touchHold (Lane lane) const
    {
        return p.getMotionRec().touchHoldBlocks[TonvekMotionRecEngine::index (lane)].load();
    }

    /** Right-click on a key picker, type into the field it opens, press Return. */
    void typeIntoPicker (NoteKeyComboBox& box, juce::TextEditor& field, const juce::String& text)
    {
        // A right-click opens the type-in field exactly over the picker. Return then commits the
        // text and hides the field again.
        UiTest::Mouse (box).rightClick (centreOf (box));
        ASSERT_TRUE (field.isVisible());
        EXPECT_EQ (field.getBounds(), box.getBounds());
        field.setText (text);
        pressReturn (field);
        EXPECT_FALSE (field.isVisible());
    }

    // Each title click flips the knob mode. The first call in a test enters Custom, and a second
    // one returns to Original.
    void clickTitleToSwitchMode()
    {
        auto& title = A::freqShiftTitle (*editor);
        UiTest::Mouse (title).click (centreOf (title));
    }
};
} // namespace

//==============================================================================
TEST (EditorCreation, TheProcessorMakesTonveksEditor)
{
    // The editor comes from `createEditor`, as a host would get it.
    ProcessorHarness harness;
    std::unique_ptr<juce::AudioProcessorEditor> editor (harness.processor->createEditor());
    // The `unique_ptr` deletes the editor before the harness and its processor go.
    EXPECT_NE (dynamic_cast<TonvekAudioProcessorEditor*> (editor.get()), nullptr);
}

TEST_F (EditorBehaviour, ConstructionConfiguresTheFace)
{
    auto& e = *editor;
    // Start size 520 × 372, resizable from 400 × 280 up to 1600 × 1200.
    EXPECT_EQ (e.getWidth(), 520);
    EXPECT_EQ (e.getHeight(), 372);
    ASSERT_NE (e.getConstrainer(), nullptr);
    EXPECT_EQ (e.getConstrainer()->getMinimumWidth(), 400);
    EXPECT_EQ (e.getConstrainer()->getMinimumHeight(), 280);
    EXPECT_EQ (e.getConstrainer()->getMaximumWidth(), 1600);
    EXPECT_EQ (e.getConstrainer()->getMaximumHeight(), 1200);
    EXPECT_TRUE (e.isResizable());
    // The editor takes keyboard focus.
    EXPECT_TRUE (e.getWantsKeyboardFocus());

    // Every child inherits the editor's look.
    EXPECT_NE (dynamic_cast<FuturisticLookAndFeel*> (&A::freqKnob (e).getLookAndFeel()), nullptr);

    // The style picks its special cases by these IDs.
    EXPECT_EQ (A::systemKeyBox (e).getComponentID(), "systemKeyBox");
    // Each type-in field carries its picker's ID rather than one of its own.
    EXPECT_EQ (A::systemKeyTypeEditor (e).getComponentID(), "systemKeyBox");
    EXPECT_EQ (A::setToKeyBox (e).getComponentID(), "setToKeyBox");
    EXPECT_EQ (A::setToKeyTypeEditor (e).getComponentID(), "setToKeyBox");
    EXPECT_EQ (A::freezeButton (e).getComponentID(), "freezeKey");

    // In Original mode the knob is not in uvMode, spans ±5000 Hz in 0.001 steps and has no text
    // box.
    auto& knob = A::freqKnob (e);
    EXPECT_EQ (knob.getProperties()["uvMode"], juce::var (false));
    EXPECT_EQ (knob.getMinimum(), -5000.0);
    EXPECT_EQ (knob.getMaximum(), 5000.0);
    EXPECT_EQ (knob.getInterval(), 0.001);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);

    // The pickers hold every note and show the processor's keys.
    EXPECT_EQ (A::setToKeyBox (e).getNumItems(), 121);
    // The pickers start on the processor's current target and detected notes.
    EXPECT_EQ (A::setToKeyBox (e).getSelectedId(), idOf (fields.targetMidi.load()));
    EXPECT_EQ (A::systemKeyBox (e).getSelectedId(), idOf (fields.detectedMidi.load()));

    // Hidden until wanted; a hosted editor shows no tempo.
    EXPECT_FALSE (A::systemKeyTypeEditor (e).isVisible());
    EXPECT_FALSE (A::setToKeyTypeEditor (e).isVisible());
    EXPECT_FALSE (A::confidenceStrip (e).isVisible());
    EXPECT_FALSE (A::bpmLabel (e).isVisible());
    EXPECT_TRUE (A::bpmLabel (e).getBounds().isEmpty());
    // The freeze button only appears in Custom mode.
    EXPECT_FALSE (A::freezeButton (e).isVisible()); // Original mode

    EXPECT_EQ (A::detectKeyButton (e).getButtonText(), "DETECT KEY");
    EXPECT_EQ (A::brandTitle (e).getText(), "TONVEK");
    EXPECT_EQ (A::freqShiftTitle (e).getText(), "FREQ SHIFT");
    EXPECT_EQ (A::hzGlass (e).getTooltip(), "Frequency shift\nHow far the signal is shifted in Hz.\nDrag to change. Double-click to type a value or note name.");
    // Only the first tooltip line is compared; its text is given as UTF-8 bytes.
    EXPECT_EQ (A::splitNegField (e).getTooltip().upToFirstOccurrenceOf ("\n", false, false),
               juce::String (juce::CharPointer_UTF8 ("Freq split (\xe2\x88\x92)")));
}

// In short windows the title's row is lower than its font (6 px at
// 400 x 280); the label must still hold the whole font so that no glyph is
// cut, without leaving the editor.
TEST_F (EditorBehaviour, KnobTitleHoldsItsFontAtEverySize)
{
    // The sizes run from the constrainer's minimum to its maximum and include two short heights.
    for (const auto& size : { juce::Point<int> { 400, 280 }, { 520, 300 }, { 520, 372 }, { 1600, 1200 } })
    {
        SCOPED_TRACE (size.toString());
        editor->setSize (size.x, size.y);
        const auto& title = A::freqShiftTitle (*editor);
        // The label is at least as tall as its font, stays inside the editor and has no vertical
        // border eating into the text.
        EXPECT_GE (static_cast<float> (title.getHeight()), title.getFont().getHeight());
        EXPECT_LE (title.getBottom(), editor->getHeight());
        EXPECT_TRUE (title.getBorderSize().getTopAndBottom() == 0);
    }
}

// This test types three kinds of text into the Set to Key field and checks the target, shift,
// picker and knob after each.
TEST_F (EditorBehaviour, TypedSetToKeyTextBecomesTargetOrShift)
{
    struct Case
    {
        const char* text;
        int target;    ///< expected target note
        float shiftHz; ///< expected shift; NaN: the Set to Key shift of the target
    };
    // "A4" reads as a note. "100" and "xyz" keep the target and set the shift in hertz.
    const Case cases[] = {
        { "A4", 69, std::numeric_limits<float>::quiet_NaN() },
        { "100", 60, 100.0f },
        { "xyz", 60, 0.0f }, // not a note: read as hertz, and no number reads as 0
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto& box = A::setToKeyBox (*editor);
        // Target 60 and shift 50 are reset before each case, so the cases do not depend on each
        // other. The unchanged 60 in the hertz cases shows the target was left alone.
        box.setSelectedId (idOf (60), juce::sendNotificationSync);
        p.setShiftHz (50.0f);

        typeIntoPicker (box, A::setToKeyTypeEditor (*editor), c.text);

        // For a note, the expected shift is the processor's own Set to Key shift for it. For text
        // the table gives the hertz directly.
        const auto expectedShift = std::isnan (c.shiftHz) ? p.getSetToKeyShiftHz (c.target) : c.shiftHz;
        EXPECT_EQ (fields.targetMidi.load(), c.target);
        EXPECT_NEAR (p.getFreqShiftValue(), expectedShift, 1.0e-3f);
        EXPECT_EQ (box.getSelectedId(), idOf (c.target));
        // The knob follows at once, without a timer tick.
        EXPECT_NEAR (A::freqKnob (*editor).getValue(), p.getFreqShiftValue(), 1.0e-4);
    }
}

TEST_F (EditorBehaviour, SetToKeyFieldOpensWithTheTargetAndEscapeKeepsIt)
{
    // The target is set on the processor, and one timer tick brings it to the picker.
    p.setTargetMidiNote (62, true);
    editor->timerCallback();
    auto& box = A::setToKeyBox (*editor);
    auto& field = A::setToKeyTypeEditor (*editor);

    UiTest::Mouse (box).rightClick (centreOf (box));
    ASSERT_TRUE (field.isVisible());
    // The field opens holding the current target's name: note 62 shows as "D4".
    EXPECT_EQ (field.getText(), "D4");

    field.setText ("G4");
    // Escape discards the typed "G4": the target stays 62 and the picker keeps its item.
    pressKeyInField (field, juce::KeyPress::escapeKey);
    EXPECT_FALSE (field.isVisible());
    EXPECT_EQ (fields.targetMidi.load(), 62);
    EXPECT_EQ (box.getSelectedId(), idOf (62));
}

TEST_F (EditorBehaviour, TypedSystemKeyReplacesItOrShowsItAgain)
{
    // Two detection candidates are faked so the confidence strip shows, and the test can check
    // when they are dropped.
    auto& run = ProcessorTestAccess::detection (p);
    run.confidenceCount.store (2);
    editor->refreshConfidenceStrip();
    ASSERT_TRUE (A::confidenceStrip (*editor).isVisible());

    auto& box = A::systemKeyBox (*editor);
    auto& field = A::systemKeyTypeEditor (*editor);

    // Text that is not a note leaves the system key at 60 and keeps both candidates.
    typeIntoPicker (box, field, "xyz");
    EXPECT_EQ (fields.detectedMidi.load(), 60);
    EXPECT_EQ (box.getSelectedId(), idOf (60));
    EXPECT_EQ (run.confidenceCount.load(), 2);

    // A real note replaces the system key, clears the candidates and hides the strip.
    typeIntoPicker (box, field, "A4");
    EXPECT_EQ (fields.detectedMidi.load(), 69);
    EXPECT_EQ (box.getSelectedId(), idOf (69));
    EXPECT_EQ (run.confidenceCount.load(), 0);
    EXPECT_FALSE (A::confidenceStrip (*editor).isVisible());
}

TEST_F (EditorBehaviour, TypedHzGlassTextHoldsItsLane)
{
    // A double-click on the glass opens its text editor.
    auto& glass = A::hzGlass (*editor);
    UiTest::Mouse (glass).doubleClick (centreOf (glass));
    auto& field = HzReadoutTestAccess::editor (glass);
    ASSERT_TRUE (field.isVisible());

    field.setText ("440");
    pressReturn (field);
    EXPECT_FLOAT_EQ (p.getFreqShiftValue(), 440.0f);
    EXPECT_DOUBLE_EQ (A::freqKnob (*editor).getValue(), 440.0);
    // A typed value holds the lane for the full `touchHoldLength`, as a drag does.
    EXPECT_EQ (touchHold (Lane::HzGlass), TonvekMotionRecEngine::touchHoldLength);
    EXPECT_FALSE (p.getMotionRec().isLaneTouched (Lane::HzGlass)); // raised only around the write
}

TEST_F (EditorBehaviour, PickedNotesReachTheProcessor)
{
    auto& run = ProcessorTestAccess::detection (p);
    // The candidates are faked so the test can tell which picker drops them.
    run.confidenceCount.store (2);
    editor->refreshConfidenceStrip();

    auto& target = A::setToKeyBox (*editor);
    target.setSelectedId (idOf (67), juce::sendNotificationSync);
    EXPECT_EQ (fields.targetMidi.load(), 67);
    EXPECT_NEAR (p.getFreqShiftValue(), p.getSetToKeyShiftHz (67), 1.0e-3f);
    EXPECT_NEAR (A::freqKnob (*editor).getValue(), p.getFreqShiftValue(), 1.0e-4);
    // Choosing a target sets the shift to that target's Set to Key shift and keeps the candidates.
    EXPECT_EQ (run.confidenceCount.load(), 2); // a target does not drop the candidates

    auto& system = A::systemKeyBox (*editor);
    // Choosing a system key keeps the target and shift but drops the candidates and hides the
    // strip.
    system.setSelectedId (idOf (64), juce::sendNotificationSync);
    EXPECT_EQ (fields.detectedMidi.load(), 64);
    EXPECT_EQ (fields.targetMidi.load(), 67);
    EXPECT_NEAR (p.getFreqShiftValue(), p.getSetToKeyShiftHz (67), 1.0e-3f);
    EXPECT_EQ (run.confidenceCount.load(), 0);
    EXPECT_FALSE (A::confidenceStrip (*editor).isVisible());
}

TEST_F (EditorBehaviour, KeyStepButtonsMoveTheTargetAndHoldItsLane)
{
    auto& up = A::keyUpButton (*editor);
    auto& down = A::keyDownButton (*editor);

    // From the start target of 60, one Key + gives 61, holds the TargetMidi lane and moves the
    // knob to that note's shift.
    UiTest::Mouse (up).click (centreOf (up));
    EXPECT_EQ (fields.targetMidi.load(), 61);
    EXPECT_EQ (touchHold (Lane::TargetMidi), TonvekMotionRecEngine::touchHoldLength);
    EXPECT_EQ (A::setToKeyBox (*editor).getSelectedId(), idOf (61));
    EXPECT_NEAR (A::freqKnob (*editor).getValue(), p.getSetToKeyShiftHz (61), 1.0e-3);

    // Three Key - clicks from 61 land on 58.
    for (int i = 0; i < 3; ++i)
        UiTest::Mouse (down).click (centreOf (down));
    EXPECT_EQ (fields.targetMidi.load(), 58);
    EXPECT_EQ (A::setToKeyBox (*editor).getSelectedId(), idOf (58));
}

TEST_F (EditorBehaviour, FreezeKeepsTheStepWidthInCustomMode)
{
    // Freeze exists only in Custom mode, so the title click switches mode first.
    clickTitleToSwitchMode();
    ASSERT_TRUE (fields.customKnobMode.load());

    auto& freeze = A::freezeButton (*editor);
    ASSERT_TRUE (freeze.isVisible());
    EXPECT_FALSE (freeze.getBounds().isEmpty());

    UiTest::Mouse (freeze).click (centreOf (freeze));
    EXPECT_TRUE (fields.customKeyFrozen.load());
    EXPECT_TRUE (freeze.getToggleState());

    // Frozen, each Key + adds the same hertz.
    const auto step = fields.freezeSemitoneHz.load();
    const auto before = p.getEffectiveShiftHz();
    auto& up = A::keyUpButton (*editor);
    UiTest::Mouse (up).click (centreOf (up));
    UiTest::Mouse (up).click (centreOf (up));
    // Two Key + clicks add two frozen steps, within 1e-3 Hz.
    EXPECT_NEAR (p.getEffectiveShiftHz() - before, 2.0f * step, 1.0e-3f);

    // A second click unfreezes and clears the toggle.
    UiTest::Mouse (freeze).click (centreOf (freeze));
    EXPECT_FALSE (fields.customKeyFrozen.load());
    EXPECT_FALSE (freeze.getToggleState());
}

TEST_F (EditorBehaviour, DoubleClickOnTheKnobSetsTheKey)
{
    // System key 57 with 7.4 detected cents against target 64, so the shift starts away from zero.
    p.setSystemKeyMidi (57);
    p.setDetectedCentsValue (7.4f);
    p.setTargetMidiNote (64, true);
    editor->timerCallback();
    ASSERT_NE (p.getFreqShiftValue(), 0.0f);
    // The key-change counter is kept, to show that Set Key counts as a key change.
    const auto counter = p.getKeyChangeCounter();

    auto& knob = A::freqKnob (*editor);
    UiTest::Mouse (knob).doubleClick (centreOf (knob));

    // A double-click on the knob makes the system key the target. The 7.4 detected cents arrive as
    // 7 target cents, and the shift returns to 0.
    EXPECT_EQ (fields.targetMidi.load(), 57);
    EXPECT_EQ (fields.targetCents.load(), 7.0f);
    EXPECT_EQ (p.getFreqShiftValue(), 0.0f);
    EXPECT_EQ (knob.getValue(), 0.0);
    EXPECT_EQ (A::setToKeyBox (*editor).getSelectedId(), idOf (57));
    EXPECT_GT (p.getKeyChangeCounter(), counter);
}

TEST_F (EditorBehaviour, CandidateClickMakesItTheKeyAndAcceptPutsTheStripAway)
{
    auto& run = ProcessorTestAccess::detection (p);
    // Three candidates: pitch classes C, G and F with falling scores. The strip names them C3, G3
    // and F3.
    const int pitchClasses[] = { 0, 7, 5 };
    const float scores[] = { 0.6f, 0.3f, 0.1f };
    for (size_t i = 0; i < 3; ++i)
    {
        run.confidencePitchClasses[i].store (pitchClasses[i]);
        run.confidenceScores[i].store (scores[i]);
    }
    run.confidenceCount.store (3);
    // A non-zero shift, so the test can show that picking a candidate resets it.
    p.setShiftHz (80.0f);
    editor->refreshConfidenceStrip();

    auto& strip = A::confidenceStrip (*editor);
    ASSERT_TRUE (strip.isVisible());
    ASSERT_FALSE (strip.getBounds().isEmpty());
    EXPECT_EQ (strip.candidateCount, 3);
    EXPECT_EQ (strip.candidateNames[0], "C3");
    EXPECT_EQ (strip.candidateNames[1], "G3");
    EXPECT_EQ (strip.candidateNames[2], "F3");

    // Clicking the second disc, G3, makes note 55 both the system key and the target, marks
    // candidate 1 selected and zeroes the shift.
    UiTest::Mouse (strip).click (strip.getLayout().discs[1].toFloat().getCentre());
    EXPECT_EQ (fields.detectedMidi.load(), 55);
    EXPECT_EQ (fields.targetMidi.load(), 55);
    EXPECT_EQ (run.confidenceSelected.load(), 1);
    EXPECT_EQ (p.getFreqShiftValue(), 0.0f);
    EXPECT_EQ (A::systemKeyBox (*editor).getSelectedId(), idOf (55));
    EXPECT_EQ (A::setToKeyBox (*editor).getSelectedId(), idOf (55));
    EXPECT_EQ (strip.selectedIndex, 1);

    // Accept clears every candidate and hides the strip, but keeps the chosen key.
    UiTest::Mouse (strip).click (strip.getLayout().acceptButton.toFloat().getCentre());
    EXPECT_EQ (run.confidenceCount.load(), 0);
    EXPECT_EQ (strip.candidateCount, 0);
    EXPECT_FALSE (strip.isVisible());
    EXPECT_EQ (fields.detectedMidi.load(), 55);
}

TEST_F (EditorBehaviour, TimerLeavesTheKnobToTheUserWhileDragging)
{
    auto& knob = A::freqKnob (*editor);
    UiTest::Mouse mouse (knob);
    const auto centre = centreOf (knob);

    // Pressing and dragging 40 px upward moves the knob. The processor follows at once, and the
    // lane is held.
    mouse.down (centre);
    mouse.drag (centre.translated (0.0f, -40.0f));
    const auto dragged = knob.getValue();
    ASSERT_NE (dragged, 0.0);
    EXPECT_NEAR (p.getFreqShiftValue(), dragged, 1.0e-3);
    EXPECT_EQ (touchHold (Lane::FreqKnob), TonvekMotionRecEngine::touchHoldLength);

    // Something else moves the shift (playback, a host) mid-drag.
    p.setShiftHz (1234.0f);
    // While the mouse is still down, a timer tick leaves the dragged value in place rather than
    // pulling in the outside 1234.
    editor->timerCallback();
    EXPECT_EQ (knob.getValue(), dragged);

    // Once the mouse is released, the next tick brings the knob to the processor's value.
    mouse.up (centre.translated (0.0f, -40.0f));
    editor->timerCallback();
    EXPECT_NEAR (knob.getValue(), 1234.0, 1.0e-3);
}

TEST_F (EditorBehaviour, EditorsOwnPickerUpdatesDoNotCallTheProcessorAgain)
{
    // Custom mode: a target chosen in the picker would recentre the range, a
    // step does not. A picker that sent the editor's own re-selection back to
    // the processor would recentre after the step, and a system key picker
    // that did so would drop the candidates.
    clickTitleToSwitchMode();
    // The candidates and the Custom range centre and base shift are kept, to check that the step
    // leaves them all unchanged.
    auto& run = ProcessorTestAccess::detection (p);
    run.confidenceCount.store (2);
    const auto centre = fields.customCentreMidi.load();
    const auto base = fields.customBaseShiftHz.load();

    // The step moves the target from 60 to 61 in the processor. The tick only brings the picker
    // into line.
    p.pulseKeyStep (1); // as the host's step parameter does it
    editor->timerCallback();

    EXPECT_EQ (A::setToKeyBox (*editor).getSelectedId(), idOf (61));
    EXPECT_EQ (fields.customCentreMidi.load(), centre);
    EXPECT_EQ (fields.customBaseShiftHz.load(), base);
    EXPECT_EQ (run.confidenceCount.load(), 2);
    // A step from elsewhere does not hold the lane: its touch-hold counter stays 0.
    EXPECT_EQ (touchHold (Lane::TargetMidi), 0);
}

TEST_F (EditorBehaviour, KeyChangesElsewhereReachThePickersOnTheTimer)
{
    p.setSystemKeyMidi (50);
    p.setTargetMidiNote (66, false);
    // Before the tick, the picker still shows the old key.
    EXPECT_NE (A::systemKeyBox (*editor).getSelectedId(), idOf (50));

    // One tick brings the system and target pickers and the knob into line with the processor.
    editor->timerCallback();
    EXPECT_EQ (A::systemKeyBox (*editor).getSelectedId(), idOf (50));
    EXPECT_EQ (A::setToKeyBox (*editor).getSelectedId(), idOf (66));
    EXPECT_NEAR (A::freqKnob (*editor).getValue(), p.getFreqShiftValue(), 1.0e-4);
}

TEST_F (EditorBehaviour, ALoadedStateReachesTheOpenEditor)
{
    // A host loads a preset saved in Custom mode with its own range and target.
    ProcessorHarness other;
    auto& q = *other.processor;
    q.setCustomKnobMode (true);
    q.setCustomMinHz (-300.0f);
    q.setCustomMaxHz (400.0f);
    q.setTargetMidiNote (64, true);
    juce::MemoryBlock saved;
    q.getStateInformation (saved);

    // The state is loaded under an open editor. The tick below must switch the mode, lay out the
    // face and map the knob onto the loaded range.
    p.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    editor->timerCallback();

    EXPECT_TRUE (A::customMinField (*editor).isVisible());
    EXPECT_FALSE (A::customMinField (*editor).getBounds().isEmpty());
    EXPECT_TRUE (A::freezeButton (*editor).isVisible());
    EXPECT_EQ (A::freqKnob (*editor).getMapping().minimum, -300.0);
    EXPECT_EQ (A::freqKnob (*editor).getMapping().maximum, 400.0);
    EXPECT_EQ (A::freqKnob (*editor).getProperties()["uvMode"], juce::var (true));
    EXPECT_EQ (A::setToKeyBox (*editor).getSelectedId(), idOf (64));
    EXPECT_NEAR (A::freqKnob (*editor).getValue(), p.getFreqShiftValue(), 1.0e-4);
}

TEST_F (EditorBehaviour, KnobModeMenuSwitchesModesAndLaysTheFaceOutAgain)
{
    std::optional<juce::PopupMenu> menu;
    std::function<void (int)> choose;
    // The menu is captured with its result callback instead of being shown, so the test can
    // inspect the items and choose an item ID itself.
    A::takeMenus (*editor, [&] (juce::PopupMenu m, std::function<void (int)> chosen) {
        menu = std::move (m);
        choose = std::move (chosen);
    });

    // Returns the ID of the ticked item and checks that the menu has exactly two items.
    const auto tickedItem = [&] {
        int ticked = 0, count = 0;
        for (juce::PopupMenu::MenuItemIterator it (*menu); it.next();)
        {
            ++count;
            if (it.getItem().isTicked)
                ticked = it.getItem().itemID;
        }
        EXPECT_EQ (count, 2);
        return ticked;
    };

    auto& knob = A::freqKnob (*editor);
    UiTest::Mouse (knob).rightClick (centreOf (knob));
    ASSERT_TRUE (menu.has_value());
    // Item 1 is Original, ticked at the start; item 2 is Custom.
    EXPECT_EQ (tickedItem(), 1);

    // Result 0, a dismissed menu, leaves the mode unchanged.
    choose (0); // dismissed
    EXPECT_FALSE (fields.customKnobMode.load());

    // Choosing Custom turns on uvMode, recolours the title and shows and lays out the range fields
    // and freeze, while the split fields hide.
    choose (2);
    EXPECT_TRUE (fields.customKnobMode.load());
    EXPECT_EQ (knob.getProperties()["uvMode"], juce::var (true));
    EXPECT_EQ (A::freqShiftTitle (*editor).findColour (juce::Label::textColourId), juce::Colour (0xffc8a0ff));
    for (auto* c : { static_cast<juce::Component*> (&A::customMinField (*editor)), static_cast<juce::Component*> (&A::customMaxField (*editor)),
                     static_cast<juce::Component*> (&A::freezeButton (*editor)) })
    {
        EXPECT_TRUE (c->isVisible());
        EXPECT_FALSE (c->getBounds().isEmpty()); // laid out for the new mode
    }
    EXPECT_FALSE (A::splitNegField (*editor).isVisible());

    // The old capture is cleared, so the check below proves the second right-click opened a new
    // menu.
    menu.reset();
    UiTest::Mouse (knob).rightClick (centreOf (knob));
    ASSERT_TRUE (menu.has_value());
    EXPECT_EQ (tickedItem(), 2);
    // Back to Original: the Custom controls hide, and freeze also loses its bounds.
    choose (1);
    EXPECT_FALSE (fields.customKnobMode.load());
    EXPECT_FALSE (A::customMinField (*editor).isVisible());
    EXPECT_FALSE (A::freezeButton (*editor).isVisible());
    EXPECT_TRUE (A::freezeButton (*editor).getBounds().isEmpty());
}

TEST_F (EditorBehaviour, KnobTooltipFollowsModeAndPitchshifters)
{
    struct Case
    {
        bool custom;
        bool pitch;
        const char* firstLine;
    };
    // Each pairing of mode and pitch-ratio mode gives its own first tooltip line. The right-click
    // hint is in every tooltip.
    const Case cases[] = {
        { false, false, "Frequency knob (Original)" },
        { false, true, "Frequency knob (Original + Pitchshifters)" },
        { true, false, "Frequency knob (Custom)" },
        { true, true, "Frequency knob (Custom + Pitchshifters)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.firstLine);
        p.setCustomKnobMode (c.custom);
        p.setPitchRatioMode (c.pitch);
        // The tooltip is rebuilt by `applyKnobModeFromProcessor`, not by the processor setters
        // alone.
        editor->applyKnobModeFromProcessor();
        const auto tip = A::freqKnob (*editor).getTooltip();
        EXPECT_EQ (tip.upToFirstOccurrenceOf ("\n", false, false), c.firstLine);
        EXPECT_TRUE (tip.contains ("Right-click to switch Original or Custom."));
    }
}

TEST_F (EditorBehaviour, RangeControlsReachTheProcessorAndTheKnob)
{
    clickTitleToSwitchMode();
    // The shift of 300 lies above the Custom maximum set next.
    p.setShiftHz (300.0f);

    // Narrowing the Custom range pulls the shift inside it.
    A::customMaxField (*editor).setValue (200.0f);
    // A maximum of 200 holds its lane, clamps the shift of 300 down to 200 and becomes the knob's
    // top.
    EXPECT_EQ (fields.customMaxHz.load(), 200.0f);
    EXPECT_EQ (touchHold (Lane::CustomMaxHz), TonvekMotionRecEngine::touchHoldLength);
    EXPECT_EQ (p.getFreqShiftValue(), 200.0f);
    EXPECT_EQ (A::freqKnob (*editor).getValue(), 200.0);
    EXPECT_EQ (A::freqKnob (*editor).getMapping().maximum, 200.0);

    // A curve pane dragged upward bends the knob's negative half.
    p.setShowCustomCurveWindows (true);
    // The curve windows are shown and the editor re-applies the mode, so the pane is visible and
    // laid out before it is dragged.
    editor->applyKnobModeFromProcessor();
    auto& pane = A::negCurvePane (*editor);
    ASSERT_TRUE (pane.isVisible());
    ASSERT_FALSE (pane.getBounds().isEmpty());
    // Dragging the pane 60 px up makes the negative curve amount positive. The field, the pane and
    // the knob mapping then agree.
    UiTest::Mouse (pane).dragFromTo (centreOf (pane), centreOf (pane).translated (0.0f, -60.0f));
    EXPECT_GT (fields.customNegCurveAmount.load(), 0.0f);
    EXPECT_EQ (fields.customNegCurveAmount.load(), pane.getAmount());
    EXPECT_DOUBLE_EQ (A::freqKnob (*editor).getMapping().negCurve, static_cast<double> (pane.getAmount()));
    EXPECT_EQ (touchHold (Lane::NegCurveAmount), TonvekMotionRecEngine::touchHoldLength);

    // Original mode: the split fields show with the splitter on and set the knob's fine zones.
    clickTitleToSwitchMode();
    p.setShowMainFreqSplitter (true);
    editor->applyKnobModeFromProcessor();
    ASSERT_TRUE (A::splitPosField (*editor).isVisible());
    A::splitPosField (*editor).setValue (1000.0f);
    // The negative split is typed as -600 but stored and mapped as its size, 600. The knob keeps
    // its full 5000 Hz maximum.
    A::splitNegField (*editor).setValue (-600.0f);
    EXPECT_EQ (fields.originalFinePosHz.load(), 1000.0f);
    EXPECT_EQ (fields.originalFineNegHz.load(), 600.0f);
    EXPECT_EQ (A::freqKnob (*editor).getMapping().finePos, 1000.0);
    EXPECT_EQ (A::freqKnob (*editor).getMapping().fineNeg, 600.0);
    EXPECT_EQ (A::freqKnob (*editor).getMapping().maximum, 5000.0);
}

TEST_F (EditorBehaviour, CentsReadoutsEditTheKeysCents)
{
    // The detected cents are set to 0 and the system picker is refreshed, so both cents readouts
    // show before the wheel tests.
    p.setDetectedCentsValue (0.0f);
    editor->refreshDetectedKeyBox();
    auto& systemCents = A::systemKeyCents (*editor);
    auto& targetCents = A::setToKeyCents (*editor);
    ASSERT_TRUE (systemCents.isVisible());
    ASSERT_TRUE (targetCents.isVisible());

    // One wheel notch up on the target readout gives +1 cent. One notch down on the system readout
    // gives -1, and the knob follows the new shift.
    UiTest::Mouse (targetCents).wheel (centreOf (targetCents), 1.0f);
    EXPECT_EQ (fields.targetCents.load(), 1.0f);
    UiTest::Mouse (systemCents).wheel (centreOf (systemCents), -1.0f);
    EXPECT_EQ (fields.detectedCents.load(), -1.0f);
    EXPECT_NEAR (A::freqKnob (*editor).getValue(), p.getFreqShiftValue(), 1.0e-4);

    // Turning the cents off removes the row and lays the face out again.
    const auto knobBefore = A::freqKnob (*editor).getBounds();
    p.setShowDetectCents (false);
    p.setSetToKeyCentsEnabled (false);
    // Only a timer tick notices that both cents options are off and hides the readouts.
    editor->timerCallback();
    EXPECT_FALSE (systemCents.isVisible());
    EXPECT_FALSE (targetCents.isVisible());
    EXPECT_NE (A::freqKnob (*editor).getBounds(), knobBefore);
}

TEST_F (EditorBehaviour, AutomationToggleKeepsThePanelFlag)
{
    auto& toggle = A::automationToggle (*editor);
    // The toggle has real bounds, so the clicks land on a laid-out button.
    ASSERT_FALSE (toggle.getBounds().isEmpty());
    UiTest::Mouse (toggle).click (centreOf (toggle));
    EXPECT_TRUE (A::automationPanel (*editor).isVisible());
    UiTest::Mouse (toggle).click (centreOf (toggle));
    EXPECT_FALSE (A::automationPanel (*editor).isVisible());
}

TEST (EditorStandalone, TempoLabelShowsTheEstimate)
{
    // The harness is built standalone, so the editor shows the tempo label that a hosted editor
    // hides.
    ProcessorHarness harness (2, 44100.0, 512, true);
    auto& p = *harness.processor;
    TonvekAudioProcessorEditor editor (p);

    auto& label = A::bpmLabel (editor);
    EXPECT_TRUE (label.isVisible());
    EXPECT_FALSE (label.getBounds().isEmpty());
    // The label starts at "120.00 BPM" with no tempo set by the test, and shows two decimals.
    EXPECT_EQ (label.getText(), "120.00 BPM");

    // 151.256 BPM shows as "151.26 BPM", but only after a timer tick.
    p.setStandaloneTempo (151.256, true);
    editor.timerCallback();
    EXPECT_EQ (label.getText(), "151.26 BPM");
}
