/*
 * Builds the host-visible parameter layout: one float frequency shift in hertz and two boolean
 * key-step parameters. The shift uses a linear range whose mapping and snapping are worked in
 * double precision. Its display text comes from shiftToText and typed text is parsed back by a
 * note utility's hertz parser.
 */
#include "processing/ParameterLayout.h"

#include "targeting/NoteUtils.h"

namespace tonvek::Parameters
{
juce::String shiftToText (float hz)
{
    // Avoid "-0.000 Hz" for tiny negative values.
    const auto rounded = std::round (static_cast<double> (hz) * 1000.0) / 1000.0;
    // Rounding to thousandths first turns tiny negatives such as -0.0004 into -0.0, and -0.0
    // compares equal to 0.0, so positive zero is printed instead; e.g. -0.0004 reads "0.000 Hz"
    // and 2.0004 reads "2.000 Hz".
    return juce::String (rounded == 0.0 ? 0.0 : rounded, 3) + " Hz";
}

juce::NormalisableRange<float> shiftRange()
{
    // Linear over -5000 ... 5000 with a 0.001 Hz step, worked in double: in
    // float, snapping to the step at this span lands up to 1.5 mHz off the
    // grid (12.5 Hz became 12.5015 Hz and read "12.501 Hz").
    juce::NormalisableRange<float> range (
        -maxShiftHz, maxShiftHz,
        [] (float start, float end, float proportion) { return static_cast<float> (static_cast<double> (start) + (static_cast<double> (end) - static_cast<double> (start)) * static_cast<double> (proportion)); },
        [] (float start, float end, float value) { return static_cast<float> ((static_cast<double> (value) - static_cast<double> (start)) / (static_cast<double> (end) - static_cast<double> (start))); },
        [] (float start, float end, float value) {
            // In double, 12.5 * 1000 rounds to 12500 and divides back to exactly 12.5 before the
            // single cast to float. The result is then clamped to the range ends.
            constexpr double stepsPerHz = 1000.0; // 1 / shiftStepHz, exact
            const auto onGrid = std::round (static_cast<double> (value) * stepsPerHz) / stepsPerHz;
            return static_cast<float> (juce::jlimit (static_cast<double> (start), static_cast<double> (end), onGrid));
        });
    // The interval matches the snapping lambda's step, so anything that steps by the interval
    // lands on the same grid.
    range.interval = shiftStepHz;
    return range;
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Version 1 of each ParameterID, with the default shift at 0 Hz.
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { freqShiftId, 1 },
        "Freq Shift",
        shiftRange(),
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
} // namespace tonvek::Parameters
