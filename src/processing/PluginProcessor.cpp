/*
 * Connects the host, the parameter tree and the pitch engines, and shares all settings between
 * threads through the atomic `fields`. On the audio thread, processBlock first turns the block's
 * last MIDI note-on into a Set to Key target. It then advances MotionRec playback, which writes
 * the lanes the user is not touching, repairs out-of-range input, feeds channel 0 to the pitch
 * detector and hands the buffer to `engines`. Audio-thread knob writes and key-step parameter
 * pulses are only queued there. A 10 ms message-thread timer publishes them, runs the queued steps
 * and reports latency. Set to Key methods derive the knob from `tuning()` and `knobState()`. In
 * Custom mode the heard shift is the stored base plus the knob.
 */
#include "processing/PluginProcessor.h"

#include "core/Ranges.h"
#include "core/ShiftMath.h"
#include "detection/DetectionLength.h"
#include "processing/EditorFactory.h"
#include "processing/InputGuard.h"
#include "processing/ParameterLayout.h"
#include "processing/StateDocument.h"
#include "targeting/NoteUtils.h"

using namespace tonvek;
using Lane = TonvekAutomationLane;

namespace
{
/** How often the processor hands audio-thread changes to the host. */
constexpr int dispatchIntervalMs = 10;

// Floor division by 12, unlike C++ `/`, which truncates toward zero. Traces: 25 gives 2, -1 gives
// -((1+11)/12) = -1, -12 gives -(23/12) = -1, and -13 gives -(24/12) = -2. Negative targets
// therefore still land in the octave below them.
inline int floorDiv12 (int t) noexcept
{
    return t >= 0 ? t / 12 : -((-t + 11) / 12);
}

/** A played value within lo ... hi; nothing for a NaN. */
std::optional<float> limitedOrNothing (float value, float lo, float hi) noexcept
{
    // A NaN compares false against both bounds, so jlimit would hand it back unchanged. It is
    // turned into "nothing" here, and the caller then leaves its field alone.
    if (std::isnan (value))
        return std::nullopt;
    return juce::jlimit (lo, hi, value);
}
} // namespace

// Only mono or stereo layouts are accepted (see isBusesLayoutSupported). The parameter tree has no
// undo manager.
TonvekAudioProcessor::TonvekAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, Parameters::stateType, Parameters::createLayout())
{
    // The shift object binds to the knob parameter. Both threads write the knob through it: the
    // audio thread with writeFromAudioThread, which publishAudioWrite later hands to the host.
    shift.attach (dynamic_cast<juce::AudioParameterFloat*> (parameters.getParameter (Parameters::freqShiftId)));
    // The two step parameters are cached for pulsing and resetting. Their listeners turn each
    // raise into a pending key step.
    keyStepUpParam = parameters.getParameter (Parameters::keyStepUpId);
    keyStepDownParam = parameters.getParameter (Parameters::keyStepDownId);

    parameters.addParameterListener (Parameters::keyStepUpId, this);
    parameters.addParameterListener (Parameters::keyStepDownId, this);

    // Drives dispatchAudioThreadChanges every 10 ms on the message thread.
    startTimer (dispatchIntervalMs);
}

// The timer stops first, so no dispatch runs while the listeners are removed. Any queued async
// key-step update is cancelled, so it cannot run after destruction.
TonvekAudioProcessor::~TonvekAudioProcessor()
{
    stopTimer();
    parameters.removeParameterListener (Parameters::keyStepUpId, this);
    parameters.removeParameterListener (Parameters::keyStepDownId, this);
    cancelPendingUpdate();
    detection.abandon();
}

juce::AudioProcessorEditor* TonvekAudioProcessor::createEditor()
{
    return createTonvekEditor (*this);
}

// Mono or stereo output only, and the input set must equal the output set. Mono in with stereo out
// is rejected.
bool TonvekAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

//==============================================================================
void TonvekAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // Stored atomically because the audio thread, the detection calls and getPitchModeLatencyMs
    // all read it.
    currentSampleRate.store (sampleRate);

    // The last argument is true only when the host renders in real time. The effective shift,
    // Custom base included, is passed so that the engines start from the current ratio.
    engines.prepare (sampleRate, samplesPerBlock, getTotalNumOutputChannels(), fields.pitchRatioMode.load(), getEffectiveShiftHz(), ! isNonRealtime());
    // Reported after prepare so that the host hears the latency of the newly prepared engines.
    publishLatency();

    // The detector's recent buffer holds max(3 s, 16384) samples: 132300 at 44100 Hz, but 16384 at
    // 4000 Hz, where 3 s would be only 12000.
    pitchDetector.getRecent().prepare (sampleRate, std::max (juce::roundToInt (3.0 * sampleRate), 16384));

    if (isStandalone())
        tempoEstimator.reset();
}

// Unlike the destructor, which abandons the run, this finishes the detection run.
void TonvekAudioProcessor::releaseResources()
{
    // A device restart or a host suspend is not the end of a run: what was
    // heard is analysed and published.
    detection.finishForRelease();
}

//==============================================================================
// The block pipeline, on the audio thread

void TonvekAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Denormals are flushed for the whole block, the engines included.
    juce::ScopedNoDenormals noDenormals;

    // Notes are applied before the motion step and the audio, so a note in this block already sets
    // this block's target.
    applyMidiNoteTargets (midi);

    // An empty block does not advance the MotionRec timeline.
    if (buffer.getNumSamples() > 0)
        runMotionRecStep (buffer.getNumSamples());

    processAudio (buffer, false);
}

void TonvekAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    // A bypassed block drops its MIDI without applying note targets and skips the motion step. The
    // audio still goes through processAudio with the bypass flag set.
    midi.clear();
    processAudio (buffer, true);
}

