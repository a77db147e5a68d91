// The automation panel as the editor hosts it: the round switch in the key
// row opens it, its strips sit beside the editor's own controls at any size
// and in either knob mode, and its clicks reach the real processor.

#include "EditorTestAccess.h"
#include "editor/PluginEditor.h"
#include "processing/PluginProcessor.h"
#include "support/AutomationTestSupport.h"
#include "support/ProcessorHarness.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace
{
using A = EditorTestAccess;
using Engine = TonvekMotionRecEngine;
using Lane = TonvekAutomationLane;

// Each block handed to the harness is this many samples, and the harness is built with the same
// size, so `runBlocks (8)` feeds 8 × 512 = 4096 silent samples.
constexpr int blockSize = 512;

// The harness is declared before the editor, so the processor exists when the editor's initialiser
// runs. Members are destroyed in reverse order, so the editor goes before the processor it points
// at.
class EditorAutomation : public ::testing::Test
{
protected:
    // The harness arguments are fixed for every test; only the standalone flag differs between the
    // two fixtures.
    explicit EditorAutomation (bool standalone = false)
        : harness (2, 44100.0, blockSize, standalone)
    {
    }

    /** MotionRec plays on the standalone app's own beat clock here, as the
        harness has no host transport. */
    void startBeatClock() { processor().setStandaloneTempo (120.0, true); }

    // Every helper reaches the processor through the harness, so all of them act on the one
    // instance the editor was built on.
    TonvekAudioProcessor& processor() { return *harness.processor; }
    Engine& engine() { return processor().getMotionRec(); }
    // The panel is reached through the test access, so tests query it directly rather than
    // searching the editor's children.
    tonvek::AutomationPanel& panel() { return A::automationPanel (*editor); }

    // Clicks at the centre of the component's own bounds, so a button is hit wherever its parent
    // has placed it.
    void click (juce::Component& c) { UiTest::Mouse (c).click (c.getLocalBounds().getCentre().toFloat()); }

    /** Clicks the round switch in the key row, as a user opens or closes the panel. */
    void switchPanel() { click (A::automationToggle (*editor)); }

    // All the samples go in one call: one zero-filled buffer of `blockSize * count` samples, cast
    // to `size_t` for the vector's length.
    void runBlocks (int count) { harness.run ({ std::vector<float> (static_cast<size_t> (blockSize * count), 0.0f) }); }

    /** Every lane at its default but the given ones at a constant. */
    void loadLanes (std::initializer_list<std::pair<Lane, float>> values)
    {
        // `ASSERT_TRUE` in a helper ends only this helper on failure, and the calling test goes on
        // running.
        ASSERT_TRUE (AutomationTest::loadConstantLanes (engine(), values));
    }

    // Returns a set, so the comparisons with expected lanes ignore strip order.
    std::set<Lane> visibleStrips() { return AutomationTest::visibleStrips (panel()); }

    ProcessorHarness harness;
    // This default member initialiser calls `processor()`, which is valid only because `harness`
    // is declared, and so initialised, above it.
    std::unique_ptr<TonvekAudioProcessorEditor> editor = std::make_unique<TonvekAudioProcessorEditor> (processor());
};

// This fixture builds a standalone harness for the tests that need MotionRec playback or the
// standalone-only loop box.
class EditorAutomationStandalone : public EditorAutomation
{
protected:
    EditorAutomationStandalone()
        : EditorAutomation (true)
    {
        // The clock is started in the constructor, so it is running before any test body loads
        // lanes or runs blocks.
        startBeatClock();
    }
};

// Bounds in the parent's coordinates, which for the editor's direct children are the editor's own
// coordinates.
juce::Rectangle<int> boundsOf (const juce::Component& c)
{
    return c.getBounds();
}
} // namespace

