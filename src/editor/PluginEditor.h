#pragma once

#include "controls/CompactRangeField.h"
#include "controls/DetectConfidenceStrip.h"
#include "controls/DetectKeyButton.h"
#include "controls/FreqShiftKnob.h"
#include "controls/HzReadoutComponent.h"
#include "controls/InteractiveCentsReadout.h"
#include "controls/MappingCurvePane.h"
#include "controls/NoteKeyComboBox.h"
#include "editor/AutomationPanel.h"
#include "editor/DetectHoldGesture.h"
#include "editor/EditorBackground.h"
#include "editor/EditorHelpTips.h"
#include "editor/EditorLayout.h"
#include "editor/SettingsHosting.h"
#include "processing/TypedInput.h"
#include "style/BrandTitleLabel.h"
#include "style/FuturisticLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class TonvekAudioProcessor;

/** Tonvek's window content: owns every control, wires each one to a named
    operation of the processor and lays the face out so that it scales with
    the window.

    The editor never listens to the processor: a 41 ms timer polls it and
    brings the knob, the key pickers, the Detect key button and the tempo
    label in step, runs the Detect key hold, adopts a finished detection and
    shows the hover tips. The automation panel, the settings and the tips are
    parts of their own that the editor hosts and places. Nothing here is
    attached to a parameter, so nothing calls back from the audio thread.
    Message thread only. */
class TonvekAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public juce::Timer
{
public:
    static constexpr int timerIntervalMs = 41;

    explicit TonvekAudioProcessorEditor (TonvekAudioProcessor& processor);
    ~TonvekAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    /** Escape closes the settings even when a control of the face has the focus. */
    bool keyPressed (const juce::KeyPress&) override;

    /** The periodic refresh: knob, MotionRec follow-up, key changes, the
        Detect key hold and result adoption, key box, Hz glass, tempo, tips. */
    void timerCallback() override;

    /** Ends a Detect key press or latched hold and starts the detection run. */
    void endDetectKeyHold();

    /** The system key picker and its cents readout show the processor's
        system key (unless the user is typing one or a detection is pending);
        open settings stay in front. */
    void refreshDetectedKeyBox();

    /** The confidence strip shows the processor's candidates, or hides. */
    void refreshConfidenceStrip();

    /** The Detect key button leaves its busy look and reads "DETECT KEY". */
    void setDetectKeyButtonIdleText();

    /** The knob's mode, range, splits, curves and tooltip, the mode's range
        fields and panes and the freeze button, all from the processor. */
    void applyKnobModeFromProcessor();

    /** The Original / Custom menu at the knob. */
    void showKnobModeMenu();

    /** After a range change: a shift outside the Custom range is pulled in,
        and the pickers and knob show the result. */
    void clampShiftToCustomRange();

private:
    friend struct EditorTestAccess;

    // Construction
    void configureChildren();
    tonvek::SettingsHosting::EditorParts makeSettingsParts();
    void configureKeyArea();
    void configureKnobArea();
    void configureDetectArea();
    void configureTypeEditor (juce::TextEditor& editor, NoteKeyComboBox& box,
                              std::function<void (const juce::String&)> commit, std::function<void()> cancel);

    // Control callbacks
    void onKnobValueChange();
    void onSetKey();
    void onFreqShiftTitleClick();
    void onSystemKeyPicked();
    void onSetToKeyPicked();
    void onKeyStep (int direction);
    void onFreezeClicked();
    void onHzGlassChange (float hz);
    void showTypeEditor (juce::TextEditor& editor, NoteKeyComboBox& box, const juce::String& text);
    void applyViewUpdate (const tonvek::TypedInput::ViewUpdate& update);
    void onCandidateClicked (int index);
    void onAcceptCandidates();
    void applyKnobModeChoice (int menuItem);

    // Detect key button
    void onDetectPress();
    void onDetectRelease();
    void onDetectRightClick();
    void drawDetectButtonBusy();

    // Refresh (EditorRefresh.cpp)
    void resyncPickersAndKnob();
    void selectSetToKeyItem();
    void selectSystemKeyItem();
    void showKnobValue();
    void followMotionRec();
    void runDetectionStep();
    void updateTempoLabel();
    bool isDetectionPending() const;
    bool isUserHoldingKnob() const;

    tonvek::EditorLayoutInput makeLayoutInput() const;

    TonvekAudioProcessor& processor;

    // First, so that the tips' tooltip window is the editor's first child.
    tonvek::EditorHelpTips tips { *this };

    // Installed on the editor so every child without a look of its own inherits it.
    FuturisticLookAndFeel lookAndFeel;

    HzReadoutComponent hzGlass;
    DetectKeyButton detectKeyButton;
    juce::Label bpmLabel;
    DetectConfidenceStrip confidenceStrip;
    NoteKeyComboBox systemKeyBox;
    InteractiveCentsReadout systemKeyCents;
    juce::TextEditor systemKeyTypeEditor;
    NoteKeyComboBox setToKeyBox;
    juce::TextEditor setToKeyTypeEditor;
    InteractiveCentsReadout setToKeyCents;
    juce::TextButton keyDownButton { "-" };
    juce::TextButton keyUpButton { "+" };
    CompactRangeField customMinField;
    CompactRangeField customMaxField;
    CompactRangeField splitNegField;
    CompactRangeField splitPosField; // the four are made in the constructor: their titles
    MappingCurvePane negCurvePane { "Neg curve" };
    MappingCurvePane posCurvePane { "Pos curve" };
    FreqShiftKnob freqKnob;
    BrandTitleLabel freqShiftTitle;
    juce::Label setKeyLabel;
    juce::TextButton freezeButton;
    BrandTitleLabel brandTitle;

    // Owns the panel switch, the strips, the file tools and the loop box, all
    // children of the editor.
    tonvek::AutomationPanel automationPanel { processor, *this };

    tonvek::DetectHoldGesture detectHold { processor };
    bool detectButtonBusyShown = false;

    // Raised while the editor itself selects an item, so the picker's change
    // callback does not send the editor's own choice back to the processor.
    bool updatingSystemKeyBox = false;
    bool updatingSetToKeyBox = false;

    /** What the knob's mode, throw and range controls were last loaded from,
        so that a change made elsewhere (a loaded state) is loaded again. */
    struct KnobModeInputs
    {
        bool custom = false;
        bool frozen = false;
        bool pitchRatioMode = false;
        bool showSplits = false;
        bool showCurves = false;
        float minHz = 0.0f, maxHz = 0.0f, negCurve = 0.0f, posCurve = 0.0f, fineNegHz = 0.0f, finePosHz = 0.0f;

        bool operator== (const KnobModeInputs& other) const noexcept;
    };

    KnobModeInputs readKnobModeInputs() const noexcept;

    KnobModeInputs appliedKnobMode;
    tonvek::EditorBackground background;
    int seenKeyChangeCounter = 0;
    int seenStateLoadCounter = 0;
    float lastShownShiftHz = 0.0f;
    juce::Rectangle<int> detectionProgressBar;

    /** Shows a pop-up menu at the knob and hands the chosen item to the
        callback; replaceable, as a menu cannot open without a display. */
    std::function<void (juce::PopupMenu, std::function<void (int)>)> showMenuAtKnob;

    // Last, so that an open settings card, whose callbacks reach into the
    // editor, goes first.
    tonvek::SettingsHosting settings { *this, processor, makeSettingsParts() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonvekAudioProcessorEditor)
};
