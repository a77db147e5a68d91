#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** What the knob, the range fields and the curve panes tell a screen reader:
    their values as words, and one handler that reads and sets a value
    through the control's own callbacks. The control's title is its
    component title; its help is its tooltip. */
namespace tonvek
{
/** "plus 234.5 hertz", "minus 12.25 hertz", "0 hertz": up to three decimals,
    trailing zeros dropped. */
juce::String spokenHertz (double hz);

/** A curve amount: "linear" at 0, else "plus 0.25" or "minus 1". */
juce::String spokenCurveAmount (double amount);

/** How a value control reads, speaks and takes its value. */
struct SpokenValue
{
    std::function<double()> get;
    std::function<void (double)> set; ///< empty: the value is read-only
    std::function<juce::String (double)> speak;
    std::function<double (const juce::String&)> parse; ///< empty: typed values are ignored
    std::function<juce::Range<double>()> range;        ///< read when asked: the control's range may change
    double step = 0.0;                                 ///< what one increment of an assistive tool changes
};

/** A handler with the given role whose value interface follows `value`. */
std::unique_ptr<juce::AccessibilityHandler> makeSpokenValueHandler (juce::Component& component,
                                                                    juce::AccessibilityRole role,
                                                                    SpokenValue value,
                                                                    juce::AccessibilityActions actions = {});
} // namespace tonvek
