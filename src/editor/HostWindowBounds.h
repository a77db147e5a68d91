#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The screen rectangle of the top-level window that hosts component (its
    frame with the title bar), in the logical screen coordinates of
    Component::getScreenBounds. Without a native window it is the estimate of
    tonvek::estimatedHostWindowBounds. */
juce::Rectangle<int> tonvekGetHostWindowScreenBounds (juce::Component& component);

namespace tonvek
{
/** A host frame guessed around the top-level component: room for a title
    bar above, a border on the sides and a status bar below. */
juce::Rectangle<int> estimatedHostWindowBounds (juce::Rectangle<int> topLevelBounds) noexcept;

/** A window rectangle made to cover the top-level component: at least as
    wide (40 pixels wider when it is less than 12 wider, so that a frame
    found without its borders still catches clicks beside the editor) and
    reaching at least 96 pixels above it, where the title bar is. */
juce::Rectangle<int> coverTopLevelBounds (juce::Rectangle<int> windowBounds, juce::Rectangle<int> topLevelBounds) noexcept;
} // namespace tonvek
