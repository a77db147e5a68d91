// The processor's named operations for the editor, and what the audio
// thread may and may not do when it changes the shift on its own.

#include "processing/ParameterLayout.h"
#include "support/ProcessorHarness.h"
#include "support/ProcessorTestAccess.h"
#include "support/RealtimeGuards.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// Rate and block size for the harnesses that name them; the time positions below are worked at
// this rate, so 22050 samples is half a second.
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
using Lane = TonvekAutomationLane;
using Engine = TonvekMotionRecEngine;

/** Every step of every lane at its default, but `lane` at valueAt (step). */
void loadLane (Engine& engine, Lane lane, const std::function<float (int)>& valueAt)
{
    // For each lane index and every one of maxStepCount steps, the chosen lane gets valueAt(step)
    // and each other lane its own defaultValue. Only the first 384 steps are in use, over 16
    // quarter notes: 24 steps per quarter note. An ASSERT in a void helper returns from the helper
    // only, so a refused swap is reported while the calling test goes on.
    Engine::TimelineSet set;
    for (int i = 0; i < Engine::numLanes; ++i)
        for (int s = 0; s < Engine::maxStepCount; ++s)
            set.lanes[static_cast<size_t> (i)][static_cast<size_t> (s)] = Engine::laneAt (i) == lane ? valueAt (s) : Engine::defaultValue (Engine::laneAt (i));
    set.stepCount = 384;
    set.loopLengthPpq = 16.0;
    ASSERT_TRUE (engine.swapTimelines (set));
}

/** Plays only `lane` from its timeline. */
void playOnly (TonvekAudioProcessor& p, Lane lane)
{
    // Master automation is switched on with the flags shown; then each lane gets the same first
    // and third flags, and the middle flag is true only for `lane`.
    p.setMasterAutomation (true, true, false);
    for (int i = 0; i < Engine::numLanes; ++i)
        p.getMotionRec().setLaneFlags (Engine::laneAt (i), true, Engine::laneAt (i) == lane, false);
}

juce::MemoryBlock stateOf (TonvekAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// getXmlFromBinary gives null when the block is not in JUCE's binary XML form, so callers assert
// on null before using the document.
std::unique_ptr<juce::XmlElement> documentOf (TonvekAudioProcessor& p)
{
    const auto block = stateOf (p);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
}

// The inverse of documentOf: copyXmlToBinary writes the binary form that getStateInformation
// produces, so setStateInformation reads it as a saved state.
void load (TonvekAudioProcessor& p, const juce::XmlElement& document)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (document, block);
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}
} // namespace

//==============================================================================
// Faults of the state load

TEST (ProcessorState, ALoadThatKeepsTheModeLeavesTheSoundAlone)
{
    // A preset recall or "Load a saved state..." while audio runs, with the
    // mode it already has: the output goes on exactly as if nothing had been
    // loaded. (Resetting the engine clicked in Bode mode and silenced
    // Pitchshifters mode for the engine's latency.)
    for (const auto pitchMode : { false, true })
    {
        SCOPED_TRACE (pitchMode ? "pitch" : "bode");
        // Twin mono processors: `loading` reloads its own state part way through, `untouched` does
        // not, and the next second of their output must match.
        ProcessorHarness loading (1, sampleRate, blockSize), untouched (1, sampleRate, blockSize);
        for (auto* h : { &loading, &untouched })
        {
            h->processor->setPitchRatioMode (pitchMode);
            h->prepare();
            h->processor->setShiftHz (40.0f);
        }

        const auto tone = TestSignals::sine (220.0, sampleRate, static_cast<int> (sampleRate));
        loading.run ({ tone }); // past the pitch engine's priming
        untouched.run ({ tone });

        const auto saved = stateOf (*loading.processor);
        loading.processor->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

        const auto after = loading.run ({ tone });
        const auto expected = untouched.run ({ tone });
        EXPECT_EQ (after, expected);
        // Equality alone would also hold if both outputs were silent; the RMS over the first 4096
        // samples after the load rules that out.
        EXPECT_GT (TestSignals::rms (after[0].data(), 4096), 0.25) << "the tone stopped";
    }
}

