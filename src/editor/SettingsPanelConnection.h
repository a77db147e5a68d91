#pragma once

#include "controls/SettingsPanel.h"
#include "processing/PluginProcessor.h"

#include <functional>
#include <memory>

namespace tonvek
{
/** What the editor does besides writing the processor when a setting
    changes. Each hook may be empty. */
struct SettingsEditorHooks
{
    std::function<void()> hideTips;                   ///< Tooltips switched: hide and clear any tip
    std::function<void()> refreshDetectedKeyBox;      ///< Detect cents switched
    std::function<void()> refreshConfidenceStrip;     ///< Confidence keys switched
    std::function<void()> applyKnobModeFromProcessor; ///< a knob view setting switched
    std::function<void()> resyncPickers;              ///< Set to Key cents switched
    std::function<void()> setKnobToFreqShift;         ///< Pitchshifters switched
    std::function<void()> relayoutSettings;           ///< the custom time row came or went
    std::function<void()> dismissSettings;            ///< the card asked to close
};

/** A card showing the processor's current settings, connected by
    connectSettingsPanel. */
std::unique_ptr<SettingsPanel> createSettingsPanel (TonvekAudioProcessor& processor, const SettingsEditorHooks& hooks);

/** Gives each of the card's callbacks its processor operation (which keeps
    the value in range) followed by the editor's hook. */
void connectSettingsPanel (SettingsPanel& panel, TonvekAudioProcessor& processor, const SettingsEditorHooks& hooks);
} // namespace tonvek