//==============================================================================
TEST_F (EditorAutomationStandalone, OpeningThePanelWhileMotionRecPlaysShowsTheLitReadButtons)
{
    // Only these two lanes hold constants; every other lane stays at its default.
    loadLanes ({ { Lane::FreqKnob, 300.0f }, { Lane::TargetMidi, 64.0f } });
    // Master automation is switched on before any block runs. The master strip checked below shows
    // read and power lit and write off.
    processor().setMasterAutomation (true, true, false);
    // HzGlass gets its own flags. Its strip below shows power on but read off, unlike the two
    // loaded lanes.
    engine().setLaneFlags (Lane::HzGlass, true, false, false);
    // Eight blocks of playback on the standalone clock, enough for the loaded FreqKnob value to
    // reach the processor.
    runBlocks (8);
    // Fatal assertion: if playback did not write 300, the panel checks below would test nothing
    // meaningful.
    ASSERT_EQ (processor().getFreqShiftValue(), 300.0f);
    // The lanes play with the panel closed, and still no strip is shown.
    EXPECT_TRUE (visibleStrips().empty());

    switchPanel();
    ASSERT_TRUE (panel().isVisible());
    EXPECT_TRUE (A::automationToggle (*editor).isOn());

    // Exactly the three lanes with non-default flags or values are shown: HzGlass, FreqKnob and
    // TargetMidi.
    EXPECT_EQ (visibleStrips(), (std::set<Lane> { Lane::HzGlass, Lane::FreqKnob, Lane::TargetMidi }));
    for (const auto lane : { Lane::HzGlass, Lane::FreqKnob, Lane::TargetMidi })
    {
        auto& strip = panel().getStrip (lane);
        // Streaming the lane index makes a failure name the lane that broke.
        EXPECT_EQ (strip.isReadOn(), lane != Lane::HzGlass) << Engine::index (lane);
        EXPECT_TRUE (strip.isPowerOn()) << Engine::index (lane);
        // Drawn over the control it sits beside.
        EXPECT_GT (editor->getIndexOfChildComponent (&strip), editor->getIndexOfChildComponent (&A::hzGlass (*editor)));
    }
    // A reference is kept so that, after the panel closes, the same object can be checked for
    // being hidden.
    auto& master = panel().getMasterStrip();
    EXPECT_TRUE (master.isVisible());
    // The master strip mirrors the `setMasterAutomation` call above.
    EXPECT_TRUE (master.isReadOn() && master.isPowerOn() && ! master.isWriteOn());

    // Closed by the same switch: everything goes.
    switchPanel();
    // The second click on the same toggle hides the panel.
    EXPECT_FALSE (panel().isVisible());
    EXPECT_TRUE (visibleStrips().empty());
    EXPECT_FALSE (master.isVisible());
}

// This test shows that the timer copies played values into the face only while the panel is open.
TEST_F (EditorAutomationStandalone, TheTimerShowsPlayedCurvesOnlyWhileThePanelIsOpen)
{
    // Custom mode with curve windows shown, so the positive curve pane exists and is laid out.
    // `applyKnobModeFromProcessor` pushes the mode into the editor.
    processor().setCustomKnobMode (true);
    processor().setShowCustomCurveWindows (true);
    editor->applyKnobModeFromProcessor();
    loadLanes ({ { Lane::PosCurveAmount, 0.5f } });
    processor().setMasterAutomation (true, true, false);
    runBlocks (6);
    // Confirms that playback wrote the field before the editor is checked.
    ASSERT_EQ (processor().getFields().customPosCurveAmount.load(), 0.5f);

    auto& pane = A::posCurvePane (*editor);
    // The timer callback is called directly, so no message loop or real timer is needed.
    editor->timerCallback();
    EXPECT_EQ (pane.getAmount(), 0.0f) << "a closed panel leaves the pane alone";

    switchPanel();
    editor->timerCallback();
    // After the panel opens, one timer tick copies the played 0.5 into both the pane and the
    // knob's mapping.
    EXPECT_EQ (pane.getAmount(), 0.5f);
    EXPECT_DOUBLE_EQ (A::freqKnob (*editor).getMapping().posCurve, 0.5);
}

