// The per-block work of the processor, on the audio thread.

#include "processing/PluginProcessor.h"

#include "processing/ParameterLayout.h"
#include "core/ShiftMath.h"

namespace
{
    /** Smoothstep: zero slope at both ends, so fades start and stop without a kink. */
    inline float smoothFadeGain (float k) noexcept
    {
        k = juce::jlimit (0.0f, 1.0f, k);
        return k * k * (3.0f - 2.0f * k);
    }

    inline int floorDiv12 (int t) noexcept
    {
        return t >= 0 ? t / 12 : -((-t + 11) / 12);
    }

    /** The largest input magnitude passed on, +120 dBFS. No real signal comes
        near it, not even a float signal driven far over full scale, yet its
        square (1e12) and any sum of squares over a long window stay far
        below the float range in the engines, the detection analysis and the
        tempo envelope. Larger values are not harmless: after one tenth of a
        second at 1e30 the Bode network still rings near 1e18 a second later. */
    constexpr float maxInputMagnitude = 1.0e6f;

    /** True when every sample is a number of at most `limit` in magnitude.
        One pass without branches, so it costs next to nothing on clean audio;
        NaN fails the comparison too. */
    inline bool allWithin (const float* x, int n, float limit) noexcept
    {
        int outside = 0;
        for (int j = 0; j < n; ++j)
            outside |= ! (std::abs (x[j]) <= limit);
        return outside == 0;
    }

    /** Bad input must not reach anything that keeps a history of it (engine
        states, dry delay, detection capture, tempo envelope): samples that are
        not numbers become silence, huge ones are limited. */
    inline void repairInput (float* x, int n) noexcept
    {
        for (int j = 0; j < n; ++j)
            x[j] = std::isfinite (x[j]) ? juce::jlimit (-maxInputMagnitude, maxInputMagnitude, x[j]) : 0.0f;
    }
} // namespace

void TonvekAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    applyMidiNoteTargets (midi);

    if (buffer.getNumSamples() > 0)
        runMotionRecStep (buffer.getNumSamples());

    processAudioWithSoftBypass (buffer, false);
}

void TonvekAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    midi.clear();
    processAudioWithSoftBypass (buffer, true);
}

void TonvekAudioProcessor::applyMidiNoteTargets (juce::MidiBuffer& midi)
{
    int lastNote = -1;
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        if (message.isNoteOn (false))
            lastNote = message.getNoteNumber();
    }
    midi.clear();

    if (lastNote < 0)
        return;

    auto note = lastNote;
    if (fields.midiNoteRangeMode.load() == 0)
        note = 12 * floorDiv12 (fields.targetMidi.load()) + (lastNote % 12);

    setTargetMidiNote (juce::jlimit (-12, 108, note), false);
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

    applyMotionRecPlayback (motionRecTransport.step (numSamples, currentSampleRate.load(), getDetectionTempo(),
                                                     ! isStandalone(), hostPosition, live));
}

void TonvekAudioProcessor::applyMotionRecPlayback (const TonvekMotionRecEngine::BlockOutput& output)
{
    using Lane = TonvekAutomationLane;

    if (! output.active)
        return;

    const auto& engine = motionRec;

    // The shift: lane 0 before lane 8; a user touching either keeps both off it.
    if (! engine.isLaneTouched (Lane::FreqKnob) && ! engine.isLaneTouched (Lane::HzGlass) && freqShiftParam != nullptr)
    {
        if (const auto played = output.playedShift())
        {
            const auto shift = TonvekMotionRecEngine::clampForPlayback (Lane::FreqKnob, *played);
            if (! tonvek::ShiftMath::approximatelyEqual (freqShiftParam->get(), shift))
                freqShiftParam->setValueNotifyingHost (freqShiftParam->convertTo0to1 (shift));
        }
    }

    const auto writeField = [&] (Lane lane, std::atomic<float>& field)
    {
        if (output.isValid (lane) && ! engine.isLaneTouched (lane))
            field.store (TonvekMotionRecEngine::clampForPlayback (lane, output.value (lane)));
    };

    writeField (Lane::NegCurveAmount, fields.customNegCurveAmount);
    writeField (Lane::CustomMinHz, fields.customMinHz);
    writeField (Lane::CustomMaxHz, fields.customMaxHz);
    writeField (Lane::PosCurveAmount, fields.customPosCurveAmount);
    writeField (Lane::OriginalFineNegHz, fields.originalFineNegHz);
    writeField (Lane::OriginalFinePosHz, fields.originalFinePosHz);

    if (output.isValid (Lane::TargetMidi) && ! engine.isLaneTouched (Lane::TargetMidi))
    {
        const auto note = TonvekMotionRecEngine::targetNoteForPlayback (output.value (Lane::TargetMidi));
        if (fields.targetMidi.exchange (note) != note)
            ++keyChangeCounter;
    }
}

