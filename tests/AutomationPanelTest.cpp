// The automation panel through a real processor, with a plain component
// standing in for the editor: the parent the panel adds its children to and
// lays out with the editor's layout. Dialogs are bypassed: the tests call
// the functions the dialogs' callbacks call, with the file a user would
// have chosen, and read what the message boxes would have said.

#include "editor/AutomationPanel.h"
#include "style/FuturisticLookAndFeel.h"
#include "support/AutomationTestSupport.h"
#include "support/ProcessorHarness.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace
{
using Engine = TonvekMotionRecEngine;
using Lane = TonvekAutomationLane;
using tonvek::AutomationPanel;

constexpr int blockSize = 512;

struct Message
{
    juce::String title, text;
    bool operator== (const Message& other) const { return title == other.title && text == other.text; }
};

/** Stands in for the editor: the parent of the panel's children, painting
    the outlines of the controls the strips sit beside so that a person can
    judge the placement in the saved images. */
class StandInEditor : public juce::Component
{
public:
    StandInEditor() { setLookAndFeel (&look); }
    ~StandInEditor() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff101418));
        g.setColour (juce::Colour (0xff506068));
        for (const auto& r : { layout.hzGlass, layout.freqKnob, layout.customMinField, layout.customMaxField, layout.splitNegField,
                               layout.splitPosField, layout.negCurvePane, layout.posCurvePane, layout.keyDownButton, layout.keyUpButton,
                               layout.systemKeyBox, layout.setToKeyBox, layout.detectKeyButton, layout.bottomBand })
            if (! r.isEmpty())
                g.drawRect (r);
    }

    tonvek::EditorLayout layout;
    FuturisticLookAndFeel look; ///< the editor's own look, inherited by the panel's parts
};

class PanelFixture
{
public:
    explicit PanelFixture (bool standalone = true)
        : harness (2, 44100.0, blockSize, standalone)
    {
        processor().setStandaloneTempo (120.0, true);
        editor.setSize (520, 372);
        panel = std::make_unique<AutomationPanel> (processor(), editor);
        panel->requestLayout = [this] { relayout(); };
        panel->showMessage = [this] (const juce::String& title, const juce::String& text) { messages.push_back ({ title, text }); };
        relayout();
    }

    TonvekAudioProcessor& processor() { return *harness.processor; }
    Engine& engine() { return processor().getMotionRec(); }

    /** What the editor's resized() does for the panel. */
    void relayout()
    {
        tonvek::EditorLayoutInput in;
        in.width = editor.getWidth();
        in.height = editor.getHeight();
        in.customKnobMode = processor().getFields().customKnobMode.load();
        in.standalone = processor().isStandalone();
        in.automationPanelVisible = panel->isVisible();
        editor.layout = tonvek::layoutEditor (in);
        panel->layout (editor.layout);
    }

    void runBlocks (int count) { harness.run ({ std::vector<float> (static_cast<size_t> (blockSize * count), 0.0f) }); }

    void click (juce::Button& button) { UiTest::Mouse (button).click (button.getLocalBounds().getCentre().toFloat()); }

    /** Clicks the panel switch, as a user opens or closes the panel. */
    void switchPanel() { UiTest::Mouse (panel->getToggle()).click ({ 5.0f, 5.0f }); }

    void openPanel()
    {
        switchPanel();
        ASSERT_TRUE (panel->isVisible());
    }

    /** Every step of every lane at its default, but the given lanes at a constant. */
    void loadLanes (std::initializer_list<std::pair<Lane, float>> values)
    {
        ASSERT_TRUE (AutomationTest::loadConstantLanes (engine(), values));
    }

    std::set<Lane> visibleStrips() { return AutomationTest::visibleStrips (*panel); }

    ProcessorHarness harness;
    StandInEditor editor;
    std::unique_ptr<AutomationPanel> panel;
    std::vector<Message> messages;
};

juce::File freshFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tonvek-panel", "");
    EXPECT_TRUE (folder.createDirectory());
    return folder;
}

/** Removes the folder when the test ends, whatever happened. */
struct FolderGuard
{
    juce::File folder = freshFolder();
    ~FolderGuard() { folder.deleteRecursively(); }
};
} // namespace

//==============================================================================

