#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** The knob-mode choice offered from the FREQ SHIFT knob, and the knob's
    tooltip for each mode. */
namespace tonvek::KnobModeMenu
{
inline constexpr int originalItem = 1;
inline constexpr int customItem = 2;

/** "Original" and "Custom", the current mode ticked. */
juce::PopupMenu build (bool customMode);

/** The mode a chosen item stands for: 1 Original, 2 Custom; nothing for a
    dismissed menu (0) or any other result. */
std::optional<bool> customModeForItem (int item) noexcept;

/** The knob's tooltip for its mode, with or without Pitchshifters mode. */
juce::String knobTooltip (bool customMode, bool pitchRatioMode);
} // namespace tonvek::KnobModeMenu
