#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The three host-visible parameters, declared once. */
namespace TonvekParameters
{
    inline constexpr const char* freqShiftId = "freqShift";
    inline constexpr const char* keyStepUpId = "keyStepUp";
    inline constexpr const char* keyStepDownId = "keyStepDown";

    inline constexpr float maxShiftHz = 5000.0f;
    inline constexpr float shiftStepHz = 0.001f; ///< the `freqShift` interval

    /** The `freqShift` range: linear, -5000 ... 5000 Hz in steps of 0.001 Hz. */
    juce::NormalisableRange<float> shiftRange();

    /** The value tree type of the parameter tree and the state document's root. */
    inline constexpr const char* stateType = "PARAMS";

    /** The shift printed with three decimals and " Hz" (0 shows as "0.000 Hz"). */
    juce::String shiftToText (float hz);

    juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
}