TEST (AutomationPanel, StartsHiddenWithOnlyTheSwitchShown)
{
    PanelFixture f;
    EXPECT_FALSE (f.panel->isVisible());
    EXPECT_TRUE (f.visibleStrips().empty());
    for (juce::Component* part : { static_cast<juce::Component*> (&f.panel->getMasterStrip()), static_cast<juce::Component*> (&f.panel->getImportButton()),
                                   static_cast<juce::Component*> (&f.panel->getExportButton()), static_cast<juce::Component*> (&f.panel->getFileLabel()),
                                   static_cast<juce::Component*> (&f.panel->getLoopLengthBox()) })
    {
        EXPECT_FALSE (part->isVisible());
        EXPECT_TRUE (part->getBounds().isEmpty());
        EXPECT_EQ (part->getParentComponent(), &f.editor);
    }
    EXPECT_TRUE (f.panel->getToggle().isVisible());
    EXPECT_EQ (f.panel->getToggle().getBounds(), juce::Rectangle<int> (210, 111, 22, 22));
}

TEST (AutomationPanel, OpeningWhileMotionRecPlaysShowsTheLitReadButtons)
{
    PanelFixture f;
    f.loadLanes ({ { Lane::FreqKnob, 300.0f }, { Lane::TargetMidi, 64.0f } });
    f.processor().setMasterAutomation (true, true, false);
    f.engine().setLaneFlags (Lane::HzGlass, true, false, false);
    f.runBlocks (8);
    ASSERT_EQ (f.processor().getFreqShiftValue(), 300.0f);

    f.openPanel();

    // Original mode with the split fields off: only these strips are beside controls.
    EXPECT_EQ (f.visibleStrips(), (std::set<Lane> { Lane::HzGlass, Lane::FreqKnob, Lane::TargetMidi }));
    for (int i = 0; i < Engine::numLanes; ++i)
    {
        const auto lane = Engine::laneAt (i);
        auto& strip = f.panel->getStrip (lane);
        EXPECT_EQ (strip.isReadOn(), lane != Lane::HzGlass) << i;
        EXPECT_TRUE (strip.isPowerOn()) << i;
        EXPECT_FALSE (strip.isWriteOn()) << i;
    }
    auto& master = f.panel->getMasterStrip();
    EXPECT_TRUE (master.isVisible());
    EXPECT_TRUE (master.isReadOn() && master.isPowerOn() && ! master.isWriteOn());

    // Closed and opened again, the strips show the engine as it is then.
    f.switchPanel();
    EXPECT_FALSE (f.panel->isVisible());
    EXPECT_TRUE (f.visibleStrips().empty());
    f.engine().setLaneFlags (Lane::FreqKnob, true, false, true);
    f.openPanel();
    EXPECT_FALSE (f.panel->getStrip (Lane::FreqKnob).isReadOn());
    EXPECT_TRUE (f.panel->getStrip (Lane::FreqKnob).isWriteOn());
}

TEST (AutomationPanel, ALaneStripArmsOnlyItsOwnLane)
{
    PanelFixture f;
    f.openPanel();
    auto& strip = f.panel->getStrip (Lane::TargetMidi);
    f.click (strip.powerButton);
    f.click (strip.writeButton);

    auto& e = f.engine();
    for (int i = 0; i < Engine::numLanes; ++i)
    {
        const auto target = Engine::laneAt (i) == Lane::TargetMidi;
        const auto at = static_cast<size_t> (i);
        EXPECT_EQ (e.lanePower[at].load(), target) << i;
        EXPECT_EQ (e.laneWrite[at].load(), target) << i;
        EXPECT_FALSE (e.laneRead[at].load()) << i;
    }

    // Write off ends the lane's latch, as the engine's own flag setter does.
    e.recordLatched[Engine::index (Lane::TargetMidi)].store (true);
    f.click (strip.writeButton);
    EXPECT_FALSE (e.recordLatched[Engine::index (Lane::TargetMidi)].load());
}

