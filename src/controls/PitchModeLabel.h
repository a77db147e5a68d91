#pragma once

#include <juce_core/juce_core.h>

/** The latency note of Pitchshifters mode, from the pitch engine's latency
    in whole milliseconds (TonvekAudioProcessor::getPitchModeLatencyMs). */
inline juce::String makePitchModeLatencyNote (int latencyMs)
{
    // Not known before the engine is prepared (no audio device yet).
    if (latencyMs <= 0)
        return {};

    return "(" + juce::String (latencyMs) + "ms latency)";
}

/** The settings label of Pitchshifters mode with its latency note. */
inline juce::String makePitchModeLabelText (int latencyMs)
{
    return ("Pitchshifters mode " + makePitchModeLatencyNote (latencyMs)).trimEnd();
}

/** The help tip of Pitchshifters mode with the engine's latency. */
inline juce::String makePitchModeTip (int latencyMs)
{
    const auto uses = latencyMs > 0 ? "Uses spectral pitch (~" + juce::String (latencyMs) + " ms latency)." : juce::String ("Uses spectral pitch, which adds latency.");
    return makePitchModeLabelText (latencyMs) + "\nOff: classic frequency shift (adds Hz).\nOn: musical pitch change (notes move as real intervals).\n" + uses;
}