void TonvekAudioProcessor::processAudio (juce::AudioBuffer<float>& buffer, bool bypassed)
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    // Nothing is fed to the detector or the engines for an empty or channel-less buffer.
    if (numSamples < 1 || numChannels < 1)
        return;

    // Each channel is checked on its own, and only a channel with a sample outside
    // maxInputMagnitude is repaired. This happens before the detector or the engines read it.
    for (int ch = 0; ch < numChannels; ++ch)
        if (! InputGuard::allWithin (buffer.getReadPointer (ch), numSamples, InputGuard::maxInputMagnitude))
            InputGuard::repair (buffer.getWritePointer (ch), numSamples);

    // Key detection hears channel 0 only.
    pitchDetector.getRecent().write (buffer.getReadPointer (0), numSamples);

    if (isStandalone())
        updateStandaloneTempo (buffer);

    // Mode, effective shift and system key are read again for every block, so changes made on the
    // message thread take effect at the next block.
    engines.process (buffer, bypassed, fields.pitchRatioMode.load(), getEffectiveShiftHz(), getSystemKeyFrequencyForPitch(), isNonRealtime());
}

void TonvekAudioProcessor::applyMidiNoteTargets (juce::MidiBuffer& midi)
{
    // Only the last note-on in the block counts. isNoteOn(false) skips velocity-zero note-ons,
    // which act as note-offs.
    int lastNote = -1;
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        if (message.isNoteOn (false))
            lastNote = message.getNoteNumber();
    }
    // Incoming MIDI is consumed and nothing is passed downstream.
    midi.clear();

    if (lastNote < 0)
        return;

    auto note = lastNote;
    if (fields.midiNoteRangeMode.load() == MidiNoteRange::targetOctave)
        note = 12 * floorDiv12 (fields.targetMidi.load()) + (lastNote % 12);

    // Written with the audio-thread writer, which leaves the knob change for the timer to publish.
    applyTarget (note, false, Writer::audioThread);
    ++keyChangeCounter;
}

void TonvekAudioProcessor::runMotionRecStep (int numSamples)
{
    TonvekMotionRecEngine::LiveValues live;
    live.shiftHz = getFreqShiftValue();
    live.customNegCurveAmount = fields.customNegCurveAmount.load();
    live.customMinHz = fields.customMinHz.load();
    live.customMaxHz = fields.customMaxHz.load();
    live.customPosCurveAmount = fields.customPosCurveAmount.load();
    live.originalFineNegHz = fields.originalFineNegHz.load();
    live.originalFinePosHz = fields.originalFinePosHz.load();
    live.targetMidi = static_cast<float> (fields.targetMidi.load());

    // Transport: host position and tempo when there is a host that gives them.
    tonvek::HostPosition hostPosition;
    std::optional<double> hostBpm;

    // Each piece of transport info is optional. hasPosition is set only when a ppq is given, loop
    // points only when the host gives them, and a tempo at or below 1 BPM counts as absent.
    if (auto* host = getPlayHead())
    {
        if (const auto position = host->getPosition())
        {
            if (const auto ppq = position->getPpqPosition())
            {
                hostPosition.ppq = *ppq;
                hostPosition.hasPosition = true;
            }
            if (const auto loop = position->getLoopPoints())
            {
                hostPosition.loopStart = loop->ppqStart;
                hostPosition.loopEnd = loop->ppqEnd;
            }
            if (const auto bpm = position->getBpm(); bpm && *bpm > 1.0)
                hostBpm = *bpm;
        }
    }

    // The play head is only valid here; detection lengths read the tempo from this copy.
    lastHostBpm.store (hostBpm ? *hostBpm : 0.0);

    // The flag is true when hosted, so the timeline can follow the host position. Standalone runs
    // use the sample count alone.
    applyMotionRecPlayback (motionRecTransport.step (numSamples, currentSampleRate.load(), getDetectionTempo(),
                                                     ! isStandalone(), hostPosition, live));
}

void TonvekAudioProcessor::applyMotionRecPlayback (const TonvekMotionRecEngine::BlockOutput& output)
{
    // Nothing is played while the transport reports no active playback.
    if (! output.active)
        return;

    const auto& engine = motionRec;

    // A lane is written only when it carries a value and the user is not holding it. The value is
    // clamped to the lane's playback limits first.
    const auto writeField = [&] (Lane lane, std::atomic<float>& field) {
        if (output.isValid (lane) && ! engine.isLaneTouched (lane))
            field.store (TonvekMotionRecEngine::clampForPlayback (lane, output.value (lane)));
    };

    writeField (Lane::NegCurveAmount, fields.customNegCurveAmount);
    writeField (Lane::CustomMinHz, fields.customMinHz);
    writeField (Lane::CustomMaxHz, fields.customMaxHz);
    writeField (Lane::PosCurveAmount, fields.customPosCurveAmount);
    writeField (Lane::OriginalFineNegHz, fields.originalFineNegHz);
    writeField (Lane::OriginalFinePosHz, fields.originalFinePosHz);

    // A played target is heard, as a MIDI note would be: Set to Key again.
    if (output.isValid (Lane::TargetMidi) && ! engine.isLaneTouched (Lane::TargetMidi))
    {
        const auto note = TonvekMotionRecEngine::targetNoteForPlayback (output.value (Lane::TargetMidi));
        // Applied only when the played note differs from the current target. Otherwise Set to Key
        // would rewrite the knob on every block and override the shift lane.
        if (fields.targetMidi.load() != note)
        {
            applyTarget (note, false, Writer::audioThread);
            ++keyChangeCounter;
        }
    }

    // The shift last, lane 0 before lane 8: it was recorded with the target
    // already applied. A user touching either keeps both off it.
    if (! engine.isLaneTouched (Lane::FreqKnob) && ! engine.isLaneTouched (Lane::HzGlass))
        if (const auto played = output.playedShift())
            shift.writeFromAudioThread (TonvekMotionRecEngine::clampForPlayback (Lane::FreqKnob, *played), -maxShiftHz, maxShiftHz);
}

