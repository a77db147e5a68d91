/*
 * Connects the MotionRec panel's child components to the editor, the engine and the processor.
 * Clicks on a lane strip write that lane's flags straight into the engine, and the master strip
 * goes through the processor. After opening, clearing, a master change or an import,
 * syncAutomationUiFromProcessor reads the engine's flags back onto every strip, with `syncingUi`
 * stopping those updates from being written back. layout() feeds the panel's state and the
 * processor's field switches into layoutAutomation, then shows each part its rectangle gives room
 * to and hides the rest. Import and export run through asynchronous file choosers whose callbacks
 * hold only a weak reference to the panel.
 */
#include "editor/AutomationPanel.h"

namespace tonvek
{
namespace
{
    using Lane = TonvekAutomationLane;
    using Engine = TonvekMotionRecEngine;

    // Each tip set lists Read, Write, Clear and Power in that order, and is handed to a strip
    // whole through setTooltips.
    const std::array<juce::String, 4> hzGlassTips {
        "Read\nPlay back recorded MotionRec from Hz glass moves.",
        "Write\nRecord Hz glass moves while Power is on.",
        "Clear\nWipe stored MotionRec timelines for the Hz glass.",
        "Power\nArm on/off for the Hz glass. Must be on to Read or Write.",
    };

    const std::array<juce::String, 4> knobTips {
        "Read\nPlay back recorded MotionRec from the FREQ SHIFT knob.",
        "Write\nRecord knob moves while Power is on.",
        "Clear\nWipe stored MotionRec timelines for the FREQ SHIFT knob.",
        "Power\nArm on/off for the FREQ SHIFT knob. Must be on to Read or Write.",
    };

    const std::array<juce::String, 4> controlTips {
        "Read\nPlay back recorded MotionRec for this control.",
        "Write\nRecord moves while Power is on.",
        "Clear\nWipe stored MotionRec timelines.",
        "Power\nArm on/off for this control. Must be on to Read or Write.",
    };

    const std::array<juce::String, 4> masterTips {
        "Read (all)\nPlay back recorded MotionRec for every control.",
        "Write (all)\nRecord moves for every arm while Power is on.",
        "Clear (all)\nWipe all stored MotionRec timelines.",
        "Power (master)\nMaster on/off for MotionRec. Must be on to Read or Write.",
    };

    // Only the Hz glass and the FREQ SHIFT knob have their own wording; every other lane falls
    // through to the generic set. The switch names each lane without a default, so a compiler's
    // switch warning can flag a lane added later.
    const std::array<juce::String, 4>& tipsFor (Lane lane)
    {
        switch (lane)
        {
            case Lane::HzGlass: return hzGlassTips;
            case Lane::FreqKnob: return knobTips;
            case Lane::NegCurveAmount:
            case Lane::CustomMinHz:
            case Lane::CustomMaxHz:
            case Lane::PosCurveAmount:
            case Lane::OriginalFineNegHz:
            case Lane::OriginalFinePosHz:
            case Lane::TargetMidi: break;
        }
        return controlTips;
    }

    // An empty rectangle both sizes and hides the part. A shown part is raised above the editor's
    // other children without taking keyboard focus (`toFront (false)`).
    void place (juce::Component& part, juce::Rectangle<int> bounds)
    {
        part.setBounds (bounds);
        part.setVisible (! bounds.isEmpty());
        if (! bounds.isEmpty())
            part.toFront (false);
    }
} // namespace

// The lane strips must exist before setupAutomationPanel runs, because it dereferences every entry
// of `laneStrips`.
AutomationPanel::AutomationPanel (TonvekAudioProcessor& p, juce::Component& parentComponent)
    : processor (p)
    , engine (p.getMotionRec())
    , parent (parentComponent)
    , loopLengthBox (p.getMotionRec(), parentComponent)
{
    // The Hz glass strip sits inside the glass, where a square fits better
    // than a row.
    for (int i = 0; i < Engine::numLanes; ++i)
    {
        // The Hz glass lane gets the Glass style in a Grid; every other lane gets a Push style in
        // a Row.
        const auto glass = Engine::laneAt (i) == Lane::HzGlass;
        laneStrips[static_cast<size_t> (i)] = std::make_unique<AutomationArmComponent> (
            glass ? AutomationArmComponent::Style::Glass : AutomationArmComponent::Style::Push,
            glass ? AutomationArmComponent::LayoutMode::Grid : AutomationArmComponent::LayoutMode::Row);
    }

    // This default shows a warning box over the editor and returns at once; a test can assign its
    // own function over it.
    showMessage = [this] (const juce::String& title, const juce::String& message) {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, "OK", &parent);
    };