// This test switches the master strip's power off while lanes play and checks which values stay
// committed.
TEST_F (EditorAutomationStandalone, MasterPowerOffCommitsThePlayedValuesWithinTheEditorsLimits)
{
    processor().setCustomKnobMode (true);
    editor->applyKnobModeFromProcessor();
    loadLanes ({ { Lane::FreqKnob, 250.0f }, { Lane::CustomMinHz, 10.0f } });
    switchPanel();

    auto& master = panel().getMasterStrip();
    // Power, then read, are clicked on the master strip. No `setMasterAutomation` call precedes
    // them, so these clicks alone turn playback on.
    click (master.powerButton);
    click (master.readButton);
    // Lighting read on the master also lights it on the lane strips.
    EXPECT_TRUE (panel().getStrip (Lane::CustomMinHz).isReadOn());
    runBlocks (6);
    const auto& fields = processor().getFields();
    // Playback has put the lane's 10 into the field.
    ASSERT_EQ (fields.customMinHz.load(), 10.0f);

    // Switching power off changes the minimum to -1 rather than keeping the played 10, while the
    // shift keeps the played 250.
    click (master.powerButton);
    EXPECT_EQ (fields.customMinHz.load(), -1.0f);
    EXPECT_EQ (processor().getFreqShiftValue(), 250.0f);
    EXPECT_FALSE (master.isPowerOn());
    // Power off on the master also switches off each lane strip's power.
    EXPECT_FALSE (panel().getStrip (Lane::CustomMinHz).isPowerOn());

    // Further blocks with power off leave the committed -1 untouched, so playback has stopped
    // writing.
    runBlocks (4);
    EXPECT_EQ (fields.customMinHz.load(), -1.0f);
}

TEST_F (EditorAutomation, ClearAllHidesTheFileName)
{
    // A fresh, not yet existing folder under the temp directory, so an earlier run's leftovers
    // cannot make the export or label checks pass.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tonvek-editor-panel", "");
    ASSERT_TRUE (folder.createDirectory());
    switchPanel();

    // Exporting to "take.more" names the file label "take": the label shows the name without its
    // extension.
    ASSERT_TRUE (panel().exportTo (folder.getChildFile ("take.more")).succeeded());
    auto& label = panel().getFileLabel();
    EXPECT_TRUE (label.isVisible());
    EXPECT_FALSE (label.getBounds().isEmpty());
    EXPECT_EQ (label.getText(), "take");

    // The master strip's clear button both hides the label and forgets the path.
    click (panel().getMasterStrip().clearButton);
    EXPECT_FALSE (label.isVisible());
    EXPECT_TRUE (panel().getCurrentFilePath().isEmpty());

    // Opened again later, the name stays away.
    switchPanel();
    switchPanel();
    EXPECT_FALSE (label.isVisible());
    folder.deleteRecursively();
}

// In the hosted fixture the loop-length box gets no visibility and empty bounds, while the master
// strip still shows.
TEST_F (EditorAutomation, TheLoopBoxIsHiddenWhenHosted)
{
    switchPanel();
    EXPECT_TRUE (panel().getMasterStrip().isVisible());
    EXPECT_FALSE (panel().getLoopLengthBox().isVisible());
    EXPECT_TRUE (panel().getLoopLengthBox().getBounds().isEmpty());
}

// The standalone fixture lays the loop box out to the left of the master strip, with the same
// vertical centre.
TEST_F (EditorAutomationStandalone, TheLoopBoxSitsLeftOfTheMasterStrip)
{
    switchPanel();
    auto& box = panel().getLoopLengthBox();
    const auto master = panel().getMasterStrip().getBounds();
    ASSERT_TRUE (box.isVisible());
    EXPECT_LE (box.getRight(), master.getX());
    EXPECT_EQ (box.getBounds().getCentreY(), master.getCentreY());
    // Beside the tempo label's build, the panel keeps to the bottom band.
    EXPECT_GT (box.getY(), A::freqKnob (*editor).getBottom());
}

