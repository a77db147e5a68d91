/*
 * Builds the settings card from the processor's current field values and wires each of the card's
 * callbacks to a processor setter, followed where needed by an editor hook. createSettingsPanel
 * reads every field once with an atomic load and sets the pitch-mode latency. It then hands the
 * card to connectSettingsPanel, so a newly made card is already connected. The callbacks capture
 * the processor by pointer and the hooks by value, so the processor must outlive the card, while
 * the hooks struct may go away after the call.
 */
#include "editor/SettingsPanelConnection.h"

namespace tonvek
{
namespace
{
    // Runs a hook only when it holds a callable, so any member of SettingsEditorHooks may be left
    // empty without calling an empty std::function, which would throw.
    void call (const std::function<void()>& hook)
    {
        if (hook)
            hook();
    }
} // namespace

std::unique_ptr<SettingsPanel> createSettingsPanel (TonvekAudioProcessor& processor, const SettingsEditorHooks& hooks)
{
    const auto& f = processor.getFields();
    // The three enum fields go in as int, the same form the card's choice callbacks hand back
    // below, where they are cast back to the enums.
    auto panel = std::make_unique<SettingsPanel> (f.tooltipsEnabled.load(), f.showDetectCents.load(), f.showConfidenceKeys.load(),
                                                  f.showMainFreqSplitter.load(), f.showCustomCurveWindows.load(), f.keyFromBass.load(),
                                                  f.setToKeyCentsEnabled.load(), f.pitchRatioMode.load(),
                                                  static_cast<int> (f.detectMaterialMode.load()), static_cast<int> (f.detectBandMode.load()),
                                                  static_cast<int> (f.midiNoteRangeMode.load()), static_cast<int> (f.detectLengthKind.load()),
                                                  f.detectBars.load(), f.detectBeats.load(), f.detectCustomHours.load(),
                                                  f.detectCustomMinutes.load(), f.detectCustomSeconds.load());
    panel->setPitchModeLatencyMs (processor.getPitchModeLatencyMs());
    connectSettingsPanel (*panel, processor, hooks);
    return panel;
}

void connectSettingsPanel (SettingsPanel& panel, TonvekAudioProcessor& processor, const SettingsEditorHooks& hooks)
{
    // Every callback below dereferences this pointer, so the card must not outlive the processor.
    auto* p = &processor;

    panel.onTooltipsToggled = [p, hooks] (bool on) {
        p->setTooltipsEnabled (on);
        call (hooks.hideTips);
    };
    panel.onDetectCentsToggled = [p, hooks] (bool on) {
        p->setShowDetectCents (on);
        call (hooks.refreshDetectedKeyBox);
    };
    panel.onConfidenceKeysToggled = [p, hooks] (bool on) {
        // Off also empties the candidate list, so the refresh hides the strip.
        p->setShowConfidenceKeys (on);
        call (hooks.refreshConfidenceStrip);
    };
    panel.onMainFreqSplitterToggled = [p, hooks] (bool on) {
        p->setShowMainFreqSplitter (on);
        call (hooks.applyKnobModeFromProcessor);
    };
    panel.onCustomCurveWindowsToggled = [p, hooks] (bool on) {
        p->setShowCustomCurveWindows (on);
        call (hooks.applyKnobModeFromProcessor);
    };
    // Only the processor changes here; no editor view depends on this setting.
    panel.onKeyFromBassToggled = [p] (bool on) { p->setKeyFromBass (on); };
    panel.onSetToKeyCentsToggled = [p, hooks] (bool on) {
        p->setSetToKeyCentsEnabled (on);
        call (hooks.resyncPickers);
    };
    panel.onPitchshiftersToggled = [p, hooks] (bool on) {
        p->setPitchRatioMode (on);
        call (hooks.setKnobToFreqShift);
    };

    // The card's int is cast straight to the enum, so the card's item order must follow the enum's
    // values.
    panel.onMaterialChanged = [p] (int value) { p->setDetectMaterial (static_cast<TonvekKeyDetect::MaterialMode> (value)); };
    panel.onBandChanged = [p] (int value) { p->setDetectBand (static_cast<TonvekKeyDetect::DetectBand> (value)); };
    panel.onMidiNotesChanged = [p] (int value) { p->setMidiNoteRange (static_cast<MidiNoteRange> (value)); };

    panel.onLengthAuto = [p] { p->setDetectLengthAuto(); };
    panel.onLengthBars = [p] (int bars) { p->setDetectLengthBars (bars); };
    panel.onLengthBeats = [p] (int beats) { p->setDetectLengthBeats (beats); };
    panel.onCustomTimeChanged = [p] (int hours, int minutes, int seconds) { p->setDetectCustomTime (hours, minutes, seconds); };
    // Layout only: the length values themselves arrive through the callbacks above.
    panel.onLengthRowsChanged = [hooks] { call (hooks.relayoutSettings); };
    panel.onDismissRequest = [hooks] { call (hooks.dismissSettings); };
}
} // namespace tonvek
