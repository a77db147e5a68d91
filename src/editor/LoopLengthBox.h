#pragma once

#include "motionrec/MotionRecEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace tonvek
{
/** The standalone loop length of MotionRec: the bar presets, and "Custom
    time..." which asks for a length in minutes. It reads and writes the
    engine's loop choice and nothing else; the engine limits the minutes. */
class LoopLengthBox : public juce::ComboBox
{
public:
    static constexpr int customTimeItemId = 100;

    /** `dialogParent` is the window the "Custom loop" dialog belongs to. */
    LoopLengthBox (TonvekMotionRecEngine& engine, juce::Component& dialogParent);
    ~LoopLengthBox() override;

    /** Shows the engine's loop choice: the preset, or the custom time in
        minutes ("30m", "2.5m") with no item selected. */
    void syncStandaloneLoopComboFromProcessor();

    /** The dialog's OK: the typed text read as minutes becomes the custom loop time. */
    void applyCustomMinutesText (const juce::String& text);

    /** Asks for the custom loop time; calls `done` with the typed text, or
        with nothing when cancelled. Replaceable so that tests can answer
        without a window; the default shows the modal "Custom loop" dialog. */
    std::function<void (double currentMinutes, std::function<void (std::optional<juce::String>)> done)> askForCustomMinutes;

    /** The "Custom loop" dialog, built but not shown. */
    static std::unique_ptr<juce::AlertWindow> createCustomLoopDialog (double currentMinutes, juce::Component* parent);

    /** "1 bar", "2 bars", ... for a preset index. */
    static juce::String presetText (int presetIndex);

    /** The box text for a custom time: whole minutes from 10 up, else one decimal. */
    static juce::String customTimeText (double minutes);

private:
    void chosen();
    void showCustomLoopDialog (double currentMinutes, std::function<void (std::optional<juce::String>)> done);

    TonvekMotionRecEngine& engine;
    juce::Component& dialogParent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopLengthBox)
};
} // namespace tonvek