void TonvekAudioProcessor::updateStandaloneTempo (const juce::AudioBuffer<float>& buffer)
{
    const auto sampleRate = currentSampleRate.load();
    // Before prepareToPlay the rate is 0, and tempo estimation is skipped.
    if (sampleRate <= 0.0)
        return;

    // A mono buffer gives the estimator no right channel.
    const auto* right = buffer.getNumChannels() >= 2 ? buffer.getReadPointer (1) : nullptr;

    // The estimator gets the current tempo as a reference. Its result is adopted only while the
    // tempo is not fixed, and the display follows it.
    if (const auto bpm = tempoEstimator.process (buffer.getReadPointer (0), right, buffer.getNumSamples(), sampleRate, standaloneBpm.load());
        bpm && ! standaloneBpmFixed.load())
    {
        standaloneBpm.store (*bpm);
        displayBpm.store (*bpm);
    }
}

//==============================================================================
// What the audio thread changed, handed on by the message thread

void TonvekAudioProcessor::timerCallback()
{
    dispatchAudioThreadChanges();
}

void TonvekAudioProcessor::dispatchAudioThreadChanges()
{
    JUCE_ASSERT_MESSAGE_THREAD
    shift.publishAudioWrite();
    runHostKeySteps();
    publishLatency();
}

void TonvekAudioProcessor::publishLatency()
{
    // The one place that tells the host, always from the message thread:
    // JUCE notifies its listeners under a lock here.
    const auto latency = engines.getLatencyToReport();
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void TonvekAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // May arrive on any thread, the audio thread included: only atomics
    // there; the steps run on the message thread, posted from it or picked
    // up by the timer.
    if (newValue < 0.5f || resettingKeyStepParams.load())
        return;

    if (parameterID == Parameters::keyStepUpId)
        pendingKeySteps.fetch_add (1);
    else if (parameterID == Parameters::keyStepDownId)
        pendingKeySteps.fetch_sub (1);
    else
        return;

    // Off the message thread the count waits for the next timer tick, at most about 10 ms later.
    if (juce::MessageManager::existsAndIsCurrentThread())
        triggerAsyncUpdate();
}

void TonvekAudioProcessor::handleAsyncUpdate()
{
    runHostKeySteps();
}

void TonvekAudioProcessor::runHostKeySteps()
{
    // Takes every pending step at once. The count is a net value, so one up and one down in the
    // same interval cancel.
    const auto steps = pendingKeySteps.exchange (0);
    if (steps == 0)
        return;

    for (int i = 0; i < steps; ++i)
    {
        // The clamp keeps each result in -12...108. A target of 108 stepping up gives min(108,
        // 107) + 1 = 108, so it stays.
        setTargetMidiNote (std::min (std::max (fields.targetMidi.load(), -13), 107) + 1, false);
        ++keyChangeCounter;
    }

    for (int i = 0; i < -steps; ++i)
    {
        // Mirrors the up step: a target of -12 stepping down gives max(-12, -11) - 1 = -12.
        setTargetMidiNote (std::max (std::min (fields.targetMidi.load(), 109), -11) - 1, false);
        ++keyChangeCounter;
    }

    // The raised step parameters are lowered inside gestures while the flag is set. The lowering
    // itself is not counted, and the next raise from the host is seen as a new step.
    resettingKeyStepParams.store (true);
    for (auto* param : { keyStepUpParam, keyStepDownParam })
    {
        if (param != nullptr && param->getValue() >= 0.5f)
        {
            param->beginChangeGesture();
            param->setValueNotifyingHost (0.0f);
            param->endChangeGesture();
        }
    }
    resettingKeyStepParams.store (false);
}

//==============================================================================
// State

void TonvekAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The state tree carries the parameters plus every non-parameter field written by writeFields.
    auto state = parameters.copyState();
    StateDocument::writeFields (fields, state);

    // The knob as it sounds, including a value the host has not heard of yet.
    auto knob = state.getChildWithProperty ("id", juce::String (Parameters::freqShiftId));
    if (knob.isValid())
        knob.setProperty ("value", static_cast<double> (getFreqShiftValue()), nullptr);

    // When no XML can be made, destData is left as it was.
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TonvekAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto state = StateDocument::readParameterState (data, sizeInBytes, parameters);
    if (! state.isValid())
        return;

    // The loaded knob replaces whatever the audio thread wrote before.
    shift.forgetAudioWrite();

    // The step parameters are momentary pulses: one stored while raised must
    // not step the restored target once loaded.
    resettingKeyStepParams.store (true);
    parameters.replaceState (state);
    for (auto* param : { keyStepUpParam, keyStepDownParam })
        if (param != nullptr && param->getValue() >= 0.5f)
            param->setValueNotifyingHost (0.0f);
    resettingKeyStepParams.store (false);

    // Fields are read from the tree after replaceState, so they match the parameters that now
    // play.
    StateDocument::readFields (parameters.copyState(), fields);

    // Loading switches engines at once, without the fade.
    engines.switchAtOnce (fields.pitchRatioMode.load());
    // The engine switch may change the latency, so it is reported at once instead of at the next
    // tick.
    publishLatency();

    // Keys, cents and the knob mode all came from the state: an open editor loads them again.
    ++stateLoadCounter;
}

