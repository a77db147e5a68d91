#pragma once

#include <juce_core/juce_core.h>

/** The latency note of Pitchshifters mode, from the pitch engine's latency
    in whole milliseconds (TonvekAudioProcessor::getPitchModeLatencyMs). */
inline juce::String makePitchModeLatencyNote (int latencyMs)
{
    return "(" + juce::String (latencyMs) + "ms latency)";
}

/** The settings label of Pitchshifters mode with its latency note. */
inline juce::String makePitchModeLabelText (int latencyMs)
{
    return "Pitchshifters mode " + makePitchModeLatencyNote (latencyMs);
}

/** The help tip of Pitchshifters mode with the engine's latency. */
inline juce::String makePitchModeTip (int latencyMs)
{
    return makePitchModeLabelText (latencyMs) + "\nOff: classic frequency shift (adds Hz).\nOn: musical pitch change (notes move as real intervals).\nUses spectral pitch (~"
           + juce::String (latencyMs) + " ms latency).";
}
