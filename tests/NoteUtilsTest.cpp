/*
 * Checks the TonvekNoteUtils conversions between MIDI note numbers, note names and typed Hz text,
 * plus the freq shift parameter's text in both directions through a processor harness. Each check
 * is a table of input and expected pairs walked in one loop, with the input echoed on failure. The
 * tables pin the edge cases: names clamp to C-2 (-12) and C8 (108), -13 is what nameToMidi returns
 * for text it refuses, and parseHzText's handling of units, signs and stray characters is spelled
 * out one string at a time.
 */
#include "targeting/NoteUtils.h"
#include "processing/ParameterLayout.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
// A MIDI note and the exact name midiToName must give for it.
struct NameCase
{
    int note;
    const char* name;
};

// Text and the note nameToMidi must return for it, where -13 marks text that is refused.
struct ReadCase
{
    const char* text;
    int note;
};

// Text and a value in Hz, read one way for parseHzText and the other way for the parameter's
// display text.
struct HzCase
{
    const char* text;
    float hz;
};
} // namespace

// The octave number is one below the note divided by 12, rounded down: 60 gives C4, and -1 gives
// B-2. Notes past either end clamp, so -100 names C-2 and 127 names C8.
TEST (NoteUtils, MidiToNameUsesSharpsAndClampsToTheNoteRange)
{
    const NameCase cases[] = {
        { 60, "C4" },
        { 69, "A4" },
        { 61, "C#4" },
        { 54, "F#3" },
        { 10, "A#-1" },
        { 0, "C-1" },
        { -1, "B-2" },
        { -12, "C-2" },
        { -100, "C-2" },
        { 108, "C8" },
        { 127, "C8" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TonvekNoteUtils::midiToName (c.note), juce::String (c.name)) << "note " << c.note;
}

// Letters are read in either case and outer spaces are trimmed. Flats are accepted except Cb and
// Fb, and E# and B# are refused. Text after a valid octave is ignored ("A4 whatever" is 69). Notes
// outside -12..108 ("C#8", "B-3") and an overflowing octave are refused.
TEST (NoteUtils, NameToMidiReadsNamesAndRejectsEverythingElse)
{
    const ReadCase cases[] = {
        { "c4", 60 },
        { " A4 ", 69 },
        { "Eb3", 51 },
        { "bb2", 46 },
        { "Db4", 61 },
        { "gb4", 66 },
        { "Ab4", 68 },
        { "C#-1", 1 },
        { "C-2", -12 },
        { "C8", 108 },
        { "C#8", -13 },
        { "D-2", -10 },
        { "B-3", -13 },
        { "C4x", 60 },
        { "C-", 12 },
        { "Cb4", -13 },
        { "Fb4", -13 },
        { "E#4", -13 },
        { "B#4", -13 },
        { "Eb", -13 },
        { "Eb-1", -13 },
        { "C# 4", -13 },
        { "H4", -13 },
        { "", -13 },
        { "   ", -13 },
        { "4", -13 },
        { "C", -13 },
        { "C#", -13 },
        { "Cx4", -13 },
        { "C+4", -13 },
        { "A4 whatever", 69 },
        { "C99999999999", -13 },
        { "G#7", 104 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TonvekNoteUtils::nameToMidi (c.text), c.note) << "text '" << c.text << "'";
}

// Every name midiToName produces, sharps included, must parse back to the same note across the
// whole range.
TEST (NoteUtils, EveryNoteNameReadsBackAsItsNote)
{
    for (int note = TonvekNoteUtils::lowestNote; note <= TonvekNoteUtils::highestNote; ++note)
        EXPECT_EQ (TonvekNoteUtils::nameToMidi (TonvekNoteUtils::midiToName (note)), note);
}

// A trailing hz in any case is dropped, and k directly after the number multiplies by 1000, but
// after a space it does not ("1.5 khz" is 1.5). Other letters and commas are skipped inside the
// digits ("12a3" is 123, "2e3" is 23). Text from a second dot on is ignored, and text with no
// number reads as 0.
TEST (NoteUtils, ParseHzTextReadsNumbersUnitsAndKilo)
{
    const HzCase cases[] = {
        { "440", 440.0f },
        { "440hz", 440.0f },
        { "440 Hz", 440.0f },
        { "440HZ", 440.0f },
        { "1.5k", 1500.0f },
        { "1.5khz", 1500.0f },
        { "1.5 khz", 1.5f },
        { "-250", -250.0f },
        { "+12.5Hz", 12.5f },
        { "hz", 0.0f },
        { "k", 0.0f },
        { "abc", 0.0f },
        { "1,5", 15.0f },
        { "", 0.0f },
        { "  -0.5  ", -0.5f },
        { ".25", 0.25f },
        { "1.5.2", 1.5f },
        { "+-3", 0.0f },
        { "2e3", 23.0f },
        { "-", 0.0f },
        { "xhz", 0.0f },
        { "12a3", 123.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (TonvekNoteUtils::parseHzText (c.text), c.hz) << "text '" << c.text << "'";
}

TEST (NoteUtils, FreqShiftParameterTextGoesBothWays)
{
    ProcessorHarness harness (2);
    auto* param = harness.processor->getParameterTree().getParameter (tonvek::Parameters::freqShiftId);
    ASSERT_NE (param, nullptr);
    // The range maps Hz to the normalised 0..1 values that getText and getValueForText work in.
    const auto& range = harness.processor->getParameterTree().getParameterRange (tonvek::Parameters::freqShiftId);

    // The display shows three decimals and " Hz", so -0.0001 rounds to "0.000 Hz" with no minus
    // sign.
    const HzCase toText[] = {
        { "12.500 Hz", 12.5f },
        { "0.000 Hz", 0.0f },
        { "-250.000 Hz", -250.0f },
        { "5000.000 Hz", 5000.0f },
        { "-5000.000 Hz", -5000.0f },
        { "0.001 Hz", 0.001f },
        { "0.000 Hz", -0.0001f },
    };
    for (const auto& c : toText)
        EXPECT_EQ (param->getText (range.convertTo0to1 (c.hz), 1024), juce::String (c.text)) << c.hz;

    // Values written by the processor sit on the 0.001 Hz grid and read back as written.
    for (const auto hz : { 12.5f, 0.001f, -0.001f, 26.16f, 440.0f, -4999.999f, 4181.926f })
    {
        harness.processor->setShiftHz (hz);
        EXPECT_EQ (harness.processor->getFreqShiftValue(), hz);
        EXPECT_EQ (param->getCurrentValueAsText(), tonvek::Parameters::shiftToText (hz));
    }
    // The loop's last value, 4181.926, is still the current one.
    EXPECT_EQ (param->getCurrentValueAsText(), juce::String ("4181.926 Hz"));

    EXPECT_EQ (param->getLabel(), juce::String ("Hz"));
    EXPECT_EQ (param->getName (64), juce::String ("Freq Shift"));

    // Typed text reads like parseHzText, then clamps to the range: "9k" is 9000 and lands on the
    // 5000 Hz end.
    const HzCase fromText[] = {
        { "12.5 Hz", 12.5f },
        { "1.5k", 1500.0f },
        { "-250hz", -250.0f },
        { "abc", 0.0f },
        { "9k", 5000.0f },
    };
    // Compared within 1e-3 Hz because the trip through the normalised value is done in float.
    for (const auto& c : fromText)
        EXPECT_NEAR (range.convertFrom0to1 (param->getValueForText (c.text)), c.hz, 1e-3f) << c.text;
}
