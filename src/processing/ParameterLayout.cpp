#include "processing/ParameterLayout.h"

#include "targeting/NoteUtils.h"

namespace TonvekParameters
{
juce::String shiftToText (float hz)
{
    // Avoid "-0.000 Hz" for tiny negative values.
    const auto rounded = std::round (static_cast<double> (hz) * 1000.0) / 1000.0;
    return juce::String (rounded == 0.0 ? 0.0 : rounded, 3) + " Hz";
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { freqShiftId, 1 },
        "Freq Shift",
        juce::NormalisableRange<float> (-maxShiftHz, maxShiftHz, 0.001f, 1.0f),
        0.0f,
        juce::AudioParameterFloatAttributes()
            .withLabel ("Hz")
            .withStringFromValueFunction ([] (float value, int) { return shiftToText (value); })
            .withValueFromStringFunction ([] (const juce::String& text) { return TonvekNoteUtils::parseHzText (text); })));

    layout.add (std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { keyStepUpId, 1 }, "Key +", false, juce::AudioParameterBoolAttributes().withLabel ("+")));

    layout.add (std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { keyStepDownId, 1 }, "Key -", false, juce::AudioParameterBoolAttributes().withLabel ("-")));

    return layout;
}
} // namespace TonvekParameters