TEST (ProcessorState, LoadsAreCountedForTheEditor)
{
    // The editor polls this counter to load the knob mode, ranges and keys
    // again after a preset or session was loaded.
    ProcessorHarness harness;
    auto& p = *harness.processor;
    const auto saved = stateOf (p);
    // A fresh processor has counted no loads; a readable state raises the counter by exactly one.
    EXPECT_EQ (p.getStateLoadCounter(), 0);
    p.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (p.getStateLoadCounter(), 1);

    // A state that cannot be read changes nothing, and says so.
    const char junk[] = "not a state";
    // Twelve bytes including the terminating null, which the processor cannot read as a state; the
    // counter stays at 1.
    p.setStateInformation (junk, static_cast<int> (sizeof (junk)));
    EXPECT_EQ (p.getStateLoadCounter(), 1);
}

TEST (ProcessorState, AForeignRootIsSavedAsParams)
{
    ProcessorHarness harness { 2 };
    auto& p = *harness.processor;
    auto document = documentOf (p);
    ASSERT_NE (document, nullptr);
    // The root tag is replaced and targetMidi set to 67 in the same document; the load still takes
    // the attribute, and the next save writes the tag as stateType.
    document->setTagName ("SOMETHING_ELSE");
    document->setAttribute ("targetMidi", 67);

    load (p, *document);
    EXPECT_EQ (p.getFields().targetMidi.load(), 67); // loaded all the same

    const auto saved = documentOf (p);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getTagName(), tonvek::Parameters::stateType);
    EXPECT_EQ (saved->getIntAttribute ("targetMidi"), 67);
}

//==============================================================================
// What the audio thread changes on its own

TEST (ProcessorPlayback, APlayedTargetMovesTheSoundAndTheNextStepStartsFromIt)
{
    ProcessorHarness harness (1, sampleRate, blockSize, true);
    auto& p = *harness.processor;
    p.setStandaloneTempo (120.0, true);
    p.setSetToKeyCentsEnabled (false);
    p.setSystemKeyMidi (57); // A3, 220 Hz
    p.setTargetMidiNote (57, false);

    // The target lane plays E4 (64) all along.
    loadLane (p.getMotionRec(), Lane::TargetMidi, [] (int) { return 64.0f; });
    playOnly (p, Lane::TargetMidi);

    const auto out = harness.run ({ TestSignals::sine (220.0, sampleRate, static_cast<int> (sampleRate)) });
    // E4 is 440 * 2^(-5/12), about 329.63 Hz, so the shift from 220 Hz is about 109.63 Hz; the
    // peak, measured from sample 22050 on, must lie within 1 Hz of 329.63 Hz.
    const auto expectedShift = 440.0 * std::pow (2.0, (64 - 69) / 12.0) - 220.0;
    EXPECT_EQ (p.getFields().targetMidi.load(), 64);
    EXPECT_NEAR (p.getFreqShiftValue(), expectedShift, 0.01);
    EXPECT_NEAR (TestSignals::peakFrequency (out[0].data() + 22050, 22050, sampleRate, 100.0, 1000.0), 220.0 + expectedShift, 1.0);

    // Key + after playback steps from the played E4, not from A3.
    p.setMasterAutomation (false, false, false);
    // With master automation off, one step up from the played 64 gives 65; stepping from the 57
    // set before playback would have given 58.
    p.stepTargetFromEditor (1);
    EXPECT_EQ (p.getFields().targetMidi.load(), 65);
}