TEST (AutomationPanel, MasterPowerOffKeepsThePlayedValuesWithinTheEditorsLimits)
{
    PanelFixture f;
    f.processor().setCustomKnobMode (true);
    f.loadLanes ({ { Lane::FreqKnob, 250.0f }, { Lane::CustomMinHz, 10.0f }, { Lane::PosCurveAmount, 0.5f } });
    f.openPanel();

    auto& master = f.panel->getMasterStrip();
    f.click (master.powerButton);
    f.click (master.readButton);
    EXPECT_TRUE (f.panel->getStrip (Lane::CustomMinHz).isReadOn()) << "the master sets every lane";

    f.runBlocks (6);
    const auto& fields = f.processor().getFields();
    ASSERT_EQ (fields.customMinHz.load(), 10.0f); // as played: playback's limits are wider

    f.click (master.powerButton);
    EXPECT_EQ (fields.customMinHz.load(), -1.0f);
    EXPECT_EQ (fields.customPosCurveAmount.load(), 0.5f);
    EXPECT_EQ (f.processor().getFreqShiftValue(), 250.0f);

    // The strips show what the master left on each lane: off, Read kept.
    EXPECT_FALSE (master.isPowerOn());
    for (int i = 0; i < Engine::numLanes; ++i)
    {
        EXPECT_FALSE (f.panel->getStrip (Engine::laneAt (i)).isPowerOn()) << i;
        EXPECT_TRUE (f.panel->getStrip (Engine::laneAt (i)).isReadOn()) << i;
    }

    // Nothing plays any more: the committed values stay.
    f.runBlocks (4);
    EXPECT_EQ (fields.customMinHz.load(), -1.0f);
}

TEST (AutomationPanel, ClearLightsAndResetsTheLaneWhileItsOtherButtonsKeepTheirState)
{
    PanelFixture f;
    f.loadLanes ({ { Lane::FreqKnob, 123.0f }, { Lane::HzGlass, 77.0f } });
    f.openPanel();

    auto& strip = f.panel->getStrip (Lane::FreqKnob);
    f.click (strip.powerButton);
    f.click (strip.readButton);
    f.click (strip.writeButton);

    const auto start = juce::Time::getMillisecondCounter();
    f.click (strip.clearButton);
    EXPECT_TRUE (strip.isClearLit());
    for (const auto step : { 0, 200, Engine::maxStepCount - 1 })
    {
        EXPECT_EQ (f.engine().getTimelineValue (Lane::FreqKnob, step), 0.0f) << step;
        EXPECT_EQ (f.engine().getTimelineValue (Lane::HzGlass, step), 77.0f) << step;
    }
    EXPECT_TRUE (strip.isPowerOn() && strip.isReadOn() && strip.isWriteOn());
    const auto at = Engine::index (Lane::FreqKnob);
    EXPECT_TRUE (f.engine().lanePower[at].load() && f.engine().laneRead[at].load() && f.engine().laneWrite[at].load());

    // The light goes out on the message loop, 90 ms after the click.
    while (strip.isClearLit() && juce::Time::getMillisecondCounter() - start < 2000)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_FALSE (strip.isClearLit());
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, 90u) << "went dark early";
    EXPECT_TRUE (strip.isPowerOn() && strip.isReadOn() && strip.isWriteOn());
}

TEST (AutomationPanel, ClearAllWipesEveryLaneAndHidesTheFileName)
{
    FolderGuard folder;
    PanelFixture f;
    f.loadLanes ({ { Lane::FreqKnob, 123.0f }, { Lane::OriginalFinePosHz, 40.0f } });
    f.openPanel();

    ASSERT_TRUE (f.panel->exportTo (folder.folder.getChildFile ("take.more")).succeeded());
    auto& label = f.panel->getFileLabel();
    EXPECT_TRUE (label.isVisible());
    EXPECT_EQ (label.getText(), "take");

    f.click (f.panel->getMasterStrip().clearButton);
    EXPECT_FALSE (label.isVisible());
    EXPECT_TRUE (f.panel->getCurrentFilePath().isEmpty());
    EXPECT_EQ (f.engine().getTimelineValue (Lane::FreqKnob, 5), 0.0f);
    EXPECT_EQ (f.engine().getTimelineValue (Lane::OriginalFinePosHz, 5), 250.0f);

    f.relayout();
    EXPECT_FALSE (label.isVisible());
    EXPECT_TRUE (label.getBounds().isEmpty());
}

