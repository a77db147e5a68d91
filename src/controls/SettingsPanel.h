#pragma once

#include "controls/SettingsPanelLayout.h"
#include "controls/SettingsTimeDigit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

/** The settings card: four groups of toggles and choice boxes, a title and
    a version line. It holds no settings of its own beyond what it shows: its
    owner constructs it with the current values and hears every change at
    once through the callbacks (an empty callback leaves the change to the
    card alone). A press in the title band or the footer band asks to close. */
class SettingsPanel : public juce::Component
{
public:
    using Metrics = tonvek::SettingsMetrics;

    /** The toggles, in the order they are shown. */
    enum class Toggle
    {
        tooltips,
        detectCents,
        confidenceKeys,
        mainFreqSplitter,
        customCurveWindows,
        keyFromBass,
        setToKeyCents,
        pitchshifters
    };

    /** The Length box's item IDs. */
    static constexpr int lengthAutoId = 300;
    static constexpr int lengthCustomId = 200;
    static constexpr int lengthBeatsBaseId = 100; ///< 101 ... 104 are 1 ... 4 beats

    SettingsPanel (bool tooltips, bool detectCents, bool confidenceKeys, bool mainFreqSplitter,
                   bool customCurveWindows, bool keyFromBass, bool setToKeyCents, bool pitchshifters,
                   int materialMode, int bandMode, int midiNoteRangeMode, int lengthKind, int bars, int beats,
                   int hours, int minutes, int seconds);
    ~SettingsPanel() override;

    std::function<void (bool)> onTooltipsToggled;
    std::function<void (bool)> onDetectCentsToggled;
    std::function<void (bool)> onConfidenceKeysToggled;
    std::function<void (bool)> onMainFreqSplitterToggled;
    std::function<void (bool)> onCustomCurveWindowsToggled;
    std::function<void (bool)> onKeyFromBassToggled;
    std::function<void (bool)> onSetToKeyCentsToggled;
    std::function<void (bool)> onPitchshiftersToggled;
    std::function<void (int)> onMaterialChanged;
    std::function<void (int)> onBandChanged;
    std::function<void (int)> onMidiNotesChanged;
    std::function<void()> onLengthAuto;
    std::function<void (int)> onLengthBars;
    std::function<void (int)> onLengthBeats;
    std::function<void (int hours, int minutes, int seconds)> onCustomTimeChanged;
    std::function<void()> onLengthRowsChanged;
    std::function<void()> onDismissRequest;

    /** Sets the label fonts from the size set. */
    void applyFonts (const Metrics& metrics);

    /** The overlay's choice: the scaled card at fontScale, or (inUse false)
        the fixed 320-pixel card. Lays the card out again. */
    void setFontScale (float scale, bool inUse);
    float getFontScale() const noexcept { return fontScale; }
    bool isFontScaleInUse() const noexcept { return fontScaleInUse; }

    /** The custom time row shows exactly while "Custom time..." is chosen. */
    bool isCustomTimeRowVisible() const noexcept;

    /** Reads, limits and shows the three digits, renames the custom Length
        item after the total and reports the time. */
    void commitCustomTime();

    /** The custom Length item's text for a total time in seconds. */
    static juce::String customTimeItemText (int totalSeconds);

    juce::ToggleButton& getToggle (Toggle toggle) noexcept;
    juce::ComboBox& getMaterialBox() noexcept { return materialBox; }
    juce::ComboBox& getBandBox() noexcept { return bandBox; }
    juce::ComboBox& getLengthBox() noexcept { return lengthBox; }
    juce::ComboBox& getNotesBox() noexcept { return notesBox; }
    SettingsTimeDigit& getHoursDigit() noexcept { return hoursDigit; }
    SettingsTimeDigit& getMinutesDigit() noexcept { return minutesDigit; }
    SettingsTimeDigit& getSecondsDigit() noexcept { return secondsDigit; }
    const tonvek::SettingsPanelGeometry& getGeometry() const noexcept { return geometry; }
    juce::Rectangle<int> getTitleBounds() const { return titleLabel.getBounds(); }

    /** The title band and the footer band, where a press asks to close. */
    bool isInDismissBand (juce::Point<int> position) const;

    /** Shows the pitch engine's own latency in the Pitchshifters row and its
        tips (ignored when not positive, before the engine is prepared). */
    void setPitchModeLatencyMs (int latencyMs);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    struct ToggleRow
    {
        juce::Label label;
        juce::ToggleButton button;
    };

    void setUpLabel (juce::Label& label, const juce::String& text, const juce::String& tooltip);
    void setUpToggle (Toggle toggle, const juce::String& text, const juce::String& tooltip, bool state);
    void setUpChoice (juce::Label& label, juce::ComboBox& box, const juce::String& text, const juce::String& tooltip);
    void lengthChanged();
    void showTimeRow (bool visible);
    void applyGeometry();
    /** The bold name and the latency note: shrink their fonts to fit the row. */
    void fitPitchshiftersRow (float rowFont);
    Metrics currentMetrics() const noexcept;

    float fontScale = 1.0f;
    bool fontScaleInUse = false;

    juce::Label titleLabel, versionLabel;
    juce::Label visibilityHeading, detectionHeading, processingHeading, midiHeading;
    std::array<ToggleRow, 8> toggles;
    juce::Label pitchshiftersLatencyLabel;
    juce::Label materialLabel, bandLabel, lengthLabel, notesLabel;
    juce::ComboBox materialBox, bandBox, lengthBox, notesBox;
    SettingsTimeDigit hoursDigit, minutesDigit, secondsDigit;
    juce::Label hoursUnit, minutesUnit, secondsUnit;

    tonvek::SettingsPanelGeometry geometry;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPanel)
};
