/*
 * Tests how the processor turns a system key, a target note and optional cents into a frequency
 * shift, and how that shift lands on the knob parameter, both in the normal mode and in Custom
 * mode, where it is split between a stored base and a knob held to a custom range. The fixture
 * builds a processor through the harness and reaches its atomic fields through the test-access
 * helper. Cases stage state by writing those fields directly, then call the public setters. Later
 * groups cover freezing the semitone width, the key-change counter, host pulses on the two step
 * parameters (these only act when pending updates are handled) and MIDI note-ons that pick a
 * target during processBlock.
 */
#include "processing/ParameterLayout.h"
#include "support/DetectionFixtures.h"
#include "support/ProcessorHarness.h"
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
// Equal-tempered note frequencies worked out in double precision, independently of the product.
using DetectionFixtures::noteHz;

// The knob is a float parameter over -5000 ... 5000: it holds about 0.001 Hz.
constexpr float knobTolerance = 0.002f;

class SetToKey : public ::testing::Test
{
protected:
    // These three members depend on each other in declaration order. The harness must exist before
    // its processor is bound, and the processor before its fields are looked up, so reordering
    // them would bind to objects not yet built.
    ProcessorHarness harness { 2 };
    TonvekAudioProcessor& p = *harness.processor;
    tonvek::ProcessorFields& f = ProcessorTestAccess::fields (p);

    float knob() const { return p.getFreqShiftValue(); }
    // In Custom mode before any freeze, the cases below expect this to be customBaseShiftHz plus
    // the knob. For example, twelve steps up from A4 with a range of -200 ... 200 give a base of
    // 240 and a knob of 200, an effective 440 Hz.
    float effective() const { return p.getEffectiveShiftHz(); }
    int counter() const { return p.getKeyChangeCounter(); }

    // The id must name a parameter in the tree, because the lookup's result is dereferenced
    // without a check.
    juce::AudioProcessorParameter& param (const char* id) { return *p.getParameterTree().getParameter (id); }

    /** Custom mode with the given range, system key and target `note`, knob centred there. */
    void customAt (int note, float lo, float hi)
    {
        // Cents are switched off so the shift depends on whole notes only. Key and target are the
        // same note, so the shift is exactly 0 before Custom mode takes it as its base.
        f.setToKeyCentsEnabled = false;
        p.setSystemKeyMidi (note);
        p.setTargetMidiNote (note, true);
        f.customMinHz = lo;
        f.customMaxHz = hi;
        // Custom mode is switched on last, after the range is written, so it centres on this note
        // using this row's range.
        p.setCustomKnobMode (true);
    }

    // The sign of n picks the direction and its magnitude the number of single pulses: steps (-2)
    // makes two pulses of -1, and steps (0) makes none.
    void steps (int n)
    {
        for (int i = 0; i < std::abs (n); ++i)
            p.pulseKeyStep (n > 0 ? 1 : -1);
    }
};

/** Records what a host sees of one parameter: values and gesture edges. */
struct HostRecorder : juce::AudioProcessorParameter::Listener
{
    // Normalised values, in the order the host would receive them.
    std::vector<float> values;
    // true for each gesture begin, false for each end.
    std::vector<bool> gestures;
    void parameterValueChanged (int, float v) override { values.push_back (v); }
    void parameterGestureChanged (int, bool starting) override { gestures.push_back (starting); }
};
} // namespace