// This test runs each size and mode through one open panel and checks the layout after each
// change.
TEST_F (EditorAutomation, StripsSitBesideTheirControlsAtEverySizeAndInBothKnobModes)
{
    struct Case
    {
        int width, height;
        bool custom;
    };
    // The start size and 800 × 600 in both modes, plus one wide custom case. Every size lies
    // inside the editor's constrainer limits.
    const Case cases[] = { { 520, 372, false }, { 520, 372, true }, { 800, 600, false }, { 800, 600, true }, { 1100, 700, true } };

    // The splitter and the curve windows are shown, so the split fields and curve panes that
    // strips attach to are laid out.
    processor().setShowMainFreqSplitter (true);
    processor().setShowCustomCurveWindows (true);
    switchPanel();

    for (const auto& c : cases)
    {
        // Each iteration's failures are tagged like "800x600 custom".
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height) + (c.custom ? " custom" : " original"));
        // The mode is applied before `setSize`, so the resize lays out the face for the new mode.
        processor().setCustomKnobMode (c.custom);
        editor->applyKnobModeFromProcessor();
        editor->setSize (c.width, c.height);

        // Custom mode shows seven strips, with range, curve and common lanes. Original shows five,
        // with the split lanes in place of the custom ones.
        const auto expected = c.custom ? std::set<Lane> { Lane::HzGlass, Lane::FreqKnob, Lane::TargetMidi, Lane::NegCurveAmount, Lane::CustomMinHz,
                                                          Lane::CustomMaxHz, Lane::PosCurveAmount }
                                       : std::set<Lane> { Lane::HzGlass, Lane::FreqKnob, Lane::TargetMidi, Lane::OriginalFineNegHz, Lane::OriginalFinePosHz };
        EXPECT_EQ (visibleStrips(), expected);

        // Reads the strip's bounds anew on each call, so every check sees the layout after the
        // latest resize.
        const auto strip = [this] (Lane lane) { return panel().getStrip (lane).getBounds(); };
        const auto& e = *editor;

        EXPECT_TRUE (boundsOf (A::hzGlass (*editor)).contains (strip (Lane::HzGlass)));

        const auto knob = boundsOf (A::freqKnob (*editor));
        // The FreqKnob strip ends at or above the knob's top, at most 6 px above it, and is
        // centred on the knob to within 1 px.
        EXPECT_LE (strip (Lane::FreqKnob).getBottom(), knob.getY());
        EXPECT_LE (knob.getY() - strip (Lane::FreqKnob).getBottom(), 6);
        EXPECT_NEAR (strip (Lane::FreqKnob).getCentreX(), knob.getCentreX(), 1);

        // The TargetMidi strip is measured against the union of Key - and Key +, as one block.
        const auto keys = boundsOf (A::keyDownButton (*editor)).getUnion (boundsOf (A::keyUpButton (*editor)));
        EXPECT_GE (strip (Lane::TargetMidi).getY(), keys.getBottom());
        EXPECT_LE (strip (Lane::TargetMidi).getY() - keys.getBottom(), 6);
        EXPECT_NEAR (strip (Lane::TargetMidi).getCentreX(), keys.getCentreX(), 1);

        // The range and split strips hang under their fields, as wide as them.
        const auto fieldStrips = c.custom ? std::vector<std::pair<Lane, juce::Component*>> { { Lane::CustomMinHz, &A::customMinField (*editor) },
                                                                                             { Lane::CustomMaxHz, &A::customMaxField (*editor) } }
                                          : std::vector<std::pair<Lane, juce::Component*>> { { Lane::OriginalFineNegHz, &A::splitNegField (*editor) },
                                                                                             { Lane::OriginalFinePosHz, &A::splitPosField (*editor) } };
        // Field strips share their field's left edge and width, and start 0 to 4 px under it.
        for (const auto& [lane, field] : fieldStrips)
        {
            EXPECT_EQ (strip (lane).getX(), field->getX());
            EXPECT_EQ (strip (lane).getWidth(), field->getWidth());
            EXPECT_GE (strip (lane).getY(), field->getBottom());
            EXPECT_LE (strip (lane).getY() - field->getBottom(), 4);
        }
        // Curve panes exist only in Custom mode, so their strips are checked only there.
        if (c.custom)
            for (const auto& [lane, pane] : { std::pair<Lane, juce::Component*> { Lane::NegCurveAmount, &A::negCurvePane (*editor) },
                                              std::pair<Lane, juce::Component*> { Lane::PosCurveAmount, &A::posCurvePane (*editor) } })
            {
                EXPECT_NEAR (strip (lane).getCentreX(), pane->getBounds().getCentreX(), 1);
                EXPECT_GE (strip (lane).getY(), pane->getBottom());
            }

        // The master strip and the file buttons share the band under the face.
        const auto master = panel().getMasterStrip().getBounds();
        // The master strip fits entirely inside the editor at every size and lies below the knob.
        EXPECT_TRUE (e.getLocalBounds().contains (master));
        EXPECT_GT (master.getY(), knob.getBottom());
        EXPECT_EQ (panel().getImportButton().getBounds().getCentreY(), master.getCentreY());
        // The export button ends in the left half of the editor.
        EXPECT_LT (panel().getExportButton().getRight(), e.getWidth() / 2);

        // No two strips overlap.
        std::vector<juce::Rectangle<int>> shown { master };
        for (const auto lane : expected)
            shown.push_back (strip (lane));
        // Every pair is checked once (j > i), and both rectangles are printed when a pair
        // overlaps.
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE (shown[i].intersects (shown[j])) << shown[i].toString() << " / " << shown[j].toString();
    }
}