//==============================================================================
// Set to Key

SetToKey::Tuning TonvekAudioProcessor::tuning() const noexcept
{
    SetToKey::Tuning t;
    t.systemKeyMidi = fields.detectedMidi.load();
    t.systemCents = fields.detectedCents.load();
    t.systemCentsValid = fields.detectedCentsValid.load();
    t.targetCents = fields.targetCents.load();
    t.centsEnabled = fields.setToKeyCentsEnabled.load();
    return t;
}

SetToKey::KnobState TonvekAudioProcessor::knobState() const noexcept
{
    SetToKey::KnobState k;
    k.custom = fields.customKnobMode.load();
    k.minHz = fields.customMinHz.load();
    k.maxHz = fields.customMaxHz.load();
    k.centreMidi = fields.customCentreMidi.load();
    k.frozen = fields.customKeyFrozen.load();
    k.freezeAnchorMidi = fields.freezeAnchorTargetMidi.load();
    k.freezeAnchorShiftHz = fields.freezeAnchorShiftHz.load();
    k.freezeSemitoneHz = fields.freezeSemitoneHz.load();
    return k;
}

float TonvekAudioProcessor::getEffectiveShiftHz() const noexcept
{
    // In Custom mode the knob is relative to the stored base, and the sum is clamped to
    // ±maxShiftHz. A base of 30 Hz with the knob at 20 Hz plays 50 Hz.
    const auto knob = getFreqShiftValue();
    if (! fields.customKnobMode.load())
        return knob;
    return juce::jlimit (-maxShiftHz, maxShiftHz, fields.customBaseShiftHz.load() + knob);
}

float TonvekAudioProcessor::getSetToKeyShiftHz (int note) const noexcept
{
    return SetToKey::shiftHz (tuning(), note);
}

float TonvekAudioProcessor::getSystemKeyFrequencyForPitch() const noexcept
{
    return SetToKey::systemKeyHz (tuning());
}

int TonvekAudioProcessor::getPitchModeLatencyMs() const noexcept
{
    const auto sampleRate = currentSampleRate.load();
    if (sampleRate <= 0.0)
        return 0;

    // Converts the pitch engines' latency in samples to rounded milliseconds: 2048 samples at
    // 48000 Hz gives 42.67, so 43. Before prepare, with no rate, it gives 0.
    return juce::roundToInt (1000.0 * engines.getPitchLatency() / sampleRate);
}

void TonvekAudioProcessor::writeKnob (float hz, Writer writer)
{
    // The shift write rule: within the knob's range, which is the Custom
    // range in Custom mode.
    const auto custom = fields.customKnobMode.load();
    const auto lo = custom ? fields.customMinHz.load() : -maxShiftHz;
    const auto hi = custom ? fields.customMaxHz.load() : maxShiftHz;

    // The audio thread never writes the parameter directly. Its value waits in `shift` until
    // publishAudioWrite.
    if (writer == Writer::audioThread)
        shift.writeFromAudioThread (hz, lo, hi);
    else
        shift.write (hz, lo, hi);
}

void TonvekAudioProcessor::applyTarget (int note, bool recentre, Writer writer)
{
    // The clamped note is both stored and used, so the target and the knob agree.
    note = TonvekNoteUtils::clampNote (note);
    fields.targetMidi.store (note);
    moveKnobToTarget (note, recentre, writer);
}

void TonvekAudioProcessor::moveKnobToTarget (int note, bool recentre, Writer writer)
{
    const auto knob = knobState();
    const auto moved = SetToKey::forTarget (tuning(), knob, note, recentre);

    // In Custom mode the new centre and base are stored as well, so that base + knob plays the Set
    // to Key shift.
    if (knob.custom)
    {
        fields.customCentreMidi.store (moved.centreMidi);
        fields.customBaseShiftHz.store (moved.baseHz);
        if (moved.reanchorFreeze)
        {
            // A Set to Key jump re-anchors the freeze; the step width stays.
            fields.freezeAnchorTargetMidi.store (note);
            fields.freezeAnchorShiftHz.store (moved.baseHz);
        }
    }

    writeKnob (moved.knobHz, writer);
}

void TonvekAudioProcessor::reapplyTarget()
{
    // Re-derives the knob for the unchanged target after a tuning input (system key, cents or
    // freeze) changes, without recentring.
    applyTarget (fields.targetMidi.load(), false, Writer::messageThread);
}

void TonvekAudioProcessor::setShiftHz (float hz)
{
    JUCE_ASSERT_MESSAGE_THREAD
    writeKnob (hz, Writer::messageThread);
}

void TonvekAudioProcessor::setTargetMidiNote (int note, bool recentre)
{
    JUCE_ASSERT_MESSAGE_THREAD
    applyTarget (note, recentre, Writer::messageThread);
}

void TonvekAudioProcessor::applyCustomTargetShift (int note, bool recentre)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (fields.customKnobMode.load())
        moveKnobToTarget (TonvekNoteUtils::clampNote (note), recentre, Writer::messageThread);
}

void TonvekAudioProcessor::setSystemKeyMidi (int note)
{
    JUCE_ASSERT_MESSAGE_THREAD
    note = TonvekNoteUtils::clampNote (note);
    fields.detectedMidi.store (note);
    // The detected frequency becomes the nominal frequency of the chosen note, and any measured
    // offset is dropped.
    fields.detectedHz.store (ShiftMath::noteFrequency (note));
    reapplyTarget();
    ++keyChangeCounter;
}