//==============================================================================
TEST_F (SetToKey, ShiftMovesTheSystemKeyOntoTheTarget)
{
    // One row per system key and target, with the cents state staged before the notes are set and
    // the expected shift in Hz.
    struct Case
    {
        int key, target;
        bool centsOn;
        float targetCents, detectedCents;
        bool detectedValid;
        double expected;
    };

    // A4 to A5 doubles 440 Hz, so the shift is +440; A4 to A3 halves it, so -220. Target cents of
    // 2.5 and 3.5 round to 2 and 4. The last two rows span the whole note range -12 ... 108 in
    // both directions.
    const Case cases[] = {
        { 69, 81, false, 0, 0, false, 440.0 },
        { 69, 57, false, 0, 0, false, -220.0 },
        { 69, 69, false, 37, 12, true, 0.0 }, // cents off: cents play no part
        { 69, 69, true, 10, 10, true, 0.0 },
        { 69, 69, true, 10, 10, false, noteHz (69, 10) - 440.0 }, // about 2.55 Hz
        { 69, 70, true, -20, 30, true, noteHz (70, -20) - noteHz (69, 30) },
        { 69, 69, true, 2.5f, 0, false, noteHz (69, 2) - 440.0 }, // whole cents, halves to even
        { 69, 69, true, 3.5f, 0, false, noteHz (69, 4) - 440.0 },
        { -12, 108, false, 0, 0, false, noteHz (108) - noteHz (-12) }, // about 4181.9 Hz
        { 108, -12, false, 0, 0, false, noteHz (-12) - noteHz (108) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "key " << c.key << " target " << c.target << " cents " << c.centsOn);
        // The cents fields are written directly, then the key, then the target last, so the shift
        // read back belongs to this row's key and target.
        f.setToKeyCentsEnabled = c.centsOn;
        f.targetCents = c.targetCents;
        f.detectedCents = c.detectedCents;
        f.detectedCentsValid = c.detectedValid;
        p.setSystemKeyMidi (c.key);
        p.setTargetMidiNote (c.target, false);

        const auto s = p.getSetToKeyShiftHz (c.target);
        // A same-note row must give exactly 0, not just a value within the tolerance.
        if (c.expected == 0.0)
        {
            EXPECT_EQ (s, 0.0f);
        }
        // The tolerance is 2 mHz plus a relative share for large shifts; at about 4181.9 Hz the
        // relative part adds about 8.4 mHz.
        EXPECT_NEAR (s, c.expected, 2e-3 + 2e-6 * std::abs (c.expected));
        // The knob gets one more millihertz than the computed shift, since it is stored in the
        // float parameter.
        EXPECT_NEAR (knob(), c.expected, 3e-3 + 2e-6 * std::abs (c.expected));
        EXPECT_EQ (f.targetMidi.load(), c.target);
    }

    // These pin the approximate figures quoted in the table's comments to the fixture's note
    // frequencies.
    EXPECT_NEAR (noteHz (69, 10) - 440.0, 2.55, 0.01);
    EXPECT_NEAR (noteHz (108) - noteHz (-12), 4181.9, 0.05);
}

TEST_F (SetToKey, SystemKeyStoresItsFrequencyKeepsCentsAndReappliesTheTarget)
{
    f.setToKeyCentsEnabled = false;
    // The target is set before the key, so setting the key must re-apply target 81 on its own,
    // putting 880 - 440 = 440 Hz on the knob.
    p.setTargetMidiNote (81, false);
    p.setSystemKeyMidi (69);
    EXPECT_EQ (f.detectedMidi.load(), 69);
    EXPECT_FLOAT_EQ (f.detectedHz.load(), 440.0f);
    EXPECT_NEAR (knob(), 440.0f, knobTolerance);

    f.detectedCents = 25.0f;
    f.detectedCentsValid = true;
    // 500 lies above the note range and is stored as 108, while the cents written just before
    // survive the key change.
    p.setSystemKeyMidi (500);
    EXPECT_EQ (f.detectedMidi.load(), 108);
    EXPECT_FLOAT_EQ (f.detectedCents.load(), 25.0f);
    EXPECT_TRUE (f.detectedCentsValid.load());
    // The re-applied shift now runs from key 108 down to target 81, a large negative value.
    EXPECT_NEAR (knob(), noteHz (81) - noteHz (108), 0.01);
}

TEST_F (SetToKey, ShiftWritesClampToTheKnobRangeAndIgnoreNaN)
{
    // Writes beyond the knob's -5000 ... 5000 clamp to its ends, and a NaN write leaves the
    // previous 12.5 Hz in place.
    p.setShiftHz (7000.0f);
    EXPECT_FLOAT_EQ (knob(), 5000.0f);
    p.setShiftHz (-1.0e9f);
    EXPECT_FLOAT_EQ (knob(), -5000.0f);
    p.setShiftHz (12.5f);
    p.setShiftHz (std::nanf (""));
    EXPECT_NEAR (knob(), 12.5f, knobTolerance);

    f.customMinHz = -200.0f;
    f.customMaxHz = 50.0f;
    // The mode flag is set directly, so no base is computed and only the narrower clamp of -200
    // ... 50 applies: 300 becomes 50 and -300 becomes -200.
    f.customKnobMode = true;
    p.setShiftHz (300.0f);
    EXPECT_NEAR (knob(), 50.0f, knobTolerance);
    p.setShiftHz (-300.0f);
    EXPECT_NEAR (knob(), -200.0f, knobTolerance);
}