    automationToggle.setTooltip ("Automation panel\nToggle MotionRec Read, Write, Clear, Power strips and .more file tools.");
    // The toggle is the only part added visible here, since it shows whether or not the panel is
    // open.
    automationToggle.onToggle = [this] { panelSwitched(); };
    parent.addAndMakeVisible (automationToggle);

    setupAutomationPanel();
}

// The pending chooser is dropped first, so it cannot call back during teardown. Every child is
// then taken out of `parent`, which must not keep pointers to the panel's members once they are
// destroyed.
AutomationPanel::~AutomationPanel()
{
    fileChooser.reset();
    parent.removeChildComponent (&automationToggle);
    forEachPart ([this] (juce::Component& part) { parent.removeChildComponent (&part); });
}

// Covers every part except the toggle, which the constructor and destructor handle on their own.
template <typename Fn>
void AutomationPanel::forEachPart (Fn&& fn)
{
    for (auto& strip : laneStrips)
        fn (*strip);
    fn (masterStrip);
    fn (importButton);
    fn (exportButton);
    fn (motionRecFileLabel);
    fn (loopLengthBox);
}

void AutomationPanel::setupAutomationPanel()
{
    for (int i = 0; i < Engine::numLanes; ++i)
    {
        const auto lane = Engine::laneAt (i);
        auto& strip = *laneStrips[static_cast<size_t> (i)];
        strip.setTooltips (tipsFor (lane));
        // Each strip passes itself, so a click rewrites only its own lane's flags.
        strip.onToggle = [this, &strip] { applyAutomationUiToProcessor (&strip); };
        // The lane is captured by value. After the engine clears it, every strip is re-read, not
        // just this one.
        strip.onClear = [this, lane] {
            engine.clearLane (lane);
            syncAutomationUiFromProcessor();
        };
    }

    masterStrip.setTooltips (masterTips);
    masterStrip.onToggle = [this] { masterApply(); };
    masterStrip.onClear = [this] { clearAll(); };

    importButton.setTooltip ("Import MotionRec\nLoad a Tonvek .more timeline file.");
    exportButton.setTooltip ("Export MotionRec\nSave the current internal timelines to .more.");
    importButton.onClick = [this] { openImportDialog(); };
    exportButton.onClick = [this] { openExportDialog(); };

    motionRecFileLabel.setFileName ({});

    // Parts are added hidden; only place() during a layout makes them visible.
    forEachPart ([this] (juce::Component& part) {
        part.setVisible (false);
        parent.addChildComponent (part);
    });

    panelVisible = false;
    automationToggle.setOn (false);
    // During construction `requestLayout` is still empty, so this step does nothing until the
    // editor has set it.
    if (requestLayout)
        requestLayout();
}

// The switch is placed on every call; the other parts depend on the panel state and the
// processor's current field switches, read atomically here.
void AutomationPanel::layout (const EditorLayout& editorLayout)
{
    place (automationToggle, editorLayout.automationToggle);

    const auto& fields = processor.getFields();
    AutomationLayoutInput input;
    input.editorWidth = parent.getWidth();
    input.panelVisible = panelVisible;
    input.settingsOverlayOpen = settingsOverlayOpen;
    input.customKnobMode = fields.customKnobMode.load();
    input.curvePanesShown = fields.showCustomCurveWindows.load();
    input.splitFieldsShown = fields.showMainFreqSplitter.load();
    input.standalone = processor.isStandalone();
    input.hasCurrentFile = currentFilePath.isNotEmpty();

    const auto parts = layoutAutomation (editorLayout, input);
    for (int i = 0; i < Engine::numLanes; ++i)
        place (*laneStrips[static_cast<size_t> (i)], parts.laneStrips[static_cast<size_t> (i)]);
    place (masterStrip, parts.masterStrip);
    place (importButton, parts.importButton);
    place (exportButton, parts.exportButton);
    place (motionRecFileLabel, parts.fileLabel);
    place (loopLengthBox, parts.loopLengthBox);

    // The font is 45% of the label's height, kept between 9 and 24: a height of 30 gives 13.5, and
    // a height of 60 gives 27, clamped to 24.
    if (! parts.fileLabel.isEmpty())
        motionRecFileLabel.setFont (juce::Font (juce::jlimit (9.0f, 24.0f, 0.45f * static_cast<float> (parts.fileLabel.getHeight()))));
}

