/*
 * Gives tests direct handles on the editor's child controls, panels and helper objects, so a test
 * can find, click, hover and inspect them as a user would. Each accessor is a static one-liner
 * that takes the editor and hands back its member, so what a test holds lives only as long as that
 * editor. Most return references, so a test acts on the live control rather than on a copy. The
 * one exception is detectionProgressBar, which returns a rectangle by value. takeMenus is the only
 * member that changes the editor: it swaps how menus are shown.
 */
#pragma once

#include "editor/PluginEditor.h"

/** The editor's children and state, for tests that drive it as a user would. */
struct EditorTestAccess
{
    using Editor = TonvekAudioProcessorEditor;

    static HzReadoutComponent& hzGlass (Editor& e) { return e.hzGlass; }
    static DetectKeyButton& detectKeyButton (Editor& e) { return e.detectKeyButton; }
    static juce::Label& bpmLabel (Editor& e) { return e.bpmLabel; }
    static DetectConfidenceStrip& confidenceStrip (Editor& e) { return e.confidenceStrip; }
    static NoteKeyComboBox& systemKeyBox (Editor& e) { return e.systemKeyBox; }
    static InteractiveCentsReadout& systemKeyCents (Editor& e) { return e.systemKeyCents; }
    static juce::TextEditor& systemKeyTypeEditor (Editor& e) { return e.systemKeyTypeEditor; }
    static NoteKeyComboBox& setToKeyBox (Editor& e) { return e.setToKeyBox; }
    static juce::TextEditor& setToKeyTypeEditor (Editor& e) { return e.setToKeyTypeEditor; }
    static InteractiveCentsReadout& setToKeyCents (Editor& e) { return e.setToKeyCents; }
    static juce::TextButton& keyDownButton (Editor& e) { return e.keyDownButton; }
    static juce::TextButton& keyUpButton (Editor& e) { return e.keyUpButton; }
    static CompactRangeField& customMinField (Editor& e) { return e.customMinField; }
    static CompactRangeField& customMaxField (Editor& e) { return e.customMaxField; }
    static CompactRangeField& splitNegField (Editor& e) { return e.splitNegField; }
    static CompactRangeField& splitPosField (Editor& e) { return e.splitPosField; }
    static MappingCurvePane& negCurvePane (Editor& e) { return e.negCurvePane; }
    static MappingCurvePane& posCurvePane (Editor& e) { return e.posCurvePane; }
    static FreqShiftKnob& freqKnob (Editor& e) { return e.freqKnob; }
    static BrandTitleLabel& freqShiftTitle (Editor& e) { return e.freqShiftTitle; }
    static juce::Label& setKeyLabel (Editor& e) { return e.setKeyLabel; }
    static juce::TextButton& freezeButton (Editor& e) { return e.freezeButton; }
    static BrandTitleLabel& brandTitle (Editor& e) { return e.brandTitle; }
    /* The toggle is reached through the automation panel's getToggle, so it belongs to the panel
       and not to the editor directly. */
    static StargateAutomationToggle& automationToggle (Editor& e) { return e.automationPanel.getToggle(); }
    static tonvek::AutomationPanel& automationPanel (Editor& e) { return e.automationPanel; }
    static tonvek::SettingsHosting& settings (Editor& e) { return e.settings; }
    static tonvek::EditorHelpTips& tips (Editor& e) { return e.tips; }

    static tonvek::DetectHoldGesture& detectHold (Editor& e) { return e.detectHold; }
    /* This returns a copy of the rectangle, read through a const editor. A test sees the bar's
       bounds at the moment of the call, and later layout changes do not reach it. */
    static juce::Rectangle<int> detectionProgressBar (const Editor& e) { return e.detectionProgressBar; }

    /** Menus cannot open without a display: the test takes the menu instead. */
    static void takeMenus (Editor& e, std::function<void (juce::PopupMenu, std::function<void (int)>)> runner)
    {
        /* After this, the editor passes each menu it builds, together with its result callback, to
           the runner instead of showing it. The test can then read the items and call the callback
           with an item id to stand for a choice. It must be set before the action that opens the
           menu. */
        e.showMenuAtKnob = std::move (runner);
    }
};
