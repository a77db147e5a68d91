// The settings as the editor hosts them: the brand title opens the card,
// Escape closes it, and each switch on the card writes its processor field
// and brings the face in step at once.

#include "EditorTestAccess.h"
#include "controls/PitchModeLabel.h"
#include "editor/PluginEditor.h"
#include "editor/SettingsHostingGeometry.h"
#include "processing/PluginProcessor.h"
#include "support/ProcessorHarness.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
using A = EditorTestAccess;
using Toggle = SettingsPanel::Toggle;

/** The child drawn last among the face's own: the window's corner resizer
    and the tips' tooltip window are kept always on top by the framework. */
juce::Component* topmostShown (juce::Component& parent)
{
    for (int i = parent.getNumChildComponents(); --i >= 0;)
        if (auto* child = parent.getChildComponent (i); child->isVisible() && ! child->isAlwaysOnTop())
            return child;
    return nullptr;
}

class EditorSettings : public ::testing::Test
{
protected:
    TonvekAudioProcessor& processor() { return *harness.processor; }
    const tonvek::ProcessorFields& fields() { return processor().getFields(); }
    tonvek::SettingsHosting& settings() { return A::settings (*editor); }
    juce::Point<int> editorSize() const { return { editor->getWidth(), editor->getHeight() }; }

    void click (juce::Component& c) { UiTest::Mouse (c).click (c.getLocalBounds().getCentre().toFloat()); }

    /** Opens the settings as a user does: a click on the brand title. The
        editor is made wide enough for the card to open inside it, since the
        small window of a narrow editor needs a display. */
    SettingsPanel& openInside()
    {
        if (editor->getWidth() < 640)
            editor->setSize (700, 400);
        click (A::brandTitle (*editor));
        EXPECT_TRUE (settings().isOpen());
        EXPECT_FALSE (settings().isCompact());
        return settings().getOverlay()->getPanel();
    }

    ProcessorHarness harness;
    std::unique_ptr<TonvekAudioProcessorEditor> editor = std::make_unique<TonvekAudioProcessorEditor> (processor());
};
} // namespace

//==============================================================================
TEST_F (EditorSettings, ANarrowEditorWouldOpenTheSmallWindowAndAWideOneGrowsItself)
{
    // Nothing stored and the start size: the card would get a window of its own.
    EXPECT_EQ (editorSize(), juce::Point<int> (520, 372));
    EXPECT_TRUE (tonvek::opensSettingsCompact (fields().lastSettingsOpenW.load(), editor->getWidth()));

    editor->setSize (700, 400);
    const auto knobBefore = A::freqKnob (*editor).getBounds();
    click (A::brandTitle (*editor));

    ASSERT_TRUE (settings().isOpen());
    EXPECT_FALSE (settings().isCompact());
    EXPECT_TRUE (settings().isGrown());
    auto* overlay = settings().getOverlay();
    EXPECT_EQ (overlay->getParentComponent(), editor.get());
    EXPECT_EQ (overlay->getBounds(), editor->getLocalBounds());
    EXPECT_EQ (topmostShown (*editor), overlay) << "the card lies over the face";
    EXPECT_EQ (overlay->topInset, A::brandTitle (*editor).getBottom() + 6);
    EXPECT_GT (editor->getHeight(), 400);
    EXPECT_FALSE (overlay->getPanel().getGeometry().title.isEmpty());

    // The face keeps its size while the window is grown.
    EXPECT_EQ (settings().getSizeBeforeGrowing(), juce::Point<int> (700, 400));
    EXPECT_EQ (A::freqKnob (*editor).getWidth(), knobBefore.getWidth());

    // A refresh of the face leaves the card in front.
    editor->refreshDetectedKeyBox();
    editor->timerCallback();
    EXPECT_EQ (topmostShown (*editor), overlay);

    EXPECT_TRUE (UiTest::pressKey (*editor, juce::KeyPress::escapeKey));
    EXPECT_FALSE (settings().isOpen());
    EXPECT_EQ (editorSize(), juce::Point<int> (700, 400));
    EXPECT_EQ (A::freqKnob (*editor).getBounds(), knobBefore);
    EXPECT_EQ (fields().lastSettingsOpenW.load(), 700);

    // Opened wide once, the start size opens wide too.
    editor->setSize (520, 372);
    EXPECT_FALSE (tonvek::opensSettingsCompact (fields().lastSettingsOpenW.load(), editor->getWidth()));
    click (A::brandTitle (*editor));
    ASSERT_TRUE (settings().isOpen());
    EXPECT_TRUE (settings().isGrown());
    EXPECT_EQ (settings().getSizeBeforeGrowing(), juce::Point<int> (520, 372));
    EXPECT_TRUE (UiTest::pressKey (*settings().getOverlay(), juce::KeyPress::escapeKey));
    EXPECT_FALSE (settings().isOpen());
    EXPECT_EQ (editorSize(), juce::Point<int> (520, 372));
    EXPECT_FALSE (UiTest::pressKey (*editor, juce::KeyPress::escapeKey)) << "with the settings closed Escape is not the editor's";
}

