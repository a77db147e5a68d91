#pragma once

#include "controls/AutomationArmComponent.h"
#include "controls/MotionRecFileButton.h"
#include "controls/MotionRecFileLabel.h"
#include "controls/StargateAutomationToggle.h"
#include "editor/AutomationLayout.h"
#include "editor/LoopLengthBox.h"
#include "motionrec/TimelineFile.h"
#include "processing/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace tonvek
{
/** The editor's handle on MotionRec: the panel switch, a Read / Write /
    Clear / Power strip beside each recordable control, the master strip,
    the `.more` import and export buttons, the current file's name and the
    standalone loop length.

    It is a view of the engine's flags, never a second copy of them: clicks
    go straight to the engine (or to the processor, for the master strip,
    whose Power-off commit is the processor's), and the strips are read back
    from the engine whenever the panel opens, after an import and after any
    clear. Its children live in the editor (`parent`), which places them by
    calling layout() from its own resized(). Message thread only. */
class AutomationPanel
{
public:
    AutomationPanel (TonvekAudioProcessor& processor, juce::Component& parent);
    ~AutomationPanel();

    //==============================================================================
    // What the editor calls

    /** Called when the panel needs the editor laid out again (the switch was flipped). */
    std::function<void()> requestLayout;

    /** Shows an asynchronous warning box over the editor; replaceable so
        tests can see what would be shown without a display. */
    std::function<void (const juce::String& title, const juce::String& message)> showMessage;

    /** Places the switch, and the panel's parts when it is visible (hidden
        and zero-sized otherwise), bringing shown parts to the front. */
    void layout (const EditorLayout& editorLayout);

    /** While the settings overlay is open nothing of the panel shows. */
    void setSettingsOverlayOpen (bool open) noexcept { settingsOverlayOpen = open; }

    /** Shows or hides the panel as the switch does (without a layout). */
    void setVisible (bool shouldBeVisible);
    bool isVisible() const noexcept { return panelVisible; }

    /** What the editor's timer refreshes while MotionRec plays into the
        controls: only while the panel is visible and master Power is on. */
    struct PlaybackFollow
    {
        bool negCurvePane = false; ///< its lane reads and the user is not on it
        bool posCurvePane = false;
        bool customRangeFields = false; ///< a Custom range lane reads
        bool splitFields = false;       ///< a split lane reads
        bool knobCurves = false;        ///< the knob takes both curve amounts again
    };
    PlaybackFollow playbackFollow() const noexcept;

    //==============================================================================
    // The panel's operations

    /** Gives each strip its lane, callbacks and tooltips, sets up the file
        buttons, label and loop box, all hidden. */
    void setupAutomationPanel();

    /** Writes the strip's Power, Read and Write into its lane (every lane
        strip when none is given); nothing while a sync is showing engine state. */
    void applyAutomationUiToProcessor (const AutomationArmComponent* strip = nullptr);

    /** Shows the engine's flags on every strip and its loop choice in the box. */
    void syncAutomationUiFromProcessor();

    /** "Clear (all)": every lane back to its default, and no current file. */
    void clearAll();

    /** The dialog-free export and import: what the dialogs' callbacks do with
        the chosen file. An error is shown through showMessage. */
    TimelineFile::Outcome exportTo (const juce::File& chosen);
    TimelineFile::Outcome importFrom (const juce::File& chosen);

    /** The native dialogs of the file buttons (asynchronous). */
    void openExportDialog();
    void openImportDialog();

    //==============================================================================
    AutomationArmComponent& getStrip (TonvekAutomationLane lane) noexcept { return *laneStrips[TonvekMotionRecEngine::index (lane)]; }
    AutomationArmComponent& getMasterStrip() noexcept { return masterStrip; }
    StargateAutomationToggle& getToggle() noexcept { return automationToggle; }
    MotionRecFileButton& getImportButton() noexcept { return importButton; }
    MotionRecFileButton& getExportButton() noexcept { return exportButton; }
    MotionRecFileLabel& getFileLabel() noexcept { return motionRecFileLabel; }
    LoopLengthBox& getLoopLengthBox() noexcept { return loopLengthBox; }

    /** The current `.more` file's full path; empty when there is none. */
    const juce::String& getCurrentFilePath() const noexcept { return currentFilePath; }

private:
    void masterApply();
    void panelSwitched();
    void setCurrentFile (const juce::String& path);
    void reportFailure (const TimelineFile::Outcome& outcome);
    void bringWindowToFront();
    static juce::File chosenFile (const juce::FileChooser& chooser);

    template <typename Fn>
    void forEachPart (Fn&& fn);

    TonvekAudioProcessor& processor;
    TonvekMotionRecEngine& engine;
    juce::Component& parent;

    StargateAutomationToggle automationToggle;
    std::array<std::unique_ptr<AutomationArmComponent>, TonvekMotionRecEngine::numLanes> laneStrips;
    AutomationArmComponent masterStrip { AutomationArmComponent::Style::Push, AutomationArmComponent::LayoutMode::Row };
    MotionRecFileButton importButton { MotionRecFileButton::Direction::Import };
    MotionRecFileButton exportButton { MotionRecFileButton::Direction::Export };
    MotionRecFileLabel motionRecFileLabel;
    LoopLengthBox loopLengthBox;

    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::String currentFilePath;
    bool panelVisible = false;
    bool settingsOverlayOpen = false;
    bool syncingUi = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AutomationPanel)
    JUCE_DECLARE_NON_COPYABLE (AutomationPanel)
};
} // namespace tonvek