// This does not lay out. A sync happens only on the change from hidden to shown while the overlay
// is closed, so calling it twice with true reads the engine once.
void AutomationPanel::setVisible (bool shouldBeVisible)
{
    const auto wasVisible = panelVisible;
    panelVisible = shouldBeVisible;
    automationToggle.setOn (shouldBeVisible);

    // The strips show the engine as it is now, not as they were last shown.
    if (shouldBeVisible && ! wasVisible && ! settingsOverlayOpen)
        syncAutomationUiFromProcessor();
}

// The toggle has already flipped, so its state is the new one. The layout is requested before the
// sync, so the strips are placed and then filled.
void AutomationPanel::panelSwitched()
{
    const auto wasVisible = panelVisible;
    panelVisible = automationToggle.isOn();
    if (requestLayout)
        requestLayout();
    if (panelVisible && ! wasVisible && ! settingsOverlayOpen)
        syncAutomationUiFromProcessor();
}

// Returns all false unless the panel is visible and master Power is on. A curve pane follows only
// while its lane reads and the user is not touching it. The range and split fields follow when
// either of their two lanes reads, and knobCurves is always true past the guard.
AutomationPanel::PlaybackFollow AutomationPanel::playbackFollow() const noexcept
{
    PlaybackFollow follow;
    if (! panelVisible || ! engine.masterPower.load())
        return follow;

    const auto reads = [this] (Lane lane) { return engine.laneRead[Engine::index (lane)].load(); };
    follow.negCurvePane = reads (Lane::NegCurveAmount) && ! engine.isLaneTouched (Lane::NegCurveAmount);
    follow.posCurvePane = reads (Lane::PosCurveAmount) && ! engine.isLaneTouched (Lane::PosCurveAmount);
    follow.customRangeFields = reads (Lane::CustomMinHz) || reads (Lane::CustomMaxHz);
    follow.splitFields = reads (Lane::OriginalFineNegHz) || reads (Lane::OriginalFinePosHz);
    follow.knobCurves = true;
    return follow;
}

void AutomationPanel::applyAutomationUiToProcessor (const AutomationArmComponent* strip)
{
    // Any toggle raised while a sync sets strip states is ignored here, so the engine's flags are
    // not written back into it.
    if (syncingUi)
        return;

    for (int i = 0; i < Engine::numLanes; ++i)
    {
        const auto& laneStrip = *laneStrips[static_cast<size_t> (i)];
        // A null strip matches every lane, so all lane flags are pushed at once.
        if (strip == nullptr || strip == &laneStrip)
            engine.setLaneFlags (Engine::laneAt (i), laneStrip.isPowerOn(), laneStrip.isReadOn(), laneStrip.isWriteOn());
    }
}

void AutomationPanel::syncAutomationUiFromProcessor()
{
    // The setter restores the previous value on exit, so a nested sync does not clear the guard
    // early.
    const juce::ScopedValueSetter<bool> syncing (syncingUi, true);

    for (int i = 0; i < Engine::numLanes; ++i)
    {
        const auto at = static_cast<size_t> (i);
        laneStrips[at]->setStates (engine.laneRead[at].load(), engine.laneWrite[at].load(), engine.lanePower[at].load());
    }
    masterStrip.setStates (engine.masterRead.load(), engine.masterWrite.load(), engine.masterPower.load());
    loopLengthBox.syncStandaloneLoopComboFromProcessor();
}