TEST_F (SetToKey, ShiftWriteSendsOneGestureAndNotifiesOnlyOnAChange)
{
    HostRecorder host;
    auto& shift = param (tonvek::Parameters::freqShiftId);
    p.setShiftHz (100.0f);
    // The listener is attached after the first write, so repeating the same 100 Hz must still
    // produce one begin and one end gesture but no value change.
    shift.addListener (&host);

    p.setShiftHz (100.0f);
    EXPECT_TRUE (host.values.empty());
    EXPECT_EQ (host.gestures, (std::vector<bool> { true, false }));

    p.setShiftHz (-20.0f);
    ASSERT_EQ (host.values.size(), 1u);
    // The host sees the value normalised over the knob's range: (-20 + 5000) / 10000 = 0.498.
    EXPECT_NEAR (host.values[0], (-20.0f + 5000.0f) / 10000.0f, 1e-6f);
    shift.removeListener (&host);
}

//==============================================================================
TEST_F (SetToKey, CustomRangeSplitsTheShiftBetweenBaseAndKnob)
{
    customAt (69, -200.0f, 200.0f);
    EXPECT_NEAR (knob(), 0.0f, knobTolerance);
    EXPECT_FLOAT_EQ (f.customBaseShiftHz.load(), 0.0f);

    // One step to A#4 is 466.16 - 440 = 26.16 Hz, inside the ±200 range, so the knob takes all of
    // it.
    steps (1);
    EXPECT_EQ (f.targetMidi.load(), 70);
    EXPECT_NEAR (knob(), 26.16f, 0.01f);
    EXPECT_NEAR (f.customBaseShiftHz.load(), 0.0f, 1e-3f);

    // Eleven more steps reach A5, 440 Hz up; the knob stops at the range top of 200 and the base
    // carries the remaining 240.
    steps (11);
    EXPECT_EQ (f.targetMidi.load(), 81);
    EXPECT_NEAR (knob(), 200.0f, knobTolerance);
    EXPECT_NEAR (f.customBaseShiftHz.load(), 240.0f, 0.01f);
    EXPECT_NEAR (effective(), 440.0f, 0.01f);

    // Picking a note recentres: the base takes the whole shift, the knob returns to 0.
    p.setTargetMidiNote (57, true);
    // A3 is 220 Hz, so the base becomes 220 - 440 = -220 Hz.
    EXPECT_EQ (f.customCentreMidi.load(), 57);
    EXPECT_NEAR (f.customBaseShiftHz.load(), -220.0f, 0.01f);
    EXPECT_NEAR (knob(), 0.0f, knobTolerance);
}

TEST_F (SetToKey, RecentringPutsTheKnobAtTheRangePointNearestZero)
{
    struct Case
    {
        float lo, hi, knob;
    };
    // Ranges that do not contain 0 only arise from MotionRec playback of the range lanes.
    const Case cases[] = { { -200.0f, 200.0f, 0.0f }, { 30.0f, 200.0f, 30.0f }, { -200.0f, -40.0f, -40.0f } };

    for (const auto& c : cases)
    {
        // Each row starts from a full range so Custom mode is switched on fresh, then the row's
        // range is written directly before recentring on C5.
        customAt (69, -5000.0f, 5000.0f);
        f.customMinHz = c.lo;
        f.customMaxHz = c.hi;
        p.setTargetMidiNote (72, true);
        // The knob sits at 0 clamped into the range: 0 for -200 ... 200, 30 for 30 ... 200 and -40
        // for -200 ... -40.
        EXPECT_NEAR (knob(), c.knob, knobTolerance) << c.lo << " ... " << c.hi;
        // In every row the base still holds the whole C5 shift, about 523.25 - 440 = 83.25 Hz.
        EXPECT_NEAR (f.customBaseShiftHz.load(), noteHz (72) - 440.0, 0.01);
        // Switching Custom off lets the next row's customAt switch it on again.
        p.setCustomKnobMode (false);
    }
}

