/*
 * Checks how text typed into the Set to Key box (applyTypedInput) and the system key box
 * (applyDetectedKeyText) changes the processor, and which editor refreshes the returned update
 * asks for. Each case builds a fresh ProcessorHarness, sets a known system key, target and knob
 * range, applies one text, then compares the processor fields and update flags with the table.
 * Snapshot records every field a text could reach, so blank or unreadable text can be shown to
 * leave all of them exactly as they were.
 */
#include "processing/TypedInput.h"
#include "support/ProcessorHarness.h"
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

namespace
{
// Allowed error, in hertz, when comparing the knob value with the expected shift.
constexpr float knobTolerance = 0.002f;

// Touch-hold block count of the HzGlass automation lane: the tables expect 48 after a typed hertz
// value and 0 after a typed note.
int hzGlassHold (TonvekAudioProcessor& p)
{
    return p.getMotionRec().touchHoldBlocks[static_cast<size_t> (TonvekAutomationLane::HzGlass)].load();
}

/** Every field a typed text could touch, to see that a text changed nothing. */
struct Snapshot
{
    // Loads each atomic once, so two snapshots taken around a call can be compared field by field.
    explicit Snapshot (TonvekAudioProcessor& p)
        : targetMidi (p.getFields().targetMidi.load())
        , detectedMidi (p.getFields().detectedMidi.load())
        , detectedCents (p.getFields().detectedCents.load())
        , detectedCentsValid (p.getFields().detectedCentsValid.load())
        , base (p.getFields().customBaseShiftHz.load())
        , centre (p.getFields().customCentreMidi.load())
        , knob (p.getFreqShiftValue())
        , counter (p.getKeyChangeCounter())
        , hold (hzGlassHold (p))
    {
    }

    // Exact equality, floats included: an untouched field must read back identically.
    bool operator== (const Snapshot& o) const
    {
        return targetMidi == o.targetMidi && detectedMidi == o.detectedMidi && detectedCents == o.detectedCents
               && detectedCentsValid == o.detectedCentsValid && base == o.base && centre == o.centre && knob == o.knob
               && counter == o.counter && hold == o.hold;
    }

    int targetMidi, detectedMidi;
    float detectedCents;
    bool detectedCentsValid;
    float base;
    int centre;
    float knob;
    int counter, hold;
};
} // namespace

TEST (TypedInput, SetToKeyTextBecomesATargetOrAShift)
{
    // custom switches the knob to Custom mode, and lo and hi set its range before the text is
    // applied.
    struct Case
    {
        const char* text;
        bool custom;
        float lo, hi;
        int target;   ///< expected target afterwards
        // Shift from the system key to the target: "a5" is MIDI 81 (880 Hz) over A4 (440 Hz), so
        // 880 - 440 = 440.
        float knob;   ///< expected `freqShift`
        // The picker item is the MIDI note plus 13: A4 (69) gives 82 and A5 (81) gives 94.
        int pickerId; ///< expected Set to Key picker item, 0 = left alone
        bool holdsHzGlass;
    };

    // System key A4, target A4, Set to Key cents off.
    const Case cases[] = {
        { "A4", false, -5000, 5000, 69, 0.0f, 82, false },
        { "a5", false, -5000, 5000, 81, 440.0f, 94, false },
        { "100", false, -5000, 5000, 69, 100.0f, 0, true },
        { "100", true, -200, 50, 69, 50.0f, 0, true },
        { "-1k", true, -200, 50, 69, -200.0f, 0, true },
        { "1.5 khz", false, -5000, 5000, 69, 1.5f, 0, true },
        { "9k", false, -5000, 5000, 69, 5000.0f, 0, true },
        { "abc", false, -5000, 5000, 69, 0.0f, 0, true }, // not a note, read as 0 Hz
        { "abc", true, 20, 300, 69, 20.0f, 0, true },     // ... and kept inside the Custom range
        { "C#9", false, -5000, 5000, 69, 9.0f, 0, true }, // above the range: not a note, so hertz
    };

    // Hertz are clamped to the active range: "100" with Custom -200..50 gives 50, "-1k" is -1000
    // and gives -200, and "9k" gives 5000.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "'" << c.text << "' custom " << c.custom);
        ProcessorHarness harness { 2 };
        auto& p = *harness.processor;
        p.setSetToKeyCentsEnabled (false);
        p.setSystemKeyMidi (69);
        p.setTargetMidiNote (69, true);
        // Playback can leave the range anywhere within +-5000 Hz, even above 0.
        ProcessorTestAccess::fields (p).customMinHz = c.lo;
        ProcessorTestAccess::fields (p).customMaxHz = c.hi;
        p.setCustomKnobMode (c.custom);
        const auto counter = p.getKeyChangeCounter();

        const auto update = tonvek::TypedInput::applyTypedInput (p, c.text);

        EXPECT_EQ (p.getFields().targetMidi.load(), c.target);
        EXPECT_NEAR (p.getFreqShiftValue(), c.knob, knobTolerance);
        EXPECT_EQ (update.setToKeyPickerId, c.pickerId);
        EXPECT_EQ (update.refreshSystemKeyPicker, c.pickerId > 0);
        EXPECT_FALSE (update.clearConfidenceCandidates);
        EXPECT_TRUE (update.refreshKnob);
        EXPECT_FLOAT_EQ (update.knobHz, p.getFreqShiftValue());
        // A typed hertz value holds the HzGlass lane for 48 blocks; a typed note leaves it at 0.
        EXPECT_EQ (hzGlassHold (p), c.holdsHzGlass ? 48 : 0);
        // The counter stays put because the returned update already tells the editor what to
        // refresh.
        EXPECT_EQ (p.getKeyChangeCounter(), counter); // the editor re-syncs at once
    }
}

