/*
 * Pure size and placement rules behind the settings hosting, with no component state. Each
 * function maps sizes and stored values to one decision, so the choices can be computed and
 * checked without any window. planSettingsGrow decides the grown editor size, while the others are
 * thresholds and clamps.
 */
#include "editor/SettingsHostingGeometry.h"

#include "controls/SettingsPanelLayout.h"

#include <algorithm>
#include <cmath>

namespace tonvek
{
namespace
{
    constexpr int narrowEditorWidth = 640;
    constexpr int narrowCardEditorWidth = 356; ///< the fixed card with the overlay's side margins
    constexpr int cardBottomRoom = 18;
    constexpr int minimumWidth = 400;
    constexpr int minimumHeight = 280;
    constexpr int defaultMaximumWidth = 1600;
    constexpr int defaultMaximumHeight = 1200;
} // namespace

bool opensSettingsCompact (int lastSettingsOpenWidth, int editorWidth) noexcept
{
    // Both widths must be under 640; a stored width of 0, meaning never opened, counts as narrow.
    return lastSettingsOpenWidth < narrowEditorWidth && editorWidth < narrowEditorWidth;
}

int settingsTopInset (int brandTitleBottom) noexcept
{
    // The inset is never under 22 + 6 = 28.
    return std::max (brandTitleBottom, 22) + 6;
}

SettingsGrowPlan planSettingsGrow (const SettingsGrowInput& input)
{
    SettingsGrowPlan plan;
    plan.topInset = settingsTopInset (input.brandTitleBottom);

    // A narrow or absent stored width means the fixed card, with no preferred font scale, laid out
    // against the current editor width.
    const auto narrow = input.lastOpenWidth < narrowEditorWidth;
    // A stored 1250 gives a scale of 1.25; a stored 800 gives 1.0, because of the floor.
    plan.preferredFontScale = narrow ? 0.0f : std::max (1.0f, static_cast<float> (input.lastFontScaleX1000) / 1000.0f);
    plan.referenceWidth = narrow ? input.editorSize.x : input.lastOpenWidth;

    int neededWidth = 0;
    if (narrow)
    {
        neededWidth = narrowCardEditorWidth;
        plan.cardHeight = fixedSettingsPanelHeight (input.timeRowVisible);
    }
    else
    {
        neededWidth = input.lastOpenWidth;
        const auto cardWidth = settingsOverlayCardWidth (input.lastOpenWidth, input.lastOpenWidth, false);
        plan.cardHeight = settingsPanelContentHeight (plan.preferredFontScale, cardWidth, input.timeRowVisible);
    }

    // The grown editor is never narrower than the face was.
    const auto width = std::max (input.sizeBeforeGrowing.x, neededWidth);
    auto height = plan.topInset + plan.cardHeight + cardBottomRoom;
    // A taller stored height wins, but only for a wide card.
    if (! narrow && input.lastOpenHeight > height)
        height = input.lastOpenHeight;
    // On a screen 1000 high the cap is 968; on any screen under 405 high it is 372.
    height = std::min (height, input.screenHeight < 405 ? 372 : input.screenHeight - 32);

    plan.editorSize = { std::max (minimumWidth, width), std::max (minimumHeight, height) };
    // The maximum is raised with the size, so setResizeLimits admits it.
    plan.maximumSize = { std::max (defaultMaximumWidth, width), std::max (defaultMaximumHeight, height) };
    return plan;
}

juce::Rectangle<int> compactSettingsBounds (juce::Rectangle<int> editorScreenBounds, juce::Rectangle<int> displayArea,
                                            int cardHeight) noexcept
{
    constexpr int width = fixedSettingsPanelWidth;
    auto x = editorScreenBounds.getCentreX() - width / 2;
    // The card is shifted left to end 8 pixels inside the display's right edge, then pushed right
    // to start at least 8 pixels inside its left edge.
    if (x + width > displayArea.getRight() - 8)
        x = displayArea.getRight() - width - 8;
    x = std::max (x, displayArea.getX() + 8);

    auto y = displayArea.getY() + 10;
    if (y + cardHeight > displayArea.getBottom() - 8)
        y = std::max (displayArea.getBottom() - 8 - cardHeight, displayArea.getY() + 8);

    return { x, y, width, cardHeight };
}

int settingsFontScaleToStore (float chosenFontScale) noexcept
{
    // 1.234 is stored as 1234; zero or a negative scale is stored as 1000.
    return chosenFontScale > 0.0f ? juce::roundToInt (chosenFontScale * 1000.0f) : 1000;
}

juce::Point<int> restoredEditorSize (juce::Point<int> sizeBeforeGrowing) noexcept
{
    return { juce::jlimit (minimumWidth, defaultMaximumWidth, sizeBeforeGrowing.x),
             juce::jlimit (minimumHeight, defaultMaximumHeight, sizeBeforeGrowing.y) };
}

bool userResizedGrownEditor (juce::Point<int> editorSize, juce::Point<int> grownSize) noexcept
{
    // A tolerance of 8 pixels lets small host adjustments pass as unchanged.
    return std::abs (editorSize.x - grownSize.x) > 8 || std::abs (editorSize.y - grownSize.y) > 8;
}

bool outsideClickDismisses (juce::Point<int> screenPoint, juce::Rectangle<int> overlayScreenBounds,
                            juce::Rectangle<int> hostWindowBounds) noexcept
{
    return ! overlayScreenBounds.contains (screenPoint) && hostWindowBounds.contains (screenPoint);
}
} // namespace tonvek
