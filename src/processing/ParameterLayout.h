#pragma once

#include "core/Ranges.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The three host-visible parameters, declared once. */
namespace tonvek::Parameters
{
inline constexpr const char* freqShiftId = "freqShift";
inline constexpr const char* keyStepUpId = "keyStepUp";
inline constexpr const char* keyStepDownId = "keyStepDown";

/** The `freqShift` range: linear, -5000 ... 5000 Hz in steps of 0.001 Hz. */
juce::NormalisableRange<float> shiftRange();

/** The value tree type of the parameter tree and the state document's root. */
inline constexpr const char* stateType = "PARAMS";

/** The shift printed with three decimals and " Hz" (0 shows as "0.000 Hz"). */
juce::String shiftToText (float hz);

juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
}
