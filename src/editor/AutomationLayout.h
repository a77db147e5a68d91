#pragma once

#include "editor/EditorLayout.h"
#include "motionrec/MotionRecEngine.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

/** Where the automation panel puts its parts, as a pure function of the
    editor's layout: each lane strip next to the control it records, the
    master strip, file buttons, file name and loop box in the bottom band.
    An empty rectangle is a part that is hidden. */
namespace tonvek
{
struct AutomationLayoutInput
{
    int editorWidth = 520; ///< the file name ends short of the editor's centre line
    bool panelVisible = false;
    bool settingsOverlayOpen = false; ///< the overlay covers the face: nothing shows
    bool customKnobMode = false;
    /** The curve panes and split fields can be switched off in the settings;
        a strip goes with its control. */
    bool curvePanesShown = true;
    bool splitFieldsShown = true;
    bool standalone = false; ///< the loop box exists only in the standalone build
    bool hasCurrentFile = false;
};

struct AutomationLayout
{
    /** One rectangle per lane, indexed by TonvekAutomationLane. */
    std::array<juce::Rectangle<int>, TonvekMotionRecEngine::numLanes> laneStrips;
    juce::Rectangle<int> masterStrip;
    juce::Rectangle<int> importButton;
    juce::Rectangle<int> exportButton;
    juce::Rectangle<int> fileLabel;
    juce::Rectangle<int> loopLengthBox;

    juce::Rectangle<int> strip (TonvekAutomationLane lane) const noexcept { return laneStrips[TonvekMotionRecEngine::index (lane)]; }
};

AutomationLayout layoutAutomation (const EditorLayout& editor, const AutomationLayoutInput& input);
} // namespace tonvek
