/*
 * Offers the FREQ SHIFT knob's Original/Custom choice as a two-item popup menu and maps the chosen
 * item ID back to a mode, giving no mode for a dismissed menu or an unknown ID. The knob's tooltip
 * is one of four fixed texts picked by the two mode flags and read into a juce::String from UTF-8.
 */
#include "editor/KnobModeMenu.h"

namespace tonvek::KnobModeMenu
{
namespace
{
    // UTF-8: the arrows are not ASCII.
    const char* tooltipUtf8 (bool customMode, bool pitchRatioMode)
    {
        // There are four cases: customMode false picks an Original text and true a Custom one, and
        // pitchRatioMode picks the Pitchshifters variant of each.
        if (! customMode)
            return pitchRatioMode ? "Frequency knob (Original + Pitchshifters)\n"
                                    "Drag to change pitch around the system key.\n"
                                    "Fine split boxes: Settings \xe2\x86\x92 Visibility \xe2\x86\x92 Main freq splitter.\n"
                                    "Right-click to switch Original or Custom."
                                  : "Frequency knob (Original)\n"
                                    "Drag to shift frequency (-5000 to +5000 Hz).\n"
                                    "Fine split boxes: Settings \xe2\x86\x92 Visibility \xe2\x86\x92 Main freq splitter.\n"
                                    "Right-click to switch Original or Custom.";

        return pitchRatioMode ? "Frequency knob (Custom + Pitchshifters)\n"
                                "Drag to change pitch. Limited by the left and right range fields.\n"
                                "Right-click to switch Original or Custom."
                              : "Frequency knob (Custom)\n"
                                "Drag to shift between the left and right range fields.\n"
                                "Right-click to switch Original or Custom.\n"
                                "Curve windows: Settings \xe2\x86\x92 Visibility.";
    }
} // namespace

juce::PopupMenu build (bool customMode)
{
    juce::PopupMenu menu;
    // Both IDs are nonzero because a popup reports 0 when dismissed; the fourth argument ticks the
    // item of the current mode.
    menu.addItem (originalItem, "Original", true, ! customMode);
    menu.addItem (customItem, "Custom", true, customMode);
    return menu;
}

std::optional<bool> customModeForItem (int item) noexcept
{
    if (item == originalItem)
        return false;
    if (item == customItem)
        return true;
    return std::nullopt;
}

juce::String knobTooltip (bool customMode, bool pitchRatioMode)
{
    // The literals hold UTF-8 bytes, so they are read through CharPointer_UTF8 rather than as
    // plain ASCII.
    return juce::String (juce::CharPointer_UTF8 (tooltipUtf8 (customMode, pitchRatioMode)));
}
} // namespace tonvek::KnobModeMenu