void TonvekAudioProcessor::pulseKeyStep (int direction)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (direction == 0)
        return;

    // Only the sign counts: a direction of 3 still steps once.
    const auto next = fields.targetMidi.load() + (direction >= 1 ? 1 : -1);
    setTargetMidiNote (TonvekNoteUtils::clampNote (next), false);
    ++keyChangeCounter;

    // Pulse the step parameter so that a host can record the step.
    auto* param = direction >= 1 ? keyStepUpParam : keyStepDownParam;
    if (param == nullptr)
        return;

    // The parameter is raised and lowered within one gesture, so a host can record the step. The
    // flag stops parameterChanged from counting this pulse as a second step. A parameter already
    // raised is only lowered.
    resettingKeyStepParams.store (true);
    param->beginChangeGesture();
    if (param->getValue() < 0.5f)
        param->setValueNotifyingHost (1.0f);
    if (param->getValue() >= 0.5f)
        param->setValueNotifyingHost (0.0f);
    param->endChangeGesture();
    resettingKeyStepParams.store (false);
}

void TonvekAudioProcessor::stepTargetFromEditor (int direction)
{
    JUCE_ASSERT_MESSAGE_THREAD
    motionRec.markLaneTouched (Lane::TargetMidi);
    pulseKeyStep (direction);
}

void TonvekAudioProcessor::setCustomKnobMode (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (fields.customKnobMode.load() == on)
        return;

    if (on)
    {
        // Switching on keeps the heard shift. The base becomes the Set to Key shift of the current
        // target and the knob the remainder: a knob at 50 Hz with a base of 30 Hz becomes 20 Hz.
        // The write is clamped to the Custom range, so a remainder outside that range changes the
        // sound.
        const auto knob = getFreqShiftValue();
        const auto target = fields.targetMidi.load();
        const auto base = getSetToKeyShiftHz (target);
        fields.customKnobMode.store (true);
        fields.customCentreMidi.store (target);
        fields.customBaseShiftHz.store (base);
        writeKnob (knob - base, Writer::messageThread);
    }
    else
    {
        // The effective shift is read before the base is cleared, and then written as the plain
        // knob over the full range.
        const auto effective = getEffectiveShiftHz();
        fields.customBaseShiftHz.store (0.0f);
        fields.customKeyFrozen.store (false);
        fields.customKnobMode.store (false);
        writeKnob (effective, Writer::messageThread);
    }

    ++keyChangeCounter;
}

void TonvekAudioProcessor::setCustomKeyFrozen (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! fields.customKnobMode.load())
    {
        fields.customKeyFrozen.store (false);
        return;
    }

    const auto target = fields.targetMidi.load();

    if (on)
    {
        // Freezing anchors the heard shift and the target. The semitone width is the gap between
        // the frequencies of notes t and t+1, with t clamped to -12...107 so that t+1 stays a
        // valid note, and never less than 0.01 Hz.
        const auto anchorShift = getEffectiveShiftHz();
        const auto t = juce::jlimit (-12, 107, target);
        fields.freezeAnchorTargetMidi.store (target);
        fields.freezeAnchorShiftHz.store (anchorShift);
        fields.freezeSemitoneHz.store (std::max (0.01f, ShiftMath::noteFrequency (t + 1) - ShiftMath::noteFrequency (t)));
        fields.customKeyFrozen.store (true);
        fields.customCentreMidi.store (target);
        fields.customBaseShiftHz.store (anchorShift);
        // The base is stored before the knob is written, so the knob's new value is relative to
        // the anchored shift.
        writeKnob (SetToKey::zeroWithin (fields.customMinHz.load(), fields.customMaxHz.load()), Writer::messageThread);
    }
    else
    {
        fields.customKeyFrozen.store (false);
        // Unfreezing re-runs Set to Key for the current target under the Custom knob rules.
        reapplyTarget();
    }

    ++keyChangeCounter;
}

void TonvekAudioProcessor::setTargetCentsValue (float cents)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (std::isnan (cents) || (fields.customKnobMode.load() && fields.customKeyFrozen.load()))
        return;

    // The cents are passed through SetToKey::wholeCents before storing, and the knob is then
    // re-derived.
    fields.targetCents.store (SetToKey::wholeCents (cents));
    reapplyTarget();
    ++keyChangeCounter;
}

void TonvekAudioProcessor::setDetectedCentsValue (float cents)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (std::isnan (cents) || (fields.customKnobMode.load() && fields.customKeyFrozen.load()))
        return;

    fields.detectedCents.store (SetToKey::wholeCents (cents));
    // A manual entry counts as a valid detection, so the cents switch and Set to Key then use it.
    fields.detectedCentsValid.store (true);
    reapplyTarget();
    ++keyChangeCounter;
}

void TonvekAudioProcessor::setSetToKeyCentsEnabled (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto wasOn = fields.setToKeyCentsEnabled.exchange (on);

    // Switching on adopts the detected cents, so that the sound does not move.
    if (on && ! wasOn && fields.detectedCentsValid.load())
        fields.targetCents.store (SetToKey::wholeCents (fields.detectedCents.load()));

    reapplyTarget();
    ++keyChangeCounter;
}

void TonvekAudioProcessor::restoreShift (float knobHz, float customBaseHz)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (std::isfinite (customBaseHz))
        fields.customBaseShiftHz.store (customBaseHz);
    setShiftHz (knobHz);
}

void TonvekAudioProcessor::setTargetToSystemKey()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto key = fields.detectedMidi.load();
    fields.targetMidi.store (key);
    fields.customCentreMidi.store (key);
    // The target cents follow the detected cents when they are valid, and 0 otherwise. The base is
    // cleared, so the knob value alone decides the shift.
    fields.targetCents.store (fields.detectedCentsValid.load() ? SetToKey::wholeCents (fields.detectedCents.load()) : 0.0f);
    fields.customBaseShiftHz.store (0.0f);
    writeKnob (fields.customKnobMode.load() ? SetToKey::zeroWithin (fields.customMinHz.load(), fields.customMaxHz.load()) : 0.0f,
               Writer::messageThread);
    ++keyChangeCounter;
}