void TonvekAudioProcessor::processAudioWithSoftBypass (juce::AudioBuffer<float>& buffer, bool bypassed)
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (! buffer.hasBeenCleared())
        for (auto ch = getTotalNumInputChannels(); ch < std::min (getTotalNumOutputChannels(), numChannels); ++ch)
            buffer.clear (ch, 0, numSamples);

    if (numSamples < 1 || numChannels < 1)
        return;

    for (int ch = 0; ch < numChannels; ++ch)
        if (! allWithin (buffer.getReadPointer (ch), numSamples, maxInputMagnitude))
            repairInput (buffer.getWritePointer (ch), numSamples);

    const auto latency = reportedLatency.load (std::memory_order_acquire);
    dryPath.process (buffer, numChannels, numSamples, latency >= 1 ? latency : getRequestedEngineLatency());

    pitchDetector.getRecent().write (buffer.getReadPointer (0), numSamples);

    const auto sampleRate = currentSampleRate.load();
    if (isStandalone() && sampleRate > 0.0)
        updateStandaloneBpmFromAutocorrelation (buffer, sampleRate, numSamples);

    if (bypassed && bypassMix.load() >= 0.9995f)
    {
        // Fully bypassed: the dry signal with the active engine's latency.
        const auto dryChannels = std::min (numChannels, dryPath.getNumScratchChannels());
        for (int ch = 0; ch < numChannels; ++ch)
        {
            if (ch < dryChannels)
                buffer.copyFrom (ch, 0, dryPath.getDelayed (ch), numSamples);
            else
                buffer.clear (ch, 0, numSamples);
        }
        advanceBypassMix (numSamples, bypassed);
        enginesIdle = true;
        return;
    }

    if (enginesIdle)
    {
        // The engines stood still during the bypass and hold audio from
        // before it. Start the active one afresh and keep the output dry
        // until it has taken in its latency's worth of new input, so the
        // fade back never plays a stale passage or a gap.
        enginesIdle = false;
        activeEngineResetPending.store (true);
        engineRefillSamples = getActiveEngineLatency();
    }

    renderWithActiveEngine (buffer, numChannels, numSamples);

    // Clean input should never give anything but numbers; should an engine
    // fail anyway, it starts afresh instead of repeating the fault forever.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        if (! allWithin (buffer.getReadPointer (ch), numSamples, std::numeric_limits<float>::max()))
        {
            resetActiveEngine();
            buffer.clear();
            break;
        }
    }

    applyEngineFade (buffer, numChannels, numSamples);
    applySoftBypassBlend (buffer, numChannels, numSamples, bypassed);
}

void TonvekAudioProcessor::renderWithActiveEngine (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    const auto shift = getEffectiveShiftHz();

    if ((modeSwitchState.load() == 0 || modeSwitchState.load() == 2) && fields.pitchRatioMode.load() != pitchEngineActive.load())
        modeSwitchState.store (1, std::memory_order_release);

    auto* const* channels = buffer.getArrayOfWritePointers();

    if (activeEngineResetPending.exchange (false))
        resetActiveEngine();

    if (pitchEngineActive.load())
    {
        pitchShifter.process (channels, numChannels, numSamples, shift, getSystemKeyFrequencyForPitch());
    }
    else
    {
        bodeShifter.setTargetShift (shift);
        bodeShifter.process (channels, numChannels, numSamples);
    }
}