TEST_F (EditorSettings, TheAutomationPanelStepsAsideWhileTheCardIsOpen)
{
    click (A::automationToggle (*editor));
    auto& master = A::automationPanel (*editor).getMasterStrip();
    ASSERT_TRUE (master.isVisible());

    openInside();
    EXPECT_FALSE (master.isVisible());
    EXPECT_TRUE (master.getBounds().isEmpty());

    settings().dismissSettingsOverlay();
    EXPECT_TRUE (master.isVisible());
    EXPECT_FALSE (master.getBounds().isEmpty());
}

TEST_F (EditorSettings, EachSwitchWritesItsFieldAndUpdatesTheFace)
{
    struct Case
    {
        const char* name;
        Toggle toggle;
        std::function<void (TonvekAudioProcessor&)> before;
        std::function<bool (const tonvek::ProcessorFields&)> written;
        std::function<bool (TonvekAudioProcessorEditor&)> faceShows;
    };
    const Case cases[] = {
        { "detect cents off hides the system key cents", Toggle::detectCents, [] (TonvekAudioProcessor& p) { p.setDetectedCentsValue (12.0f); },
          [] (const tonvek::ProcessorFields& f) { return ! f.showDetectCents.load(); },
          [] (TonvekAudioProcessorEditor& e) { return ! A::systemKeyCents (e).isVisible(); } },
        { "main freq splitter on shows the split fields", Toggle::mainFreqSplitter, [] (TonvekAudioProcessor& p) { p.setShowMainFreqSplitter (false); },
          [] (const tonvek::ProcessorFields& f) { return f.showMainFreqSplitter.load(); },
          [] (TonvekAudioProcessorEditor& e) { return A::splitNegField (e).isVisible() && A::splitPosField (e).isVisible(); } },
        { "curve windows off hides the curve panes", Toggle::customCurveWindows,
          [] (TonvekAudioProcessor& p) {
              p.setCustomKnobMode (true);
              p.setShowCustomCurveWindows (true);
          },
          [] (const tonvek::ProcessorFields& f) { return ! f.showCustomCurveWindows.load(); },
          [] (TonvekAudioProcessorEditor& e) { return ! A::negCurvePane (e).isVisible() && ! A::posCurvePane (e).isVisible(); } },
        { "Set to Key cents off hides its readout", Toggle::setToKeyCents, [] (TonvekAudioProcessor& p) { p.setSetToKeyCentsEnabled (true); },
          [] (const tonvek::ProcessorFields& f) { return ! f.setToKeyCentsEnabled.load(); },
          [] (TonvekAudioProcessorEditor& e) { return ! A::setToKeyCents (e).isVisible(); } },
        { "Pitchshifters on renames the knob", Toggle::pitchshifters, [] (TonvekAudioProcessor& p) { p.setPitchRatioMode (false); },
          [] (const tonvek::ProcessorFields& f) { return f.pitchRatioMode.load(); },
          [] (TonvekAudioProcessorEditor& e) { return A::freqKnob (e).getTooltip().startsWith ("Frequency knob (Original + Pitchshifters)\n"); } },
        { "tooltips on switches the tips on", Toggle::tooltips, [] (TonvekAudioProcessor& p) { p.setTooltipsEnabled (false); },
          [] (const tonvek::ProcessorFields& f) { return f.tooltipsEnabled.load(); },
          [] (TonvekAudioProcessorEditor& e) { return A::tips (e).isEnabled(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorHarness h;
        auto& p = *h.processor;
        c.before (p);
        TonvekAudioProcessorEditor e (p);
        e.setSize (700, 400);
        ASSERT_FALSE (c.faceShows (e)) << "already so before the click";

        UiTest::Mouse (A::brandTitle (e)).click ({ 5.0f, 5.0f });
        ASSERT_TRUE (A::settings (e).isOpen());
        auto& toggle = A::settings (e).getOverlay()->getPanel().getToggle (c.toggle);
        UiTest::Mouse (toggle).click (toggle.getLocalBounds().getCentre().toFloat());

        EXPECT_TRUE (c.written (p.getFields()));
        EXPECT_TRUE (c.faceShows (e));
        EXPECT_TRUE (A::settings (e).isOpen()) << "a switch leaves the card open";

        // Still so after closing and the next refresh.
        A::settings (e).dismissSettingsOverlay();
        e.timerCallback();
        EXPECT_TRUE (c.faceShows (e));
    }
}

TEST_F (EditorSettings, TheEditorCanGoWhileTheCardIsOpen)
{
    openInside();
    click (A::automationToggle (*editor));
    editor.reset();
    // The processor keeps its settings; no size was stored for a card that was not closed.
    EXPECT_EQ (fields().lastSettingsOpenW.load(), 0);
}

TEST_F (EditorSettings, PaintsTheFaceWithTheSettingsOpen)
{
    const auto closed = UiTest::paint (*editor);
    editor->setSize (700, 400);
    openInside();
    for (const auto scale : { 1.0f, 1.5f })
    {
        const auto image = UiTest::paint (*editor, scale);
        UiTest::saveImage (image, "settings-open-" + juce::String (scale, 1) + "x");
        EXPECT_EQ (image.getWidth(), juce::roundToInt (static_cast<float> (editor->getWidth()) * scale));
    }

    // The card covers the knob: what shows there is the card, not the face.
    const auto knob = A::freqKnob (*editor).getBounds().getCentre().toFloat();
    const auto open = UiTest::paint (*editor);
    EXPECT_NE (UiTest::pixelAt (open, knob.x, knob.y), UiTest::pixelAt (closed, knob.x, knob.y));

    // Stored wide, the start size opens wide as well.
    settings().dismissSettingsOverlay();
    processor().setLastSettingsOpenSize (900, 700);
    editor->setSize (520, 372);
    click (A::brandTitle (*editor));
    ASSERT_TRUE (settings().isGrown());
    UiTest::saveImage (UiTest::paint (*editor), "settings-open-stored-wide");
}

// The Pitchshifters row tells the latency the pitch engine really adds at
// the current rate, not a fixed figure, and no figure before it is known.
TEST_F (EditorSettings, ThePitchshiftersRowShowsTheEnginesLatency)
{
    const auto latencyMs = processor().getPitchModeLatencyMs();
    ASSERT_GT (latencyMs, 0);
    ASSERT_NE (latencyMs, 120) << "the case could not tell the engine's figure from the default";

    auto& panel = openInside();
    const auto expected = makePitchModeLatencyNote (latencyMs);
    juce::Label* note = nullptr;
    for (auto* child : panel.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == expected)
            note = label;
    ASSERT_NE (note, nullptr) << "no label reads " << expected;
    EXPECT_TRUE (note->getTooltip().startsWith (makePitchModeLabelText (latencyMs)));
    EXPECT_TRUE (panel.getToggle (Toggle::pitchshifters).getTooltip().contains ("~" + juce::String (latencyMs) + " ms"));
}

TEST (PitchModeLabel, NamesNoLatencyBeforeTheEngineKnowsIt)
{
    EXPECT_EQ (makePitchModeLatencyNote (0), "");
    EXPECT_EQ (makePitchModeLabelText (0), "Pitchshifters mode");
    EXPECT_FALSE (makePitchModeTip (0).containsAnyOf ("0123456789"));
    EXPECT_EQ (makePitchModeLabelText (279), "Pitchshifters mode (279ms latency)");
}
