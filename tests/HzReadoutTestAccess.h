#pragma once

#include "controls/HzReadoutComponent.h"

/** What the Hz glass tests read of the readout beyond its callbacks: where
    each character landed (to aim the mouse) and the typing field. */
struct HzReadoutTestAccess
{
    static juce::Array<HzReadoutComponent::GlyphInfo> glyphs (HzReadoutComponent& readout)
    {
        readout.buildLayout();
        return readout.glyphInfos;
    }

    static HzReadoutComponent::Layout layout (HzReadoutComponent& readout) { return readout.buildLayout(); }

    static juce::TextEditor& editor (HzReadoutComponent& readout) { return readout.editor; }

    /** The text the glass shows, read back from its laid-out characters. */
    static juce::String shownText (HzReadoutComponent& readout)
    {
        juce::String text;
        for (const auto& info : glyphs (readout))
            text << juce::String::charToString (info.character);
        return text;
    }

    /** The middle of the character at index. */
    static juce::Point<float> centreOf (HzReadoutComponent& readout, int index)
    {
        return glyphs (readout)[index].box.getCentre();
    }
};