TEST (ProcessorRealtime, BlocksThatChangeTheShiftNeitherAllocateNorLock)
{
    // MIDI note-ons in every block, and a shift lane whose value changes in
    // every block: the audio thread changes the shift without JUCE's
    // parameter lock, and the host hears of it from the message thread.
    for (const auto path : { "midi", "playback" })
    {
        SCOPED_TRACE (path);
        // The same blocks run twice: once changing the shift through a MIDI note-on at the start
        // of each block, once through a played FreqKnob lane.
        const auto midiPath = std::string (path) == "midi";
        ProcessorHarness harness (2, sampleRate, blockSize, true);
        auto& p = *harness.processor;
        p.setStandaloneTempo (120.0, true);

        if (! midiPath)
        {
            // Step s plays (s % 97) * 3 Hz: 0 to 288 Hz, wrapping after step 96, so neighbouring
            // steps never hold the same value.
            loadLane (p.getMotionRec(), Lane::FreqKnob, [] (int step) { return static_cast<float> (step % 97) * 3.0f; });
            playOnly (p, Lane::FreqKnob);
        }

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        // MidiBuffer::ensureSize reserves storage up front, so the addEvent calls inside the
        // guarded blocks need not grow it on the heap.
        midi.ensureSize (256);
        const auto runBlocks = [&] (int count) {
            for (int b = 0; b < count; ++b)
            {
                midi.clear();
                if (midiPath)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60 + b % 12, static_cast<juce::uint8> (100)), 0);
                buffer.clear();
                p.processBlock (buffer, midi);
            }
        };

        // Eight blocks run before the guard, so whatever the first blocks set up falls outside the
        // counted region.
        runBlocks (8);
        const auto shiftBefore = p.getFreqShiftValue();
        {
            ScopedRealtimeGuard guard;
            runBlocks (48);
            EXPECT_EQ (guard.allocations(), 0);
            if (ScopedRealtimeGuard::locksAreCounted())
            {
                EXPECT_EQ (guard.locks(), 0);
            }
        }
        EXPECT_NE (p.getFreqShiftValue(), shiftBefore) << "the blocks did not change the shift";

        // The message thread hands the last value to the host.
        auto* param = p.getParameterTree().getParameter (tonvek::Parameters::freqShiftId);
        const auto playing = p.getFreqShiftValue();
        // Called in place of the processor's timer; afterwards the parameter's normalised value,
        // mapped back to hertz, must match the shift the audio thread was playing.
        p.dispatchAudioThreadChanges();
        EXPECT_NEAR (param->convertFrom0to1 (param->getValue()), playing, 0.001f);
    }
}

TEST (ProcessorRealtime, HostKeyStepsOffTheMessageThreadPostNothing)
{
    ProcessorHarness harness { 2 };
    auto& p = *harness.processor;
    p.setTargetMidiNote (60, false);
    auto* stepUp = p.getParameterTree().getParameter (tonvek::Parameters::keyStepUpId);

    // A host raises the step on its audio thread.
    std::thread audio ([&] { stepUp->setValueNotifyingHost (1.0f); });
    audio.join();

    EXPECT_FALSE (p.isUpdatePending()) << "a message was posted from the audio thread";
    EXPECT_EQ (p.getFields().targetMidi.load(), 60);

    // The processor's timer takes the step on the message thread.
    p.dispatchAudioThreadChanges();
    EXPECT_EQ (p.getFields().targetMidi.load(), 61);
    // The step parameter acts as a pulse: once dispatched, its value is back below the half-way
    // mark.
    EXPECT_LT (stepUp->getValue(), 0.5f); // the pulse is over
}

TEST (ProcessorRealtime, AHostWriteAfterAnAudioThreadWriteWins)
{
    ProcessorHarness harness (2, sampleRate, blockSize);
    auto& p = *harness.processor;
    auto* shift = p.getParameterTree().getParameter (tonvek::Parameters::freqShiftId);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 67, static_cast<juce::uint8> (100)), 0);
    // One note-on at sample 0 of a single block moves the shift; the ASSERT stops here if it did
    // not pass 100 Hz.
    p.processBlock (buffer, midi); // the audio thread moves the shift to G4
    ASSERT_GT (p.getFreqShiftValue(), 100.0f);

    shift->setValueNotifyingHost (shift->convertTo0to1 (-300.0f)); // then the host automates it
    // The host's -300 Hz arrives after the audio thread's value; after dispatch the host's value
    // must stand.
    p.dispatchAudioThreadChanges();
    EXPECT_NEAR (p.getFreqShiftValue(), -300.0f, 0.001f);
}