TEST (TypedInput, TypedNoteRecentresTheCustomRange)
{
    ProcessorHarness harness { 2 };
    auto& p = *harness.processor;
    p.setSetToKeyCentsEnabled (false);
    p.setSystemKeyMidi (69);
    p.setCustomMinHz (-200.0f);
    p.setCustomMaxHz (200.0f);
    p.setCustomKnobMode (true);
    // The knob starts at 150 Hz, so the test shows that a typed note resets it to 0.
    p.setShiftHz (150.0f);

    // The spaces around the note are ignored. Eb5 is MIDI 75 at 622.254 Hz, so the Custom range is
    // centred on 75 with a base shift of 622.254 - 440 = 182.254 Hz and the knob at 0.
    const auto update = tonvek::TypedInput::applyTypedInput (p, " Eb5 ");
    EXPECT_EQ (p.getFields().targetMidi.load(), 75);
    EXPECT_EQ (update.setToKeyPickerId, 75 + 13);
    EXPECT_EQ (p.getFields().customCentreMidi.load(), 75);
    EXPECT_NEAR (p.getFields().customBaseShiftHz.load(), 622.254f - 440.0f, 0.01f);
    EXPECT_NEAR (p.getFreqShiftValue(), 0.0f, knobTolerance);
    EXPECT_FLOAT_EQ (update.knobHz, p.getFreqShiftValue());
}

TEST (TypedInput, BlankTextChangesNothingAtAll)
{
    // Empty text, spaces, and a mix of tab, space and newline must all leave the processor
    // unchanged and request no refresh.
    for (const auto* text : { "", "   ", "\t \n" })
    {
        ProcessorHarness harness { 2 };
        auto& p = *harness.processor;
        p.setShiftHz (33.0f);
        const Snapshot before (p);

        const auto update = tonvek::TypedInput::applyTypedInput (p, text);
        EXPECT_TRUE (Snapshot (p) == before) << "'" << text << "'";
        EXPECT_EQ (update.setToKeyPickerId, 0);
        EXPECT_FALSE (update.refreshSystemKeyPicker);
        EXPECT_FALSE (update.refreshKnob);
    }
}

TEST (TypedInput, SystemKeyTextSetsTheKeyAndKeepsItsCents)
{
    ProcessorHarness harness { 2 };
    auto& p = *harness.processor;
    p.setSetToKeyCentsEnabled (false);
    p.setTargetMidiNote (81, false);
    p.setDetectedCentsValue (-12.0f);
    // Candidates from an earlier detection are preloaded so that clearing them can be seen.
    ProcessorTestAccess::detection (p).confidenceCount.store (2);
    ProcessorTestAccess::detection (p).confidenceSelected.store (1);

    // "a4" sets the detected key to MIDI 69 at 440 Hz and keeps its -12 cents. The target A5
    // stays, so the knob becomes 880 - 440 = 440 Hz.
    const auto update = tonvek::TypedInput::applyDetectedKeyText (p, "a4");
    EXPECT_EQ (p.getFields().detectedMidi.load(), 69);
    EXPECT_FLOAT_EQ (p.getFields().detectedHz.load(), 440.0f);
    EXPECT_FLOAT_EQ (p.getFields().detectedCents.load(), -12.0f);
    EXPECT_TRUE (p.getFields().detectedCentsValid.load());
    EXPECT_EQ (p.getFields().targetMidi.load(), 81);
    EXPECT_NEAR (p.getFreqShiftValue(), 440.0f, knobTolerance);

    EXPECT_TRUE (update.clearConfidenceCandidates);
    EXPECT_EQ (p.getDetectionState().confidenceCount.load(), 0); // the last detection's candidates no longer apply
    EXPECT_EQ (p.getDetectionState().confidenceSelected.load(), 0);
    EXPECT_TRUE (update.refreshSystemKeyPicker);
    EXPECT_EQ (update.setToKeyPickerId, 81 + 13);
    EXPECT_TRUE (update.refreshKnob);
    EXPECT_FLOAT_EQ (update.knobHz, p.getFreqShiftValue());
    EXPECT_EQ (hzGlassHold (p), 0);
}

TEST (TypedInput, UnreadableSystemKeyOnlyShowsTheKeyAgain)
{
    // Hertz ("440") and "C#8" are not taken as a system key. The update only refreshes the picker
    // so it shows the key it had.
    for (const auto* text : { "xyz", "", "   ", "440", "C#8" })
    {
        ProcessorHarness harness { 2 };
        auto& p = *harness.processor;
        p.setSystemKeyMidi (64);
        p.setTargetMidiNote (67, false);
        const Snapshot before (p);

        const auto update = tonvek::TypedInput::applyDetectedKeyText (p, text);
        EXPECT_TRUE (Snapshot (p) == before) << "'" << text << "'";
        EXPECT_TRUE (update.refreshSystemKeyPicker);
        EXPECT_FALSE (update.clearConfidenceCandidates);
        EXPECT_EQ (update.setToKeyPickerId, 0);
        EXPECT_FALSE (update.refreshKnob);
    }
}