TEST_F (SetToKey, FreezeKeepsTheSemitoneWidthUntilATargetIsPicked)
{
    customAt (69, -200.0f, 200.0f);
    // Freezing at A4 records the width of the semitone above it, 466.16 - 440 = 26.16 Hz, and
    // anchors at target 69 with a shift of 0.
    p.setCustomKeyFrozen (true);
    EXPECT_TRUE (f.customKeyFrozen.load());
    EXPECT_NEAR (f.freezeSemitoneHz.load(), 26.16f, 0.01f);
    EXPECT_EQ (f.freezeAnchorTargetMidi.load(), 69);
    EXPECT_NEAR (f.freezeAnchorShiftHz.load(), 0.0f, 1e-3f);

    steps (3);
    // Three frozen steps add 3 × 26.16 = 78.49 Hz to the anchor, instead of giving the real C5
    // shift.
    EXPECT_NEAR (effective(), 78.49f, 0.01f); // not the 83.25 Hz of C5

    // Picking a target re-anchors at its real shift and recentres the knob, while keeping the
    // frozen width.
    p.setTargetMidiNote (72, true);
    EXPECT_NEAR (effective(), 83.25f, 0.01f);
    EXPECT_EQ (f.freezeAnchorTargetMidi.load(), 72);
    EXPECT_NEAR (f.freezeAnchorShiftHz.load(), 83.25f, 0.01f);
    EXPECT_NEAR (f.freezeSemitoneHz.load(), 26.16f, 0.01f);
    EXPECT_NEAR (knob(), 0.0f, knobTolerance);

    // Steps after the jump keep the old width from the new anchor.
    steps (-2);
    // 83.25 - 52.32 = 30.93 Hz, with the target now at 70.
    EXPECT_NEAR (effective(), 83.25f - 2.0f * 26.16f, 0.02f);

    // Unfreezing re-applies the real Set to Key shift of the current target (A#4).
    p.setCustomKeyFrozen (false);
    EXPECT_FALSE (f.customKeyFrozen.load());
    EXPECT_NEAR (effective(), noteHz (70) - 440.0, 0.01);
}

TEST_F (SetToKey, FreezeAnchorsAtTheEffectiveShiftAndWidthOfTheSemitoneAboveTheTarget)
{
    customAt (69, -200.0f, 200.0f);
    p.setTargetMidiNote (108, false); // the base carries what the range cannot
    // With the knob held to 200, the base holds the rest of the shift to 108. Moving the knob to
    // -150 then puts the effective shift 350 Hz under the real one.
    p.setShiftHz (-150.0f);
    const auto anchor = effective();
    ASSERT_NEAR (anchor, noteHz (108) - 440.0 - 200.0 - 150.0, 0.02);

    p.setCustomKeyFrozen (true);
    EXPECT_NEAR (f.freezeAnchorShiftHz.load(), anchor, 0.01f);
    // 108 has no note above it in the range, so the width comes from the semitone below.
    EXPECT_NEAR (f.freezeSemitoneHz.load(), noteHz (108) - noteHz (107), 0.05); // target 108 uses 107 ... 108
    // Freezing also recentres on the target, moving the knob to 0 while the effective shift stays
    // at the anchor.
    EXPECT_EQ (f.customCentreMidi.load(), 108);
    EXPECT_NEAR (knob(), 0.0f, knobTolerance);
    EXPECT_NEAR (effective(), anchor, 0.01f);
}

TEST_F (SetToKey, FreezeOutsideCustomModeStaysOff)
{
    // Outside Custom mode the call changes no field and does not advance the counter.
    const auto before = counter();
    const auto width = f.freezeSemitoneHz.load();
    p.setCustomKeyFrozen (true);
    EXPECT_FALSE (f.customKeyFrozen.load());
    EXPECT_FLOAT_EQ (f.freezeSemitoneHz.load(), width);
    EXPECT_EQ (counter(), before);
}

TEST_F (SetToKey, KeyStepsStopAtTheEndsOfTheNoteRange)
{
    p.setTargetMidiNote (108, false);
    // Steps stop at 108 and -12 rather than wrapping.
    p.pulseKeyStep (1);
    EXPECT_EQ (f.targetMidi.load(), 108);
    p.setTargetMidiNote (-12, false);
    p.pulseKeyStep (-1);
    EXPECT_EQ (f.targetMidi.load(), -12);
    p.pulseKeyStep (-7); // any negative direction is one step down
    EXPECT_EQ (f.targetMidi.load(), -12);
    // Only the sign counts, so +5 makes one step, from -12 to -11.
    p.pulseKeyStep (5);
    EXPECT_EQ (f.targetMidi.load(), -11);
}