//==============================================================================
// Operations for the editor

TEST (ProcessorOperations, SetKeyMakesTheSystemKeyTheTargetAndTheShiftZero)
{
    // Each case sets target E4 (64) against system key A3 (57), a detected 12.4 cents and a Custom
    // base shift of 77 Hz, then checks what setTargetToSystemKey leaves.
    struct Case
    {
        const char* name;
        bool custom;
        float lo, hi; ///< Custom range (the state can hold one above 0 from playback)
        bool centsValid;
        float expectedKnob;
        float expectedTargetCents;
    };
    // The rows show the rules: the target cents take the detected 12.4 as 12 when the detection is
    // valid and 0 when not; the knob goes to 0 when the range includes 0, else to its edge nearest
    // 0, 20 or -20.
    const Case cases[] = {
        { "Original", false, -5000.0f, 5000.0f, true, 0.0f, 12.0f },
        { "Original, no detected cents", false, -5000.0f, 5000.0f, false, 0.0f, 0.0f },
        { "Custom around 0", true, -200.0f, 300.0f, true, 0.0f, 12.0f },
        { "Custom above 0", true, 20.0f, 300.0f, true, 20.0f, 12.0f },
        { "Custom below 0", true, -300.0f, -20.0f, true, -20.0f, 12.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorHarness harness { 2 };
        auto& p = *harness.processor;
        p.setSystemKeyMidi (57);
        p.setDetectedCentsValue (12.4f);
        // Written through ProcessorTestAccess rather than setters, because setCustomMinHz limits a
        // positive minimum to -1, so a range above 0 can only be put in place this way.
        ProcessorTestAccess::fields (p).detectedCentsValid = c.centsValid;
        p.setTargetMidiNote (64, false);
        p.setCustomKnobMode (c.custom);
        ProcessorTestAccess::fields (p).customMinHz = c.lo;
        ProcessorTestAccess::fields (p).customMaxHz = c.hi;
        ProcessorTestAccess::fields (p).customBaseShiftHz = 77.0f;
        const auto counter = p.getKeyChangeCounter();

        p.setTargetToSystemKey();
        EXPECT_EQ (p.getFields().targetMidi.load(), 57);
        EXPECT_EQ (p.getFields().customCentreMidi.load(), 57);
        EXPECT_EQ (p.getFields().targetCents.load(), c.expectedTargetCents);
        EXPECT_EQ (p.getFields().customBaseShiftHz.load(), 0.0f);
        EXPECT_EQ (p.getFreqShiftValue(), c.expectedKnob);
        EXPECT_EQ (p.getKeyChangeCounter(), counter + 1);
    }
}

TEST (ProcessorOperations, ACandidateBecomesTheSystemKeyAndAcceptEmptiesTheList)
{
    ProcessorHarness harness { 2 };
    auto& p = *harness.processor;
    auto& list = ProcessorTestAccess::detection (p);
    // A hand-made list of three pitch classes; index 2 holds 9, pitch class A, which should become
    // A3 (57).
    list.confidenceCount = 3;
    const int pitchClasses[] = { 0, 7, 9 };
    for (size_t i = 0; i < 3; ++i)
        list.confidencePitchClasses[i] = pitchClasses[i];
    p.setDetectedCentsValue (-8.0f);
    p.setShiftHz (300.0f);

    EXPECT_FALSE (p.chooseDetectionCandidate (3)); // no fourth candidate
    ASSERT_TRUE (p.chooseDetectionCandidate (2));
    EXPECT_EQ (p.getDetectionState().confidenceSelected.load(), 2);
    EXPECT_EQ (p.getFields().detectedMidi.load(), 57); // A3
    EXPECT_EQ (p.getFields().targetMidi.load(), 57);
    EXPECT_EQ (p.getFields().customCentreMidi.load(), 57);
    // 220 Hz is A3 without the -8 cents, which stay in the cents fields instead of in the
    // frequency.
    EXPECT_NEAR (p.getFields().detectedHz.load(), 220.0f, 0.001f);
    EXPECT_EQ (p.getFields().detectedCents.load(), -8.0f); // the cents stay
    EXPECT_EQ (p.getFields().targetCents.load(), -8.0f);
    EXPECT_EQ (p.getFreqShiftValue(), 0.0f);
    EXPECT_EQ (p.getEffectiveShiftHz(), 0.0f);

    p.acceptDetectionCandidates();
    EXPECT_EQ (p.getDetectionState().confidenceCount.load(), 0);
    EXPECT_EQ (p.getDetectionState().confidenceSelected.load(), 0);
}

TEST (ProcessorOperations, PowerOffKeepsThePlayedValuesWithinTheSettersLimits)
{
    // Playback may leave a value where no setter would (a Custom minimum at
    // +10 Hz); switching master Power off keeps each played control at its
    // last value, limited as its own control limits it.
    ProcessorHarness harness (2, sampleRate, blockSize, true);
    auto& p = *harness.processor;
    p.setStandaloneTempo (120.0, true);
    p.setCustomKnobMode (true);

    Engine::TimelineSet set;
    // Several values are ones no setter would leave as they are: a positive Custom minimum, a
    // fractional target note, a knob shift above the Custom maximum.
    const std::pair<Lane, float> played[] = {
        { Lane::FreqKnob, 250.0f },
        { Lane::CustomMinHz, 10.0f },
        { Lane::CustomMaxHz, 200.0f },
        { Lane::NegCurveAmount, 0.5f },
        { Lane::PosCurveAmount, -0.25f },
        { Lane::OriginalFineNegHz, 90.0f },
        { Lane::OriginalFinePosHz, 4000.0f },
        { Lane::TargetMidi, 62.4f },
        { Lane::HzGlass, 0.0f },
    };
    // Every step of each listed lane holds its value, so wherever playback is in the loop it plays
    // that value.
    for (const auto& [lane, value] : played)
        std::fill (set.lanes[Engine::index (lane)].begin(), set.lanes[Engine::index (lane)].end(), value);
    ASSERT_TRUE (p.getMotionRec().swapTimelines (set));
    p.setMasterAutomation (true, true, false);
    // Four silent blocks let playback write the lane values into the fields; the Custom minimum
    // shows the unlimited 10 Hz.
    harness.run ({ std::vector<float> (blockSize * 4, 0.0f) });
    ASSERT_EQ (p.getFields().customMinHz.load(), 10.0f); // as played

    p.setMasterAutomation (false, false, false);
    const auto& f = p.getFields();
    // Power off limits each field as its setter would: the 10 Hz minimum becomes -1, as
    // setCustomMinHz(100) does below, and 62.4 is held as note 62.
    EXPECT_EQ (f.customMinHz.load(), -1.0f);
    EXPECT_EQ (f.customMaxHz.load(), 200.0f);
    EXPECT_EQ (f.customNegCurveAmount.load(), 0.5f);
    EXPECT_EQ (f.customPosCurveAmount.load(), -0.25f);
    EXPECT_EQ (f.originalFineNegHz.load(), 90.0f);
    EXPECT_EQ (f.originalFinePosHz.load(), 4000.0f);
    EXPECT_EQ (f.targetMidi.load(), 62);
    // The played 250 Hz knob is limited to the Custom maximum of 200.
    EXPECT_EQ (p.getFreqShiftValue(), 200.0f); // within the Custom range
    auto* param = p.getParameterTree().getParameter (tonvek::Parameters::freqShiftId);
    EXPECT_NEAR (param->convertFrom0to1 (param->getValue()), 200.0f, 0.001f); // and the host knows
}

TEST (ProcessorOperations, RangeControlsClampAndHoldTheirLanes)
{
    struct Case
    {
        const char* name;
        // Member function pointers convert to std::function and are called as set(p, value), so
        // one loop drives every setter.
        std::function<void (TonvekAudioProcessor&, float)> set;
        std::function<float (const tonvek::ProcessorFields&)> get;
        Lane lane;
        float value, expected;
    };
    // Worked rows: a positive minimum goes to -1, one below -5000 to -5000; a negative maximum
    // goes to 1; a negative split is stored as its magnitude; a split above 5000 and a curve below
    // -1 are held at their limits; 0.4 is kept.
    const Case cases[] = {
        { "Custom min, positive", &TonvekAudioProcessor::setCustomMinHz, [] (const auto& f) { return f.customMinHz.load(); }, Lane::CustomMinHz, 100.0f, -1.0f },
        { "Custom min, too low", &TonvekAudioProcessor::setCustomMinHz, [] (const auto& f) { return f.customMinHz.load(); }, Lane::CustomMinHz, -9000.0f, -5000.0f },
        { "Custom max, negative", &TonvekAudioProcessor::setCustomMaxHz, [] (const auto& f) { return f.customMaxHz.load(); }, Lane::CustomMaxHz, -3.0f, 1.0f },
        { "Split -, as magnitude", &TonvekAudioProcessor::setOriginalFineNegHz, [] (const auto& f) { return f.originalFineNegHz.load(); }, Lane::OriginalFineNegHz, -120.0f, 120.0f },
        { "Split +, too wide", &TonvekAudioProcessor::setOriginalFinePosHz, [] (const auto& f) { return f.originalFinePosHz.load(); }, Lane::OriginalFinePosHz, 7000.0f, 5000.0f },
        { "Neg curve", &TonvekAudioProcessor::setCustomNegCurveAmount, [] (const auto& f) { return f.customNegCurveAmount.load(); }, Lane::NegCurveAmount, -3.0f, -1.0f },
        { "Pos curve", &TonvekAudioProcessor::setCustomPosCurveAmount, [] (const auto& f) { return f.customPosCurveAmount.load(); }, Lane::PosCurveAmount, 0.4f, 0.4f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorHarness harness { 2 };
        auto& p = *harness.processor;
        c.set (p, c.value);
        EXPECT_EQ (c.get (p.getFields()), c.expected);
        EXPECT_EQ (p.getMotionRec().touchHoldBlocks[Engine::index (c.lane)].load(), Engine::touchHoldLength);
        // A NaN is ignored: the field keeps the clamped value from the first call.
        c.set (p, std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ (c.get (p.getFields()), c.expected) << "a NaN changed the field";
    }

    // Narrowing the Custom range pulls the shift inside it.
    ProcessorHarness harness { 2 };
    auto& p = *harness.processor;
    p.setCustomKnobMode (true);
    // A shift of 400 Hz then a maximum of 150 pulls the shift down to 150; a minimum of -40 then a
    // glass value of -100 gives -40.
    p.setShiftFromKnob (400.0f);
    EXPECT_EQ (p.getMotionRec().touchHoldBlocks[Engine::index (Lane::FreqKnob)].load(), Engine::touchHoldLength);
    p.setCustomMaxHz (150.0f);
    EXPECT_EQ (p.getFreqShiftValue(), 150.0f);
    p.setCustomMinHz (-40.0f);
    p.setShiftFromHzGlass (-100.0f);
    EXPECT_EQ (p.getFreqShiftValue(), -40.0f);
    EXPECT_EQ (p.getMotionRec().touchHoldBlocks[Engine::index (Lane::HzGlass)].load(), Engine::touchHoldLength);
}

TEST (ProcessorOperations, AnHzGlassEditIsTouchedWhileItIsWritten)
{
    // Playback must not take the glass's value back in the instant it is
    // written: the lane reads as touched while the parameter changes, and
    // only then.
    struct TouchProbe : juce::AudioProcessorParameter::Listener
    {
        // At each value change of the parameter it listens to, records whether the HzGlass lane
        // reads as touched at that moment.
        const Engine& engine;
        std::vector<bool> seen;

        explicit TouchProbe (const Engine& e)
            : engine (e)
        {
        }
        void parameterValueChanged (int, float) override { seen.push_back (engine.isLaneTouched (Lane::HzGlass)); }
        void parameterGestureChanged (int, bool) override {}
    };

    ProcessorHarness harness { 2 };
    auto& p = *harness.processor;
    auto* shiftParam = p.getParameterTree().getParameter (tonvek::Parameters::freqShiftId);
    ASSERT_NE (shiftParam, nullptr);

    TouchProbe probe (p.getMotionRec());
    shiftParam->addListener (&probe);
    p.setShiftFromHzGlass (321.0f);
    shiftParam->removeListener (&probe);

    ASSERT_FALSE (probe.seen.empty());
    // The first change was seen with the lane touched; once setShiftFromHzGlass has returned, the
    // lane no longer is.
    EXPECT_TRUE (probe.seen.front());
    EXPECT_FALSE (p.getMotionRec().isLaneTouched (Lane::HzGlass));
    EXPECT_EQ (p.getFreqShiftValue(), 321.0f);
}

TEST (ProcessorOperations, SettingsClampLikeTheStateDocument)
{
    using TonvekKeyDetect::LengthKind;
    ProcessorHarness harness { 2 };
    auto& p = *harness.processor;
    const auto& f = p.getFields();

    p.setDetectLengthBars (3);
    // 3 bars is stored as 2 and 16 as 16; beats run 1 to 4, 0 rising to 1 and 9 falling to 4. Each
    // call also switches the length kind.
    EXPECT_EQ (f.detectBars.load(), 2);
    EXPECT_EQ (f.detectLengthKind.load(), LengthKind::bars);
    p.setDetectLengthBars (16);
    EXPECT_EQ (f.detectBars.load(), 16);

    for (const auto& [beats, expected] : { std::pair { 0, 1 }, { 1, 1 }, { 3, 3 }, { 9, 4 } })
    {
        p.setDetectLengthBeats (beats);
        EXPECT_EQ (f.detectBeats.load(), expected) << beats;
    }
    EXPECT_EQ (f.detectLengthKind.load(), LengthKind::beats);

    // Hours over 10, minutes over 59 and seconds below 0 are each held at their limit: 10, 59 and
    // 0.
    p.setDetectCustomTime (12, 75, -4);
    EXPECT_EQ (f.detectCustomHours.load(), 10);
    EXPECT_EQ (f.detectCustomMinutes.load(), 59);
    EXPECT_EQ (f.detectCustomSeconds.load(), 0);
    EXPECT_EQ (f.detectLengthKind.load(), LengthKind::customTime);
    p.setDetectLengthAuto();
    EXPECT_EQ (f.detectLengthKind.load(), LengthKind::automatic);

    // A material value outside the enumeration is stored as singleNote.
    p.setDetectMaterial (static_cast<TonvekKeyDetect::MaterialMode> (7));
    EXPECT_EQ (f.detectMaterialMode.load(), TonvekKeyDetect::MaterialMode::singleNote);
    p.setMidiNoteRange (tonvek::MidiNoteRange::fullRange);
    EXPECT_EQ (f.midiNoteRangeMode.load(), tonvek::MidiNoteRange::fullRange);

    // 9000 is held at 4000, and a width of -5 at 0 while a height of 480 is kept.
    p.setLastSettingsFontScaleX1000 (9000);
    EXPECT_EQ (f.lastSettingsFontScaleX1000.load(), 4000);
    p.setLastSettingsOpenSize (-5, 480);
    EXPECT_EQ (f.lastSettingsOpenW.load(), 0);
    EXPECT_EQ (f.lastSettingsOpenH.load(), 480);

    // Pitchshifters: counted once per real change, so the editor re-syncs.
    const auto counter = p.getKeyChangeCounter();
    // The second call asks for the mode already set, so only the first one counts.
    p.setPitchRatioMode (true);
    p.setPitchRatioMode (true);
    EXPECT_EQ (p.getKeyChangeCounter(), counter + 1);

    // Switching the confidence keys off also empties the list.
    ProcessorTestAccess::detection (p).confidenceCount = 2;
    p.setShowConfidenceKeys (false);
    EXPECT_FALSE (f.showConfidenceKeys.load());
    EXPECT_EQ (p.getDetectionState().confidenceCount.load(), 0);
}