void AutomationPanel::masterApply()
{
    // The processor keeps every played control at its last value when Power
    // goes off; the strips then show what the master switched on each lane.
    processor.setMasterAutomation (masterStrip.isPowerOn(), masterStrip.isReadOn(), masterStrip.isWriteOn());
    syncAutomationUiFromProcessor();
}

void AutomationPanel::clearAll()
{
    // The stored timelines no longer match any file, so the current path is cleared too.
    engine.clearAllLanes();
    setCurrentFile ({});
    syncAutomationUiFromProcessor();
}

// An empty path leaves `hasCurrentFile` false, so the next layout gives the label no room.
void AutomationPanel::setCurrentFile (const juce::String& path)
{
    currentFilePath = path;
    motionRecFileLabel.setFileName (path);
    // The name shows only with the panel and only where the layout gave it room.
    if (! panelVisible || motionRecFileLabel.getBounds().isEmpty())
        motionRecFileLabel.setVisible (false);
    if (panelVisible && requestLayout)
        requestLayout();
}

void AutomationPanel::reportFailure (const TimelineFile::Outcome& outcome)
{
    // Only a failed outcome is shown; any other status passes silently.
    if (outcome.status == TimelineFile::Outcome::Status::failed && showMessage)
        showMessage ("MotionRec", outcome.message);
}

TimelineFile::Outcome AutomationPanel::exportTo (const juce::File& chosen)
{
    auto outcome = TimelineFile::exportToFile (engine, chosen);
    if (outcome.succeeded())
        setCurrentFile (outcome.file.getFullPathName());
    reportFailure (outcome);
    return outcome;
}

TimelineFile::Outcome AutomationPanel::importFrom (const juce::File& chosen)
{
    auto outcome = TimelineFile::importFromFile (engine, chosen);
    if (outcome.succeeded())
    {
        setCurrentFile (outcome.file.getFullPathName());
        // An import replaces the engine's flags, so the strips are re-read only after a successful
        // import.
        syncAutomationUiFromProcessor();
    }
    reportFailure (outcome);
    return outcome;
}

juce::File AutomationPanel::chosenFile (const juce::FileChooser& chooser)
{
    // The URL result's local file is preferred. getResult() is used when the URL is not local or
    // yields a default-constructed File.
    const auto url = chooser.getURLResult();
    if (url.isLocalFile())
        if (const auto file = url.getLocalFile(); file != juce::File())
            return file;
    return chooser.getResult();
}

void AutomationPanel::bringWindowToFront()
{
    // Native dialogs can leave the plugin window behind others, so a desktop window is raised
    // before the file work and any warning box.
    if (auto* window = parent.getTopLevelComponent(); window != nullptr && window->isOnDesktop())
        window->toFront (true);
}

void AutomationPanel::openExportDialog()
{
    const auto start = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Tonvek.more");
    // The member keeps the chooser alive while its dialog is open; opening another dialog replaces
    // and drops the earlier one.
    fileChooser = std::make_unique<juce::FileChooser> ("Export MotionRec (.more)", start, "*.more", true, false, &parent);

    // If the panel is destroyed before the dialog closes, the callback finds the weak reference
    // null and does nothing.
    juce::WeakReference<AutomationPanel> weakThis (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::warnAboutOverwriting,
                              [weakThis] (const juce::FileChooser& chooser) {
                                  if (weakThis == nullptr)
                                      return;
                                  weakThis->bringWindowToFront();
                                  weakThis->exportTo (chosenFile (chooser));
                              });
}

void AutomationPanel::openImportDialog()
{
    const auto start = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // The import starts in the Documents folder with no file name suggested, unlike the export's
    // "Tonvek.more".
    fileChooser = std::make_unique<juce::FileChooser> ("Import MotionRec (.more)", start, "*.more", true, false, &parent);

    juce::WeakReference<AutomationPanel> weakThis (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [weakThis] (const juce::FileChooser& chooser) {
                                  if (weakThis == nullptr)
                                      return;
                                  weakThis->bringWindowToFront();
                                  weakThis->importFrom (chosenFile (chooser));
                              });
}
} // namespace tonvek