TEST (AutomationPanel, CustomLoopTimeIsLimitedAsTyped)
{
    PanelFixture f;
    f.openPanel();
    auto& box = f.panel->getLoopLengthBox();

    std::optional<juce::String> answer;
    double asked = -1.0;
    box.askForCustomMinutes = [&] (double minutes, std::function<void (std::optional<juce::String>)> done) {
        asked = minutes;
        done (answer);
    };

    struct Case
    {
        std::optional<juce::String> typed;
        double minutes;
        juce::String shown;
    };
    const Case cases[] = {
        { juce::String ("0"), 0.01, "0.0m" },
        { juce::String ("900"), 480.0, "480m" },
        { juce::String ("2.5"), 2.5, "2.5m" },
        { juce::String ("12.4"), 12.4, "12m" },
        { std::nullopt, 12.4, "12m" }, // Cancel changes nothing
    };
    for (const auto& c : cases)
    {
        answer = c.typed;
        const auto before = f.engine().customLoopMinutes.load();
        box.setSelectedId (tonvek::LoopLengthBox::customTimeItemId, juce::sendNotificationSync);
        EXPECT_EQ (asked, before);
        EXPECT_DOUBLE_EQ (f.engine().customLoopMinutes.load(), c.minutes) << c.typed.value_or ("(cancel)");
        EXPECT_TRUE (f.engine().loopUsesCustomTime.load());
        EXPECT_EQ (box.getSelectedId(), 0);
        EXPECT_EQ (box.getText(), c.shown);
    }

    // A preset leaves the custom time.
    box.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (f.engine().loopBarsIndex.load(), 3);
    EXPECT_FALSE (f.engine().loopUsesCustomTime.load());
    EXPECT_EQ (box.getText(), "8 bars");
}

TEST (AutomationPanel, LoopBoxListsThePresetsAndCustomTime)
{
    PanelFixture f;
    auto& box = f.panel->getLoopLengthBox();
    ASSERT_EQ (box.getNumItems(), 10);
    EXPECT_EQ (box.getItemText (0), "1 bar");
    EXPECT_EQ (box.getItemText (1), "2 bars");
    EXPECT_EQ (box.getItemText (8), "256 bars");
    EXPECT_EQ (box.getItemId (9), tonvek::LoopLengthBox::customTimeItemId);
    EXPECT_EQ (box.getItemText (9), "Custom time...");
    EXPECT_EQ (box.getSelectedId(), 3); // the engine starts at 4 bars
}

TEST (AutomationPanel, LoopBoxShowsOnlyStandalone)
{
    for (const auto standalone : { false, true })
    {
        PanelFixture f (standalone);
        f.openPanel();
        auto& box = f.panel->getLoopLengthBox();
        EXPECT_EQ (box.isVisible(), standalone);
        EXPECT_EQ (box.getBounds().isEmpty(), ! standalone);
        EXPECT_TRUE (f.panel->getMasterStrip().isVisible());
    }
}