//==============================================================================
// The knob and its range controls

void TonvekAudioProcessor::setShiftFromKnob (float hz)
{
    JUCE_ASSERT_MESSAGE_THREAD
    motionRec.markLaneTouched (Lane::FreqKnob);
    setShiftHz (hz);
}

void TonvekAudioProcessor::setShiftFromHzGlass (float hz)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The touch flag covers the write itself, so that a block running at
    // this instant plays the new value rather than the timeline.
    motionRec.markLaneTouched (Lane::HzGlass);
    motionRec.setLaneTouched (Lane::HzGlass, true);
    setShiftHz (hz);
    motionRec.setLaneTouched (Lane::HzGlass, false);
}

void TonvekAudioProcessor::clampShiftToCustomRange()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! fields.customKnobMode.load())
        return;

    // Only in Custom mode, and only when the knob lies outside the current minimum and maximum. An
    // in-range knob is left untouched.
    const auto knob = getFreqShiftValue();
    const auto lo = fields.customMinHz.load();
    const auto hi = fields.customMaxHz.load();
    if (knob < lo || knob > hi)
        setShiftHz (SetToKey::clampToRange (knob, lo, hi));
}

bool TonvekAudioProcessor::writeHeldField (TonvekAutomationLane lane, std::atomic<float>& field, float value)
{
    // A NaN would pass every clamp; the lane is held before the write so
    // that playback does not take the value back at once.
    if (std::isnan (value))
        return false;

    motionRec.markLaneTouched (lane);
    field.store (value);
    return true;
}

void TonvekAudioProcessor::setCustomMinHz (float hz)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (writeHeldField (Lane::CustomMinHz, fields.customMinHz, juce::jlimit (customMinLowestHz, customMinHighestHz, hz)))
        clampShiftToCustomRange();
}

void TonvekAudioProcessor::setCustomMaxHz (float hz)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (writeHeldField (Lane::CustomMaxHz, fields.customMaxHz, juce::jlimit (customMaxLowestHz, customMaxHighestHz, hz)))
        clampShiftToCustomRange();
}

void TonvekAudioProcessor::setOriginalFineNegHz (float hz)
{
    JUCE_ASSERT_MESSAGE_THREAD
    writeHeldField (Lane::OriginalFineNegHz, fields.originalFineNegHz, std::min (std::abs (hz), maxFineSplitHz));
}

void TonvekAudioProcessor::setOriginalFinePosHz (float hz)
{
    JUCE_ASSERT_MESSAGE_THREAD
    writeHeldField (Lane::OriginalFinePosHz, fields.originalFinePosHz, std::min (std::abs (hz), maxFineSplitHz));
}

void TonvekAudioProcessor::setCustomNegCurveAmount (float amount)
{
    JUCE_ASSERT_MESSAGE_THREAD
    writeHeldField (Lane::NegCurveAmount, fields.customNegCurveAmount, juce::jlimit (-curveAmountLimit, curveAmountLimit, amount));
}

void TonvekAudioProcessor::setCustomPosCurveAmount (float amount)
{
    JUCE_ASSERT_MESSAGE_THREAD
    writeHeldField (Lane::PosCurveAmount, fields.customPosCurveAmount, juce::jlimit (-curveAmountLimit, curveAmountLimit, amount));
}

//==============================================================================
// Key detection

double TonvekAudioProcessor::getDetectionTempo() const noexcept
{
    // A host tempo above 1 BPM wins, then the standalone tempo, then 120. Both are clamped to
    // 20...300, so a host at 400 BPM counts as 300.
    const auto host = lastHostBpm.load();
    if (host > 1.0)
        return juce::jlimit (20.0, 300.0, host);
    if (isStandalone())
        return juce::jlimit (20.0, 300.0, standaloneBpm.load());
    return 120.0;
}

namespace
{
DetectionSession::Analysis analysisFrom (const ProcessorFields& fields)
{
    DetectionSession::Analysis analysis;
    analysis.keyFromBass = fields.keyFromBass.load();
    analysis.material = fields.detectMaterialMode.load();
    analysis.band = fields.detectBandMode.load();
    // Only the automatic length kind runs until the result is stable. Every other kind stops at a
    // set length.
    analysis.untilStable = fields.detectLengthKind.load() == TonvekKeyDetect::LengthKind::automatic;
    return analysis;
}
} // namespace

bool TonvekAudioProcessor::beginKeyDetectSession (double seconds, bool hold)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return detection.begin (seconds, hold, analysisFrom (fields), currentSampleRate.load(), getDetectionTempo());
}

bool TonvekAudioProcessor::startKeyDetectFromPress (double heldSeconds)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using namespace TonvekKeyDetect;

    const auto& run = detection.getState();
    // No new run starts while one is running or while a result still waits to be adopted.
    if (run.running.load() || run.resultReady.load())
        return false;

    // A long press becomes the new custom length, overwriting the stored hours, minutes and
    // seconds, and starts a hold-mode run.
    if (heldSeconds >= holdThresholdSeconds)
    {
        // A hold becomes the new custom recording length.
        const auto time = holdCustomTime (heldSeconds);
        fields.detectCustomHours.store (time.hours);
        fields.detectCustomMinutes.store (time.minutes);
        fields.detectCustomSeconds.store (time.seconds);
        fields.detectLengthKind.store (LengthKind::customTime);
        return beginKeyDetectSession (holdLengthSeconds (heldSeconds), true);
    }

    LengthSettings settings;
    settings.kind = static_cast<int> (fields.detectLengthKind.load());
    settings.bars = fields.detectBars.load();
    settings.beats = fields.detectBeats.load();
    settings.customHours = fields.detectCustomHours.load();
    settings.customMinutes = fields.detectCustomMinutes.load();
    settings.customSeconds = fields.detectCustomSeconds.load();
    // A click measures the configured length, where bars and beats depend on the current detection
    // tempo.
    return beginKeyDetectSession (clickLengthSeconds (settings, getDetectionTempo()), false);
}