// This test paints the editor with the panel closed and open and compares one pixel where the
// master Power key sits.
TEST_F (EditorAutomation, PaintsTheFaceWithThePanelOpen)
{
    processor().setCustomKnobMode (true);
    processor().setShowCustomCurveWindows (true);
    editor->applyKnobModeFromProcessor();
    // Master automation is on, so the master Power key is lit when the panel opens.
    processor().setMasterAutomation (true, true, false);

    // Reference image at the default scale, taken before the panel opens.
    const auto closed = UiTest::paint (*editor);
    switchPanel();
    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto image = UiTest::paint (*editor, scale);
        // Saved as "panel-open-1x" and "panel-open-2x".
        UiTest::saveImage (image, "panel-open-" + juce::String (scale, 0) + "x");
        // The master strip's lit Power key shows in the band that was empty.
        const auto power = panel().getMasterStrip().powerButton.getBounds() + panel().getMasterStrip().getPosition();
        const auto at = power.getCentre().toFloat();
        // The open image is sampled with its scale and the closed one at the default, so both read
        // the same logical point.
        EXPECT_NE (UiTest::pixelAt (image, at.x, at.y, scale), UiTest::pixelAt (closed, at.x, at.y)) << scale;
    }

    // The smallest allowed size is only painted and saved for viewing; no assertion covers it.
    editor->setSize (400, 280);
    UiTest::saveImage (UiTest::paint (*editor), "panel-open-smallest");
}

// The loop box is narrow (76 px at the start size); its choice must still be
// readable in full beside the arrow, squeezed at most as far as JUCE squeezes
// a label's text before it gives up and shortens it with an ellipsis.
TEST_F (EditorAutomationStandalone, TheLoopBoxShowsItsChoiceInFull)
{
    // The text width is checked at the start size and at the minimum size.
    switchPanel();
    for (const auto& size : { juce::Point<int> { 520, 372 }, { 400, 280 } })
    {
        SCOPED_TRACE (size.toString());
        editor->setSize (size.x, size.y);
        auto& box = panel().getLoopLengthBox();
        // The combo box's first child is taken as its text label, and the test stops if it is not
        // a `juce::Label`.
        auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
        ASSERT_NE (label, nullptr);

        // The space the text can use is the label's bounds minus its border.
        const auto textArea = label->getBorderSize().subtractedFrom (label->getLocalBounds());
        // The narrowest width JUCE will squeeze the string to before it shortens the text with an
        // ellipsis.
        const auto needed = label->getFont().getStringWidthFloat (box.getText()) * juce::Font::getDefaultMinimumHorizontalScaleFactor();
        // The loop box shows "4 bars" when the panel first opens.
        EXPECT_EQ (box.getText(), "4 bars");
        EXPECT_GE (static_cast<float> (textArea.getWidth()), needed);
    }
}