TEST (AutomationPanel, ExportAndImportWithAChosenFile)
{
    FolderGuard folder;
    PanelFixture f;
    f.loadLanes ({ { Lane::FreqKnob, 42.0f } });
    f.engine().setCustomLoopMinutes (2.5);
    f.engine().setLoopUsesCustomTime (true);

    // Exported while the panel is hidden: the name waits for the panel.
    const auto exported = f.panel->exportTo (folder.folder.getChildFile ("take.txt"));
    ASSERT_TRUE (exported.succeeded());
    const auto written = folder.folder.getChildFile ("take.more");
    EXPECT_EQ (exported.file, written);
    EXPECT_TRUE (written.existsAsFile());
    EXPECT_EQ (f.panel->getCurrentFilePath(), written.getFullPathName());
    EXPECT_FALSE (f.panel->getFileLabel().isVisible());
    f.openPanel();
    EXPECT_TRUE (f.panel->getFileLabel().isVisible());
    EXPECT_EQ (f.panel->getFileLabel().getText(), "take");
    EXPECT_TRUE (f.messages.empty());

    // An unwritable file: its folder is a plain file.
    const auto blocker = folder.folder.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    EXPECT_FALSE (f.panel->exportTo (blocker.getChildFile ("x.more")).succeeded());
    EXPECT_EQ (f.messages, (std::vector<Message> { { "MotionRec", "Could not export .more file." } }));
    EXPECT_EQ (f.panel->getFileLabel().getText(), "take") << "a failed export keeps the current file";

    // A file that is not a MotionRec: an error, and the engine keeps its timelines.
    f.messages.clear();
    f.loadLanes ({ { Lane::FreqKnob, 7.0f } });
    const auto bad = folder.folder.getChildFile ("bad.more");
    ASSERT_TRUE (bad.replaceWithText ("TVKMORE? this is not a timeline"));
    EXPECT_FALSE (f.panel->importFrom (bad).succeeded());
    EXPECT_EQ (f.messages, (std::vector<Message> { { "MotionRec", "Could not import that .more file (not a Tonvek MotionRec)." } }));
    EXPECT_EQ (f.engine().getTimelineValue (Lane::FreqKnob, 10), 7.0f);
    EXPECT_EQ (f.panel->getCurrentFilePath(), written.getFullPathName());

    // A cancelled dialog or a vanished file: nothing at all.
    f.messages.clear();
    f.panel->importFrom ({});
    f.panel->importFrom (folder.folder.getChildFile ("gone.more"));
    f.panel->exportTo ({});
    EXPECT_TRUE (f.messages.empty());

    // The good file: timelines, the loop choice in the box, and the name.
    f.engine().setLoopBarsIndex (0);
    f.panel->getLoopLengthBox().syncStandaloneLoopComboFromProcessor();
    ASSERT_TRUE (f.panel->importFrom (written).succeeded());
    EXPECT_EQ (f.engine().getTimelineValue (Lane::FreqKnob, 10), 42.0f);
    EXPECT_EQ (f.panel->getLoopLengthBox().getText(), "2.5m");
    EXPECT_EQ (f.panel->getFileLabel().getText(), "take");
    EXPECT_TRUE (f.messages.empty());
}

TEST (AutomationPanel, RecordExportClearImportAndPlayBackGivesTheMovesAgain)
{
    FolderGuard folder;
    PanelFixture f;
    auto& p = f.processor();
    f.openPanel();

    // A one-bar loop (2 s at 120 BPM, 172 blocks); the moves fill less than
    // one pass so that nothing is overwritten by the wrap.
    f.panel->getLoopLengthBox().setSelectedId (1, juce::sendNotificationSync);
    auto& master = f.panel->getMasterStrip();
    auto& knob = f.panel->getStrip (Lane::FreqKnob);
    f.click (master.powerButton);
    f.click (knob.writeButton);

    constexpr int blocks = 160;
    constexpr int blocksPerMove = 20;
    std::vector<float> recorded;
    for (int b = 0; b < blocks; ++b)
    {
        if (b % blocksPerMove == 0)
            p.setShiftFromKnob (100.0f * static_cast<float> (b / blocksPerMove + 1) - 350.0f);
        recorded.push_back (p.getFreqShiftValue());
        f.runBlocks (1);
    }
    f.click (knob.writeButton);

    std::vector<float> timeline;
    for (int step = 0; step < f.engine().getStepCount(); ++step)
        timeline.push_back (f.engine().getTimelineValue (Lane::FreqKnob, step));
    ASSERT_EQ (timeline.size(), 96u);

    ASSERT_TRUE (f.panel->exportTo (folder.folder.getChildFile ("moves.more")).succeeded());
    f.click (master.clearButton);
    ASSERT_EQ (f.engine().getTimelineValue (Lane::FreqKnob, 50), 0.0f);
    ASSERT_TRUE (f.panel->importFrom (folder.folder.getChildFile ("moves.more")).succeeded());

    for (int step = 0; step < static_cast<int> (timeline.size()); ++step)
        ASSERT_EQ (f.engine().getTimelineValue (Lane::FreqKnob, step), timeline[static_cast<size_t> (step)]) << step;

    // Play back: the knob follows the recorded moves block by block. A step
    // (1/24 beat) lasts 1.8 blocks here, and the last block that reaches a
    // step writes it, so a block plays its own value or one of the next two.
    // The import restarted the loop, so the pass starts where recording did.
    f.click (knob.readButton);
    EXPECT_TRUE (knob.isReadOn() && knob.isPowerOn());

    std::vector<float> played;
    for (int b = 0; b < blocks; ++b)
    {
        f.runBlocks (1);
        played.push_back (p.getFreqShiftValue());
    }

    for (size_t b = 0; b < played.size(); ++b)
    {
        const auto ahead = [&] (size_t n) { return recorded[std::min (b + n, recorded.size() - 1)]; };
        EXPECT_TRUE (played[b] == ahead (0) || played[b] == ahead (1) || played[b] == ahead (2))
            << "block " << b << ": " << played[b] << " recorded " << recorded[b];
    }

    const auto moves = [] (const std::vector<float>& values) {
        std::vector<float> distinct;
        for (const auto v : values)
            if (distinct.empty() || distinct.back() != v)
                distinct.push_back (v);
        return distinct;
    };
    EXPECT_EQ (moves (played), moves (recorded));
}

