#pragma once

#include <juce_graphics/juce_graphics.h>

/** The size decisions of the settings hosting, as pure functions: whether
    the settings open as their own small window, how far the editor grows
    for them, where the small window goes, what is remembered on closing and
    which outside clicks close them. */
namespace tonvek
{
/** The settings open as their own small window when they were last closed
    narrow (or never opened) and the editor is narrow too. */
bool opensSettingsCompact (int lastSettingsOpenWidth, int editorWidth) noexcept;

struct SettingsGrowInput
{
    juce::Point<int> sizeBeforeGrowing; ///< the face's size
    juce::Point<int> editorSize;        ///< the editor's current size
    int lastOpenWidth = 0;              ///< stored editor size at the last closing (0: none)
    int lastOpenHeight = 0;
    int lastFontScaleX1000 = 1000;
    int brandTitleBottom = 22;
    int screenHeight = 900; ///< usable height of the editor's display
    bool timeRowVisible = false;
};

struct SettingsGrowPlan
{
    int topInset = 28;
    int bottomInset = 12;
    int referenceWidth = 0;
    float preferredFontScale = 0.0f;
    int cardHeight = 0;
    juce::Point<int> editorSize;
    juce::Point<int> maximumSize; ///< the resize limits' upper corner (the lower one is 400 × 280)
};

/** How the editor grows to show the settings inside itself. */
SettingsGrowPlan planSettingsGrow (const SettingsGrowInput& input);

/** The top inset of the settings layer under a brand title ending at titleBottom. */
int settingsTopInset (int brandTitleBottom) noexcept;

/** The small settings window (320 pixels wide, cardHeight high) beside an
    editor at editorScreenBounds on a display whose usable area is
    displayArea: centred on the editor horizontally and at the top, but 8
    pixels inside the display. */
juce::Rectangle<int> compactSettingsBounds (juce::Rectangle<int> editorScreenBounds, juce::Rectangle<int> displayArea,
                                            int cardHeight) noexcept;

/** The font scale stored on closing (× 1000; 1000 for the fixed card). */
int settingsFontScaleToStore (float chosenFontScale) noexcept;

/** The size the editor returns to when the settings close. */
juce::Point<int> restoredEditorSize (juce::Point<int> sizeBeforeGrowing) noexcept;

/** The user resized the grown editor (by more than 8 pixels either way):
    the card chooses its font scale again. */
bool userResizedGrownEditor (juce::Point<int> editorSize, juce::Point<int> grownSize) noexcept;

/** Whether a press at screen point closes the small settings window: not
    inside it, and only on the host's window (a press in another application
    leaves the settings open). */
bool outsideClickDismisses (juce::Point<int> screenPoint, juce::Rectangle<int> overlayScreenBounds,
                            juce::Rectangle<int> hostWindowBounds) noexcept;
} // namespace tonvek