void TonvekAudioProcessor::prepareCaptureForHold()
{
    JUCE_ASSERT_MESSAGE_THREAD
    detection.prepareCaptureForHold (currentSampleRate.load());
}

bool TonvekAudioProcessor::requestKeyDetectStop()
{
    JUCE_ASSERT_MESSAGE_THREAD
    return detection.requestStop();
}

void TonvekAudioProcessor::setKeyDetectClock (TonvekKeyDetect::RunClock clock)
{
    detection.setClock (std::move (clock));
}

bool TonvekAudioProcessor::adoptKeyDetectResult()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto found = detection.takeResult();
    // Written as !(hz > 1), so a NaN frequency is rejected along with missing or sub-1 Hz results.
    if (! found || ! (found->hz > 1.0f))
        return false;

    // The octave is fixed: pitch class 9 becomes note 57, whatever octave was heard.
    const auto note = 48 + TonvekKeyDetect::pitchClassOfFrequency (found->hz);
    fields.detectedHz.store (found->hz);
    fields.detectedMidi.store (note);
    fields.targetMidi.store (note);
    fields.detectedCents.store (found->cents);
    fields.detectedCentsValid.store (true);

    const auto centsOn = fields.setToKeyCentsEnabled.load();
    const auto custom = fields.customKnobMode.load();
    // A frozen Custom key keeps its target cents.
    if (centsOn && ! (custom && fields.customKeyFrozen.load()))
        fields.targetCents.store (SetToKey::wholeCents (found->cents));

    // The target follows the new system key, so the shift returns to zero.
    const auto shiftAtKey = getSetToKeyShiftHz (note);
    fields.customCentreMidi.store (note);
    fields.customBaseShiftHz.store (centsOn ? shiftAtKey : 0.0f);
    writeKnob (! custom && centsOn ? shiftAtKey : 0.0f, Writer::messageThread);
    return true;
}

bool TonvekAudioProcessor::previewKeyDetectCandidates (double heldSeconds)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return detection.requestPreview (heldSeconds, analysisFrom (fields));
}

bool TonvekAudioProcessor::chooseDetectionCandidate (int index)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto pitchClass = detection.selectCandidate (index);
    if (! pitchClass)
        return false;

    // The note is placed in the same fixed octave as adoptKeyDetectResult, and its nominal
    // frequency becomes the detected frequency.
    const auto note = 48 + *pitchClass;
    fields.detectedMidi.store (note);
    fields.targetMidi.store (note);
    fields.customCentreMidi.store (note);
    fields.detectedHz.store (ShiftMath::noteFrequency (note));

    // The detected cents stay with the new key.
    if (fields.detectedCentsValid.load() && fields.setToKeyCentsEnabled.load()
        && ! (fields.customKnobMode.load() && fields.customKeyFrozen.load()))
        fields.targetCents.store (SetToKey::wholeCents (fields.detectedCents.load()));

    // The base is cleared, so in Custom mode the knob alone sets the shift for the chosen key.
    fields.customBaseShiftHz.store (0.0f);
    writeKnob (fields.customKnobMode.load() ? SetToKey::zeroWithin (fields.customMinHz.load(), fields.customMaxHz.load()) : 0.0f,
               Writer::messageThread);
    return true;
}

void TonvekAudioProcessor::acceptDetectionCandidates()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (detection.getState().running.load())
        return;

    detection.clearCandidates();
}

void TonvekAudioProcessor::clearDetectionCandidates()
{
    JUCE_ASSERT_MESSAGE_THREAD
    detection.clearCandidates();
}

//==============================================================================
// MotionRec

void TonvekAudioProcessor::setMasterAutomation (bool power, bool read, bool write)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto wasOn = motionRec.masterPower.load();
    motionRec.setMasterFlags (power, read, write);

    // Only a switch from on to off commits the last played values.
    if (wasOn && ! power)
        commitLastPlayback();
}

void TonvekAudioProcessor::commitLastPlayback()
{
    // Every played control keeps the value it had last, within the limits
    // of its own setter (stricter than playback's: a Custom minimum played
    // at +10 Hz stays below zero).
    const auto output = motionRec.getBlockOutput();
    // A pending audio-thread knob write is published first, so the committed shift below replaces
    // it.
    shift.publishAudioWrite();

    const auto commit = [&] (Lane lane, std::atomic<float>& field, float lo, float hi, bool magnitude) {
        if (! output.isValid (lane))
            return;
        // Fine splits are stored as magnitudes. A NaN or invalid lane leaves its field unchanged.
        if (const auto value = limitedOrNothing (magnitude ? std::abs (output.value (lane)) : output.value (lane), lo, hi))
            field.store (*value);
    };

    commit (Lane::NegCurveAmount, fields.customNegCurveAmount, -curveAmountLimit, curveAmountLimit, false);
    commit (Lane::PosCurveAmount, fields.customPosCurveAmount, -curveAmountLimit, curveAmountLimit, false);
    commit (Lane::CustomMinHz, fields.customMinHz, customMinLowestHz, customMinHighestHz, false);
    commit (Lane::CustomMaxHz, fields.customMaxHz, customMaxLowestHz, customMaxHighestHz, false);
    commit (Lane::OriginalFineNegHz, fields.originalFineNegHz, 0.0f, maxFineSplitHz, true);
    commit (Lane::OriginalFinePosHz, fields.originalFinePosHz, 0.0f, maxFineSplitHz, true);

    // The shift after the range it must fit in.
    if (const auto played = output.playedShift())
    {
        // Written after the ranges, because writeKnob clamps to the Custom range just committed.
        if (const auto hz = limitedOrNothing (*played, -maxShiftHz, maxShiftHz))
            writeKnob (*hz, Writer::messageThread);
    }

    if (output.isValid (Lane::TargetMidi) && ! std::isnan (output.value (Lane::TargetMidi)))
    {
        // Clamped to 0...108 and rounded half to even: 60.5 becomes 60 and 61.5 becomes 62. Only
        // the field is set; the knob is not moved by Set to Key.
        const auto note = static_cast<int> (ShiftMath::roundHalfEven (juce::jlimit (0.0f, 108.0f, output.value (Lane::TargetMidi))));
        if (fields.targetMidi.exchange (note) != note)
            ++keyChangeCounter;
    }

    // A final pass pulls the knob into the committed Custom range.
    clampShiftToCustomRange();
}