TEST (AutomationPanel, PaintsItsPartsBesideTheControlsAtEverySize)
{
    struct Case
    {
        int w, h;
        bool custom;
        const char* name;
    };
    const Case cases[] = {
        { 520, 372, true, "reference-custom" },
        { 400, 280, true, "smallest-custom" },
        { 1040, 744, false, "double-original" },
        { 1600, 600, true, "wide-custom" },
    };

    FolderGuard folder;
    for (const auto& c : cases)
        for (const auto scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (juce::String (c.name) + " @" + juce::String (scale));
            PanelFixture f;
            f.processor().setCustomKnobMode (c.custom);
            f.processor().setShowCustomCurveWindows (true);
            f.processor().setShowMainFreqSplitter (true);
            f.editor.setSize (c.w, c.h);
            f.openPanel();
            ASSERT_TRUE (f.panel->exportTo (folder.folder.getChildFile ("Evening take.more")).succeeded());

            // Master Power arms every lane; then the knob lane reads.
            auto& knob = f.panel->getStrip (Lane::FreqKnob);
            f.click (f.panel->getMasterStrip().powerButton);
            f.click (knob.readButton);
            f.relayout();

            EXPECT_EQ (f.visibleStrips().size(), c.custom ? 7u : 5u);
            const auto image = UiTest::paint (f.editor, scale);
            UiTest::saveImage (image, juce::String (c.name) + "-" + juce::String (scale));

            // Lit Read on the knob strip is green.
            const auto read = knob.readButton.getBounds() + knob.getPosition();
            const auto readPixel = UiTest::pixelAt (image, read.toFloat().getCentreX(), read.toFloat().getY() + 0.75f * (float) read.getHeight(), scale);
            EXPECT_GT (readPixel.getGreen(), readPixel.getRed() + 20) << readPixel.toDisplayString (true);

            // The file name is drawn: some pixel of its box is bright.
            const auto label = f.panel->getFileLabel().getBounds();
            ASSERT_FALSE (label.isEmpty());
            float brightest = 0.0f;
            for (int y = label.getY(); y < label.getBottom(); ++y)
                for (int x = label.getX(); x < label.getRight(); ++x)
                    brightest = std::max (brightest, UiTest::pixelAt (image, (float) x + 0.5f, (float) y + 0.5f, scale).getBrightness());
            EXPECT_GT (brightest, 0.5f);
        }
}

TEST (AutomationPanel, TheTimerFollowsPlaybackOnlyWhileThePanelShowsAndMotionRecRuns)
{
    PanelFixture f;
    auto& e = f.engine();
    e.setLaneFlags (Lane::NegCurveAmount, true, true, false);
    e.setLaneFlags (Lane::CustomMaxHz, true, true, false);

    const auto follow = [&f] { return f.panel->playbackFollow(); };
    EXPECT_FALSE (follow().knobCurves) << "panel hidden";

    f.openPanel();
    EXPECT_FALSE (follow().knobCurves) << "master Power off";

    e.masterPower.store (true);
    auto now = follow();
    EXPECT_TRUE (now.knobCurves);
    EXPECT_TRUE (now.negCurvePane);
    EXPECT_FALSE (now.posCurvePane);
    EXPECT_TRUE (now.customRangeFields);
    EXPECT_FALSE (now.splitFields);

    // A pane the user is dragging is left to the user.
    e.setLaneTouched (Lane::NegCurveAmount, true);
    EXPECT_FALSE (follow().negCurvePane);
}
