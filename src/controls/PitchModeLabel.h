#pragma once

#include <juce_core/juce_core.h>

/** The settings label of Pitchshifters mode, with the pitch engine's latency
    in whole milliseconds (TonvekAudioProcessor::getPitchModeLatencyMs). */
inline juce::String makePitchModeLabelText (int latencyMs)
{
    return "Pitchshifters mode (" + juce::String (latencyMs) + "ms latency)";
}