//==============================================================================
TEST_F (SetToKey, CentsEditsRoundClampAndReapplyButNotWhileFrozen)
{
    p.setSystemKeyMidi (69);
    p.setTargetMidiNote (69, false);

    // 10.4 rounds to 10 cents and the shift is re-applied as A4 + 10 cents minus 440 Hz.
    p.setTargetCentsValue (10.4f);
    EXPECT_FLOAT_EQ (f.targetCents.load(), 10.0f);
    EXPECT_NEAR (knob(), noteHz (69, 10) - 440.0, knobTolerance);

    // 250 clamps to +100 cents and marks the detected cents valid, so the key side now sits 100
    // cents above A4.
    p.setDetectedCentsValue (250.0f);
    EXPECT_FLOAT_EQ (f.detectedCents.load(), 100.0f);
    EXPECT_TRUE (f.detectedCentsValid.load());
    EXPECT_NEAR (knob(), noteHz (69, 10) - noteHz (69, 100), knobTolerance);

    p.setTargetCentsValue (-0.5f); // halves to even
    EXPECT_FLOAT_EQ (f.targetCents.load(), 0.0f);
    // A NaN cents value leaves the stored 0 unchanged.
    p.setTargetCentsValue (std::nanf (""));
    EXPECT_FLOAT_EQ (f.targetCents.load(), 0.0f);

    f.customMinHz = -200.0f;
    f.customMaxHz = 200.0f;
    p.setCustomKnobMode (true);
    // Freezing needs Custom mode, which is switched on first. While frozen, both cents setters
    // change nothing, and the counter does not move.
    p.setCustomKeyFrozen (true);
    const auto before = counter();
    const auto shift = effective();
    p.setTargetCentsValue (40.0f);
    p.setDetectedCentsValue (-40.0f);
    EXPECT_FLOAT_EQ (f.targetCents.load(), 0.0f);
    EXPECT_FLOAT_EQ (f.detectedCents.load(), 100.0f);
    EXPECT_FLOAT_EQ (effective(), shift);
    EXPECT_EQ (counter(), before);
}

TEST_F (SetToKey, SwitchingSetToKeyCentsOnAdoptsTheDetectedCents)
{
    // With Set to Key cents off, detected cents of 30 play no part and the same-note shift is 0.
    p.setSetToKeyCentsEnabled (false);
    p.setDetectedCentsValue (30.0f);
    p.setSystemKeyMidi (69);
    p.setTargetMidiNote (69, false);
    ASSERT_NEAR (knob(), 0.0f, knobTolerance);

    // Switching on copies the valid detected 30 cents into the target cents, so key and target
    // carry the same cents and the shift stays exactly 0.
    p.setSetToKeyCentsEnabled (true);
    EXPECT_FLOAT_EQ (f.targetCents.load(), 30.0f);
    EXPECT_EQ (p.getSetToKeyShiftHz (69), 0.0f);
    EXPECT_NEAR (knob(), 0.0f, knobTolerance);

    // Without valid detected cents nothing is adopted.
    p.setSetToKeyCentsEnabled (false);
    f.targetCents = 5.0f;
    f.detectedCentsValid = false;
    p.setSetToKeyCentsEnabled (true);
    // Invalid detected cents leave the target's 5 cents in place, so the shift becomes A4 + 5
    // cents minus 440 Hz.
    EXPECT_FLOAT_EQ (f.targetCents.load(), 5.0f);
    EXPECT_NEAR (knob(), noteHz (69, 5) - 440.0, knobTolerance);
}

//==============================================================================
TEST_F (SetToKey, KnobModeSwitchKeepsTheEffectiveShift)
{
    // Knob at 300 Hz, system key = target, range -200 ... 200.
    p.setShiftHz (300.0f);
    f.customMinHz = -200.0f;
    f.customMaxHz = 200.0f;
    // Key and target are the same note, so the base is 0 and the 300 Hz knob clamps to the range
    // top of 200.
    p.setCustomKnobMode (true);
    EXPECT_TRUE (f.customKnobMode.load());
    EXPECT_FLOAT_EQ (f.customBaseShiftHz.load(), 0.0f);
    EXPECT_NEAR (knob(), 200.0f, knobTolerance);
    EXPECT_NEAR (effective(), 200.0f, knobTolerance);

    p.setCustomKeyFrozen (true);
    // Leaving Custom mode also ends the freeze and writes back base + knob = 200 Hz.
    p.setCustomKnobMode (false);
    EXPECT_FALSE (f.customKnobMode.load());
    EXPECT_FALSE (f.customKeyFrozen.load());
    EXPECT_FLOAT_EQ (f.customBaseShiftHz.load(), 0.0f);
    EXPECT_NEAR (knob(), 200.0f, knobTolerance);
}