void TonvekAudioProcessor::applyEngineFade (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    const auto sampleRate = currentSampleRate.load();
    const auto fadeOutStep = 1.0f / static_cast<float> (std::max (0.055 * sampleRate, 1.0));
    const auto fadeInStep = 1.0f / static_cast<float> (std::max (0.065 * sampleRate, 1.0));

    auto state = modeSwitchState.load (std::memory_order_acquire);
    auto gain = modeFadeGain.load();

    if (state == 0 && gain >= 1.0f)
    {
        // Idle at full gain: the output passes unchanged.
    }
    else
    {
        for (int j = 0; j < numSamples; ++j)
        {
            if (state == 1)
            {
                gain = std::max (gain - fadeOutStep, 0.0f);

                if (gain <= 1.0e-5f)
                {
                    gain = 0.0f;
                    if (fields.pitchRatioMode.load() != pitchEngineActive.load())
                    {
                        pitchEngineActive.store (fields.pitchRatioMode.load());
                        resetActiveEngine();
                        reportActiveEngineLatency();
                    }

                    modeFadeGain.store (gain);
                    modeSwitchState.store (2, std::memory_order_release);

                    for (int ch = 0; ch < numChannels; ++ch)
                        buffer.clear (ch, j, numSamples - j);

                    return;
                }
            }
            else if (state == 2)
            {
                gain = std::min (gain + fadeInStep, 1.0f);
                if (gain >= 0.99999f)
                {
                    gain = 1.0f;
                    state = 0;
                }
            }

            const auto g = smoothFadeGain (gain);
            if (g < 0.9999f)
                for (int ch = 0; ch < numChannels; ++ch)
                    buffer.getWritePointer (ch)[j] *= g;
        }

        modeFadeGain.store (gain);
        modeSwitchState.store (state, std::memory_order_release);
    }

    if (state == 0 && fields.pitchRatioMode.load() != pitchEngineActive.load())
        modeSwitchState.store (1, std::memory_order_release);

    reportActiveEngineLatency();
}

void TonvekAudioProcessor::applySoftBypassBlend (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, bool bypassed)
{
    auto mix = bypassMix.load();

    if (mix == 0.0f && ! bypassed && engineRefillSamples == 0)
        return; // not bypassed and settled: the rendered signal stands

    const auto channels = std::min (numChannels, dryPath.getNumScratchChannels());

    for (int j = 0; j < numSamples; ++j)
    {
        const auto holdDry = bypassed || engineRefillSamples > 0;
        engineRefillSamples = std::max (engineRefillSamples - 1, 0);
        mix += ((holdDry ? 1.0f : 0.0f) - mix) * bypassSmoothing;

        if (mix < 1.0e-5f)
        {
            mix = 0.0f;
            continue;
        }
        if (mix > 0.99999f)
            mix = 1.0f;

        // Equal-power blend of the rendered and the latency-aligned dry signal.
        const auto angle = mix * juce::MathConstants<float>::halfPi;
        const auto wet = std::cos (angle);
        const auto dry = std::sin (angle);
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* out = buffer.getWritePointer (ch);
            out[j] = out[j] * wet + dryPath.getDelayed (ch)[j] * dry;
        }
    }

    bypassMix.store (mix);
}

void TonvekAudioProcessor::advanceBypassMix (int numSamples, bool bypassed)
{
    const auto target = bypassed ? 1.0f : 0.0f;
    auto mix = bypassMix.load();

    for (int j = 0; j < numSamples; ++j)
    {
        mix += (target - mix) * bypassSmoothing;
        if (mix < 1.0e-5f)
            mix = 0.0f;
        else if (mix > 0.99999f)
            mix = 1.0f;
    }

    bypassMix.store (mix);
}

void TonvekAudioProcessor::updateStandaloneBpmFromAutocorrelation (const juce::AudioBuffer<float>& buffer, double sampleRate, int numSamples)
{
    const auto* right = buffer.getNumChannels() >= 2 ? buffer.getReadPointer (1) : nullptr;

    if (const auto bpm = tempoEstimator.process (buffer.getReadPointer (0), right, numSamples, sampleRate, standaloneBpm.load());
        bpm && ! standaloneBpmFixed.load())
    {
        standaloneBpm.store (*bpm);
        displayBpm.store (*bpm);
    }
}
