#pragma once

#include "processing/PluginProcessor.h"

#include <string>

/** Checks that hold for a processor whatever it was fed: shared by the unit
    tests and the libFuzzer targets, so both judge a state or a block of
    output by the same rules. Each returns an empty string when all is well,
    else a description of the first thing that is not. */
namespace ProcessorInvariants
{
/** Every field and parameter is finite and inside the range its setters
    and the state loader keep it in; the shift and the system-key
    frequency the engines get are usable. */
std::string findStateViolation (const TonvekAudioProcessor& processor);

/** Every sample of the first `numSamples` of each channel is finite and
    no louder than maxLevel. */
std::string findAudioViolation (const juce::AudioBuffer<float>& buffer, int numSamples, float maxLevel);
}
