#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What the key pickers, the cents readouts, the Detect key button and the
    confidence strip share for keyboard and screen-reader users. */
namespace tonvek::keycontrols
{
/** The name a screen reader announces: the title the owner set, else the
    first line of the tooltip ("System key\nThe note ..." reads "System key"). */
inline juce::String accessibleTitle (const juce::Component& component, const juce::String& tooltip)
{
    if (component.getTitle().isNotEmpty())
        return component.getTitle();

    return tooltip.upToFirstOccurrenceOf ("\n", false, false).trim();
}

/** Whether focus arrived by keyboard, the only time a focus outline helps:
    after a click the pointer already shows where the user is. */
inline bool showsFocusRing (juce::Component::FocusChangeType cause) noexcept
{
    return cause != juce::Component::focusChangedByMouseClick;
}

/** A thin teal outline just inside the bounds; nothing when they are empty. */
inline void paintFocusRing (juce::Graphics& g, juce::Rectangle<float> bounds)
{
    const auto ring = bounds.reduced (0.5f);
    if (ring.getWidth() <= 0.0f || ring.getHeight() <= 0.0f)
        return;

    g.setColour (juce::Colour (0x9940e8d0));
    g.drawRoundedRectangle (ring, juce::jmin (3.0f, ring.getHeight() * 0.5f), 1.0f);
}
} // namespace tonvek::keycontrols