TEST_F (SetToKey, SwitchingToCustomPutsTheTargetShiftIntoTheBase)
{
    f.setToKeyCentsEnabled = false;
    p.setSystemKeyMidi (69);
    p.setTargetMidiNote (81, false);
    // A5 is 440 Hz above A4, so the knob now sits 30 Hz past the target shift.
    p.setShiftHz (470.0f); // the user moved the knob 30 Hz past the target

    // Switching on centres on A5: the base takes the 440 Hz target shift and the knob keeps the 30
    // Hz remainder.
    p.setCustomKnobMode (true);
    EXPECT_EQ (f.customCentreMidi.load(), 81);
    EXPECT_NEAR (f.customBaseShiftHz.load(), 440.0f, 0.01f);
    EXPECT_NEAR (knob(), 30.0f, knobTolerance);
    EXPECT_NEAR (effective(), 470.0f, knobTolerance);

    // Switching back writes the effective shift, limited to +-5000.
    f.customBaseShiftHz = 4990.0f;
    // Base 4990 + knob 30 = 5020, which is written back as 5000.
    p.setCustomKnobMode (false);
    EXPECT_FLOAT_EQ (knob(), 5000.0f);
}

// Each row runs in its own harness so no earlier row's mode or freeze carries over. The counter is
// read only around the action, so whatever setup does is not counted.
TEST (SetToKeyCounter, CountsChangesMadeOutsideTheEditorHandlers)
{
    using Op = std::function<void (TonvekAudioProcessor&)>;
    struct Case
    {
        const char* what;
        Op setup, action;
        int increments;
    };

    // The setups are nothing, Custom mode on, or Custom on and then frozen, since freezing outside
    // Custom stays off.
    const Op none = [] (TonvekAudioProcessor&) {};
    const Op custom = [] (TonvekAudioProcessor& p) { p.setCustomKnobMode (true); };
    const Op frozen = [] (TonvekAudioProcessor& p) { p.setCustomKnobMode (true); p.setCustomKeyFrozen (true); };

    // Key, step, mode, freeze and cents changes count once each. Target and shift writes, a zero
    // step, switching to the mode already set, freezing outside Custom and cents edits while
    // frozen count none.
    const Case cases[] = {
        { "setTargetMidiNote, recentre", none, [] (TonvekAudioProcessor& p) { p.setTargetMidiNote (64, true); }, 0 },
        { "setTargetMidiNote, step", none, [] (TonvekAudioProcessor& p) { p.setTargetMidiNote (64, false); }, 0 },
        { "applyCustomTargetShift", custom, [] (TonvekAudioProcessor& p) { p.applyCustomTargetShift (65, false); }, 0 },
        { "setShiftHz", none, [] (TonvekAudioProcessor& p) { p.setShiftHz (12.0f); }, 0 },
        { "setSystemKeyMidi", none, [] (TonvekAudioProcessor& p) { p.setSystemKeyMidi (62); }, 1 },
        { "pulseKeyStep +1", none, [] (TonvekAudioProcessor& p) { p.pulseKeyStep (1); }, 1 },
        { "pulseKeyStep 0", none, [] (TonvekAudioProcessor& p) { p.pulseKeyStep (0); }, 0 },
        { "Custom on", none, [] (TonvekAudioProcessor& p) { p.setCustomKnobMode (true); }, 1 },
        { "Custom off", custom, [] (TonvekAudioProcessor& p) { p.setCustomKnobMode (false); }, 1 },
        { "Original again", none, [] (TonvekAudioProcessor& p) { p.setCustomKnobMode (false); }, 0 },
        { "freeze outside Custom", none, [] (TonvekAudioProcessor& p) { p.setCustomKeyFrozen (true); }, 0 },
        { "freeze on", custom, [] (TonvekAudioProcessor& p) { p.setCustomKeyFrozen (true); }, 1 },
        { "freeze off", frozen, [] (TonvekAudioProcessor& p) { p.setCustomKeyFrozen (false); }, 1 },
        { "target cents", none, [] (TonvekAudioProcessor& p) { p.setTargetCentsValue (5.0f); }, 1 },
        { "detected cents", none, [] (TonvekAudioProcessor& p) { p.setDetectedCentsValue (5.0f); }, 1 },
        { "cents while frozen", frozen, [] (TonvekAudioProcessor& p) { p.setTargetCentsValue (5.0f); }, 0 },
        { "Set to Key cents", none, [] (TonvekAudioProcessor& p) { p.setSetToKeyCentsEnabled (false); }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProcessorHarness harness { 2 };
        auto& p = *harness.processor;
        c.setup (p);
        const auto before = p.getKeyChangeCounter();
        c.action (p);
        EXPECT_EQ (p.getKeyChangeCounter() - before, c.increments);
    }
}

//==============================================================================
TEST_F (SetToKey, HostPulsesOfTheStepParametersBecomeStepsOnTheMessageThread)
{
    auto& up = param (tonvek::Parameters::keyStepUpId);
    const auto before = counter();

    // Three pulses before the message thread runs, ending raised.
    for (const auto v : { 1.0f, 0.3f, 1.0f, 0.0f, 1.0f })
        up.setValueNotifyingHost (v);
    // 60 is the target the processor starts with.
    EXPECT_EQ (f.targetMidi.load(), 60); // nothing happens on the calling thread

    p.handleUpdateNowIfNeeded();
    // Handling pending updates applies all three steps, from 60 to 63 with one count each, and
    // puts the parameter back to 0.
    EXPECT_EQ (f.targetMidi.load(), 63);
    EXPECT_EQ (counter() - before, 3);
    EXPECT_EQ (up.getValue(), 0.0f);

    // The reset itself is not a step.
    p.handleUpdateNowIfNeeded();
    EXPECT_EQ (f.targetMidi.load(), 63);

    // Up and down pulses in one interval cancel out.
    auto& down = param (tonvek::Parameters::keyStepDownId);
    // Two down pulses and one up pulse arrive in one interval, a net step down from 63 to 62, and
    // both parameters are reset.
    down.setValueNotifyingHost (1.0f);
    down.setValueNotifyingHost (0.0f);
    down.setValueNotifyingHost (1.0f);
    up.setValueNotifyingHost (1.0f);
    p.handleUpdateNowIfNeeded();
    EXPECT_EQ (f.targetMidi.load(), 62);
    EXPECT_EQ (up.getValue(), 0.0f);
    EXPECT_EQ (down.getValue(), 0.0f);
}

TEST_F (SetToKey, HostStepsStayInsideTheNoteRange)
{
    auto& up = param (tonvek::Parameters::keyStepUpId);
    auto& down = param (tonvek::Parameters::keyStepDownId);

    p.setTargetMidiNote (107, false);
    // Each pair writes 1 then 0, so three pulses arrive, but from 107 only one step fits before
    // 108.
    for (int i = 0; i < 3; ++i)
    {
        up.setValueNotifyingHost (1.0f);
        up.setValueNotifyingHost (0.0f);
    }
    p.handleUpdateNowIfNeeded();
    EXPECT_EQ (f.targetMidi.load(), 108);

    f.targetMidi = 127; // MotionRec playback may leave a target above the range
    down.setValueNotifyingHost (1.0f);
    p.handleUpdateNowIfNeeded();
    // One step down from 127 lands on 108, not 126, because the result is held inside the range.
    EXPECT_EQ (f.targetMidi.load(), 108);

    p.setTargetMidiNote (-11, false);
    // Here each pair writes 0 then 1, so each ends on a rise, and from -11 only one of the three
    // steps fits.
    for (int i = 0; i < 3; ++i)
    {
        down.setValueNotifyingHost (0.0f);
        down.setValueNotifyingHost (1.0f);
    }
    p.handleUpdateNowIfNeeded();
    EXPECT_EQ (f.targetMidi.load(), -12);
}

TEST_F (SetToKey, KeyButtonsPulseTheStepParameterWithoutCountingAsHostSteps)
{
    auto& up = param (tonvek::Parameters::keyStepUpId);
    HostRecorder host;
    up.addListener (&host);

    // The button path raises and lowers the parameter within one gesture, so handling updates
    // afterwards must not add a second step: 60 becomes 61, not 62.
    p.pulseKeyStep (1);
    p.handleUpdateNowIfNeeded();
    up.removeListener (&host);

    EXPECT_EQ (f.targetMidi.load(), 61);
    EXPECT_EQ (up.getValue(), 0.0f);
    EXPECT_EQ (host.values, (std::vector<float> { 1.0f, 0.0f }));
    EXPECT_EQ (host.gestures, (std::vector<bool> { true, false }));
}

//==============================================================================
namespace
{
struct NoteOn
{
    int note;
    juce::uint8 velocity;
};

/** Runs one block with the given note-ons through processBlock; returns the MIDI left in the buffer. */
int playBlock (TonvekAudioProcessor& processor, const std::vector<NoteOn>& notes, int numSamples = 256)
{
    // Two silent channels; only the MIDI matters here.
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    juce::MidiBuffer midi;
    int position = 0;
    // Each note-on gets the next sample position so the order of the notes is fixed, and a
    // note-off for note 40 follows them all.
    for (const auto& n : notes)
        midi.addEvent (juce::MidiMessage::noteOn (1, n.note, n.velocity), position++);
    midi.addEvent (juce::MidiMessage::noteOff (1, 40), position);
    processor.processBlock (buffer, midi);
    // This is the count left after processBlock. The cases expect 0, so the processor must leave
    // no MIDI in the buffer, note-offs included.
    return midi.getNumEvents();
}
} // namespace

TEST_F (SetToKey, MidiNoteOnsBecomeTargets)
{
    struct Case
    {
        int rangeMode, startTarget;
        std::vector<NoteOn> notes;
        int numSamples, expected;
        bool counted = true; ///< a note-on was taken
    };

    // With range mode 0, a note keeps its pitch class and moves into the octave of the current
    // target. Target 60 takes 31 as 67, target 50 takes 64 as 52, target -1 takes 60 as -12 and
    // target -5 takes 61 as -11. From 108 the note would become 109, above the range, so 108
    // stays, though the note-on still counts. With mode 1 the note is taken as played, and 127
    // becomes 108.
    const Case cases[] = {
        { 1, 60, { { 64, 0 } }, 256, 60, false },        // velocity 0 is a note-off
        { 1, 60, { { 64, 100 }, { 67, 90 } }, 256, 67 }, // the later note-on wins
        { 1, 60, { { 64, 100 }, { 67, 0 } }, 256, 64 },
        { 0, 60, { { 31, 100 } }, 256, 67 }, // the target's octave
        { 0, 60, { { 67, 100 } }, 256, 67 },
        { 0, 60, { { 127, 100 } }, 256, 67 },
        { 0, 50, { { 64, 100 } }, 256, 52 },
        { 1, 50, { { 64, 100 } }, 256, 64 },
        { 0, -1, { { 60, 100 } }, 256, -12 },
        { 0, -5, { { 61, 100 } }, 256, -11 },
        { 0, 108, { { 61, 100 } }, 256, 108 }, // C#8 lies above the range
        { 1, 60, { { 127, 100 } }, 256, 108 },
        { 1, 60, { { 0, 100 } }, 256, 0 },
        { 1, 60, { { 72, 100 } }, 0, 72 }, // a block without samples still takes the note
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.rangeMode << " target " << c.startTarget << " samples " << c.numSamples);
        // The row's integer is cast to the enum so both modes share one table.
        f.midiNoteRangeMode = static_cast<tonvek::MidiNoteRange> (c.rangeMode);
        p.setTargetMidiNote (c.startTarget, false);
        const auto before = counter();

        EXPECT_EQ (playBlock (p, c.notes, c.numSamples), 0); // no MIDI comes out
        EXPECT_EQ (f.targetMidi.load(), c.expected);
        // Each taken note-on advances the counter once; a velocity 0 note is not taken.
        EXPECT_EQ (counter() - before, c.counted ? 1 : 0);
        // The knob ends at the plain Set to Key shift of the new target.
        EXPECT_NEAR (knob(), p.getSetToKeyShiftHz (c.expected), 0.01f);
    }
}

TEST_F (SetToKey, MidiNotesInCustomModeStepFromTheCentre)
{
    customAt (69, -200.0f, 200.0f);
    f.midiNoteRangeMode = tonvek::MidiNoteRange::fullRange;
    // The target follows the note to 81 as in full range mode, but the knob still stops at 200 and
    // the base carries the other 240.
    playBlock (p, { { 81, 100 } });
    EXPECT_EQ (f.targetMidi.load(), 81);
    EXPECT_EQ (f.customCentreMidi.load(), 69); // MIDI does not recentre
    EXPECT_NEAR (knob(), 200.0f, knobTolerance);
    EXPECT_NEAR (effective(), 440.0f, 0.01f);
}
