#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

/** The settings card as geometry: the size set, where every label and
    control of the panel goes, the card's content height at a font scale and
    how the overlay fits the card into its area. Pure functions of their
    inputs, so the panel and the overlay only copy rectangles and the sizes
    are checked without a window. */
namespace tonvek
{
/** The size set of the card at size scale k: each length is base × k to the
    nearest pixel (at least 1), the font sizes are base × k exactly. k is 1
    for the fixed 320-pixel card and 1.15 × the font scale for the scaled one. */
struct SettingsMetrics
{
    float k = 1.0f;

    int margin = 14;
    int titleHeight = 22;
    int headingHeight = 18;
    int toggleRowHeight = 26;
    int choiceRowHeight = 28;
    int headingGap = 4;
    int rowGap = 6;
    int groupGap = 14;
    int footerGap = 16;
    int toggleBoxSize = 22;
    int labelColumnWidth = 64;
    int toggleColumnWidth = 36;

    float titleFont = 15.0f;
    float headingFont = 12.0f;
    float rowFont = 13.0f;
    float smallFont = 11.0f;

    static SettingsMetrics atSizeScale (float k) noexcept;
    /** The scaled card's set: k = 1.15 × max (fontScale, 1). */
    static SettingsMetrics forFontScale (float fontScale) noexcept;

    int visibilityHeight() const noexcept;
    int detectionHeight (bool timeRowVisible) const noexcept;
    int midiHeight() const noexcept;
    int processingHeight() const noexcept;
};

/** The width of the fixed card. */
constexpr int fixedSettingsPanelWidth = 320;

/** Height of the fixed card: 594 pixels, 626 with the custom time row. */
int fixedSettingsPanelHeight (bool timeRowVisible) noexcept;

/** A scaled card narrower than 3 × (200 k) + 40 pixels puts its groups in
    two columns, a wider one in three. */
bool settingsPanelUsesTwoColumns (int panelWidth, const SettingsMetrics& metrics) noexcept;

/** The height a scaled card panelWidth wide needs at fontScale (one margin
    more than the rows take; the surplus stays free above the version line). */
int settingsPanelContentHeight (float fontScale, int panelWidth, bool timeRowVisible) noexcept;

/** A labelled row: the label on the left, its control on the right. */
struct SettingsRowBounds
{
    juce::Rectangle<int> label;
    juce::Rectangle<int> control;
};

/** The custom time row: three digits, each followed by its unit label. */
struct SettingsTimeRowBounds
{
    juce::Rectangle<int> hours, hoursUnit;
    juce::Rectangle<int> minutes, minutesUnit;
    juce::Rectangle<int> seconds, secondsUnit;
};

struct SettingsPanelLayoutInput
{
    int width = fixedSettingsPanelWidth;
    int height = 594;
    /** False: the fixed one-column card at k = 1. True: the scaled card. */
    bool scaled = false;
    float fontScale = 1.0f;
    bool timeRowVisible = false;
    /** Width of "Pitchshifters mode " in the bold row font of the given
        height; the panel measures it with its own font. Missing means 0. */
    std::function<int (float fontHeight)> pitchshiftersTextWidth;
};

/** Bounds of every part of the card; an empty rectangle has no room. */
struct SettingsPanelGeometry
{
    SettingsMetrics metrics;
    int columns = 1;

    juce::Rectangle<int> title;
    juce::Rectangle<int> version;

    juce::Rectangle<int> visibilityGroup, detectionGroup, midiGroup, processingGroup;
    juce::Rectangle<int> visibilityHeading, detectionHeading, midiHeading, processingHeading;

    SettingsRowBounds tooltips, detectCents, confidenceKeys, mainFreqSplitter, customCurveWindows;
    SettingsRowBounds keyFromBass, setToKeyCents, material, band, length;
    SettingsTimeRowBounds time; ///< empty while the row is hidden
    SettingsRowBounds notes;

    /** The Processing row: its label split into the bold name and the latency note. */
    juce::Rectangle<int> pitchshiftersName, pitchshiftersLatency, pitchshiftersToggle;
};

SettingsPanelGeometry layoutSettingsPanel (const SettingsPanelLayoutInput& input);

/** Lays the time row's parts out in row (the choice-box column). */
SettingsTimeRowBounds layoutSettingsTimeRow (juce::Rectangle<int> row, float k);

//==============================================================================
/** What the overlay's owner tells it, and its own size. */
struct SettingsOverlayLayoutInput
{
    int width = 0;
    int height = 0;
    int topInset = 0;
    int bottomInset = 0;
    int referenceWidth = 0;
    float preferredFontScale = 0.0f; ///< below 1: choose automatically
    bool compact = false;
    bool timeRowVisible = false;
};

struct SettingsOverlayLayout
{
    enum class Kind
    {
        none,  ///< no room: keep the previous layout
        fixed, ///< the 320-pixel card as a direct child
        scaled ///< the scaled card inside a viewport
    };

    Kind kind = Kind::none;
    /** Fixed: the card's bounds. Scaled: the viewport's bounds. */
    juce::Rectangle<int> bounds;
    /** Scaled: the card's size inside the viewport. */
    juce::Rectangle<int> panelSize;
    float fontScale = 1.0f;
    bool scrolls = false;
};

/** The width of the scaled card in an overlay overlayWidth wide (its usable
    width less the outer margin that grows with the reference width). */
int settingsOverlayCardWidth (int overlayWidth, int referenceWidth, bool compact) noexcept;

/** The largest font scale below the limit of 3.5 that lets the card fit the
    area, or the width-derived scale with scrolling when not even that fits. */
SettingsOverlayLayout layoutSettingsOverlay (const SettingsOverlayLayoutInput& input);
} // namespace tonvek