//==============================================================================
// Settings

void TonvekAudioProcessor::setPitchRatioMode (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (fields.pitchRatioMode.exchange (on) != on)
        ++keyChangeCounter;
}

void TonvekAudioProcessor::setDetectMaterial (TonvekKeyDetect::MaterialMode material)
{
    JUCE_ASSERT_MESSAGE_THREAD
    fields.detectMaterialMode.store (TonvekKeyDetect::materialFromInt (static_cast<int> (material)));
}

void TonvekAudioProcessor::setDetectBand (TonvekKeyDetect::DetectBand band)
{
    JUCE_ASSERT_MESSAGE_THREAD
    fields.detectBandMode.store (TonvekKeyDetect::bandFromInt (static_cast<int> (band)));
}

void TonvekAudioProcessor::setKeyFromBass (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    fields.keyFromBass.store (on);
}

void TonvekAudioProcessor::setMidiNoteRange (MidiNoteRange range)
{
    JUCE_ASSERT_MESSAGE_THREAD
    fields.midiNoteRangeMode.store (range == MidiNoteRange::fullRange ? MidiNoteRange::fullRange : MidiNoteRange::targetOctave);
}

void TonvekAudioProcessor::setDetectLengthBars (int bars)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto valid = bars == 1 || bars == 2 || bars == 4 || bars == 8 || bars == 16;
    fields.detectBars.store (valid ? bars : 2);
    fields.detectLengthKind.store (TonvekKeyDetect::LengthKind::bars);
}

void TonvekAudioProcessor::setDetectLengthBeats (int beats)
{
    JUCE_ASSERT_MESSAGE_THREAD
    fields.detectBeats.store (beats < 2 ? 1 : std::min (beats, 4));
    fields.detectLengthKind.store (TonvekKeyDetect::LengthKind::beats);
}

void TonvekAudioProcessor::setDetectCustomTime (int hours, int minutes, int seconds)
{
    JUCE_ASSERT_MESSAGE_THREAD
    fields.detectCustomHours.store (juce::jlimit (0, 10, hours));
    fields.detectCustomMinutes.store (juce::jlimit (0, 59, minutes));
    fields.detectCustomSeconds.store (juce::jlimit (0, 59, seconds));
    fields.detectLengthKind.store (TonvekKeyDetect::LengthKind::customTime);
}

void TonvekAudioProcessor::setDetectLengthAuto()
{
    JUCE_ASSERT_MESSAGE_THREAD
    fields.detectLengthKind.store (TonvekKeyDetect::LengthKind::automatic);
}

void TonvekAudioProcessor::setTooltipsEnabled (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    fields.tooltipsEnabled.store (on);
}
void TonvekAudioProcessor::setShowDetectCents (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    fields.showDetectCents.store (on);
}
void TonvekAudioProcessor::setShowMainFreqSplitter (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    fields.showMainFreqSplitter.store (on);
}
void TonvekAudioProcessor::setShowCustomCurveWindows (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    fields.showCustomCurveWindows.store (on);
}

void TonvekAudioProcessor::setShowConfidenceKeys (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    fields.showConfidenceKeys.store (on);
    if (! on)
        detection.clearCandidates();
}

void TonvekAudioProcessor::setLastSettingsOpenSize (int width, int height)
{
    JUCE_ASSERT_MESSAGE_THREAD
    fields.lastSettingsOpenW.store (width < 1 ? 0 : width);
    fields.lastSettingsOpenH.store (height < 1 ? 0 : height);
}

void TonvekAudioProcessor::setLastSettingsCardHeight (int height)
{
    JUCE_ASSERT_MESSAGE_THREAD
    fields.lastSettingsCardH.store (height < 1 ? 0 : height);
}

void TonvekAudioProcessor::setLastSettingsFontScaleX1000 (int scale)
{
    // The font scale in thousandths is clamped to 1000...4000.
    JUCE_ASSERT_MESSAGE_THREAD
    fields.lastSettingsFontScaleX1000.store (juce::jlimit (1000, 4000, scale));
}

void TonvekAudioProcessor::setStandaloneTempo (double bpm, bool fixed)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! std::isfinite (bpm))
        return;

    standaloneBpm.store (juce::jlimit (20.0, 300.0, bpm));
    displayBpm.store (standaloneBpm.load());
    standaloneBpmFixed.store (fixed);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The JUCE entry point: each call makes a new processor that the plugin wrapper owns.
    return new TonvekAudioProcessor();
}
