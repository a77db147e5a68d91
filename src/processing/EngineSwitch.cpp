/*
 * Renders each audio block through whichever shifting engine is active, then shapes the result: a
 * fade-out and fade-in across a mode change, a reset when the engine's output goes out of range,
 * and a soft-bypass blend with the dry signal delayed to match. `process` fixes the order: take
 * any pending at-once switch, feed the dry path, then either pass the delayed dry signal (full
 * bypass) or render, check, fade and blend. The message thread only leaves an `AtOnce` request,
 * which the getters already report as taken. `fadeGain`, `enginesIdle` and `engineRefillSamples`
 * carry the fade and the refill from one block to the next.
 */
#include "processing/EngineSwitch.h"

#include "core/ShiftMath.h"
#include "processing/InputGuard.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tonvek
{
namespace
{
    /** Smoothstep: zero slope at both ends, so fades start and stop without a kink. */
    inline float smoothFadeGain (float k) noexcept
    {
        // Worked values: k = 0.5 gives 0.25 * 2 = 0.5, and k = 0.25 gives 0.0625 * 2.5 = 0.15625,
        // so a fade moves slowly near both ends.
        k = std::clamp (k, 0.0f, 1.0f);
        return k * k * (3.0f - 2.0f * k);
    }
} // namespace

void EngineSwitch::prepare (double sampleRate, int blockSize, int numChannels, bool pitchMode, float shiftHz, bool realtime)
{
    const auto sr = std::max (sampleRate, 1.0);
    const auto channels = std::max (numChannels, 1);

    bodeShifter.setTargetShift (shiftHz);
    bodeShifter.prepare (sr, channels);

    // The pitch engine gets its own thread only in a real-time prepare with blocks of at most 256
    // samples; a 512-sample block runs it on the audio thread.
    pitchShifter.prepare (sampleRate, std::max (blockSize, 64), channels, realtime && blockSize <= pitchEngineThreadedUpTo);
    pitchShifter.reset();

    // At 48 kHz the line holds 16800 + 4096 = 20896 samples; `DryDelayPath` clamps any delay to
    // length - 2.
    dryPath.prepare (channels, juce::roundToInt (0.35 * sampleRate) + 4096, blockSize);
    bypassSmoothing = static_cast<float> (ShiftMath::onePoleCoefficient (0.045, sr));
    // At 48 kHz the fade-out step is 1/2640, so a full fade-out takes 2640 samples (55 ms); the
    // fade-in takes 3120 samples.
    fadeOutStep = 1.0f / static_cast<float> (std::max (0.055 * sampleRate, 1.0));
    fadeInStep = 1.0f / static_cast<float> (std::max (0.065 * sampleRate, 1.0));
    bypassMix.store (0.0f);
    enginesIdle = false;
    engineRefillSamples = 0;

    atOnceRequest.store (AtOnce::none);
    pitchEngineActive.store (pitchMode);
    state.store (State::idle);
    fadeGain = 1.0f;
}

void EngineSwitch::switchAtOnce (bool pitchMode) noexcept
{
    // Nothing is stored when the requested engine already plays and no request is pending;
    // otherwise a newer request overwrites a pending one, so the last call wins.
    if (pitchMode == pitchEngineActive.load() && atOnceRequest.load() == AtOnce::none)
        return;

    atOnceRequest.store (pitchMode ? AtOnce::pitch : AtOnce::bode);
}

int EngineSwitch::latencyOf (bool pitchMode) const noexcept
{
    return pitchMode ? pitchShifter.getLatency() : bodeShifter.getLatency();
}

int EngineSwitch::getLatencyToReport() const noexcept
{
    // A pending request is reported before it is carried out, so the host learns the new latency
    // as soon as `switchAtOnce` returns.
    switch (atOnceRequest.load())
    {
        case AtOnce::bode: return latencyOf (false);
        case AtOnce::pitch: return latencyOf (true);
        case AtOnce::none: break;
    }
    return latencyOf (pitchEngineActive.load());
}

bool EngineSwitch::isPitchEngineActive() const noexcept
{
    switch (atOnceRequest.load())
    {
        case AtOnce::bode: return false;
        case AtOnce::pitch: return true;
        case AtOnce::none: break;
    }
    return pitchEngineActive.load();
}

EngineSwitch::State EngineSwitch::getState() const noexcept
{
    return atOnceRequest.load() == AtOnce::none ? state.load() : State::idle;
}

void EngineSwitch::takeSwitchRequest() noexcept
{
    // The exchange takes the request and clears it in one step, so each request is carried out
    // once.
    const auto request = atOnceRequest.exchange (AtOnce::none);
    if (request == AtOnce::none)
        return;

    // The engine that takes over may hold a passage from the last time it ran.
    pitchEngineActive.store (request == AtOnce::pitch);
    // The at-once switch cancels any fade in progress: the new engine plays at full gain from this
    // block on.
    fadeGain = 1.0f;
    state.store (State::idle);
    resetActiveEngine();
}

void EngineSwitch::resetActiveEngine() noexcept
{
    if (pitchEngineActive.load())
        pitchShifter.reset();
    else
        bodeShifter.reset();
}

void EngineSwitch::process (juce::AudioBuffer<float>& buffer, bool bypassed, bool pitchModeRequested, float shiftHz, float systemKeyHz, bool offline) noexcept
{
    offlineBlock = offline;
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    takeSwitchRequest();

    // The delay is taken after the pending switch, so the dry signal lines up with the engine that
    // renders this block.
    dryPath.process (buffer, numChannels, numSamples, latencyOf (pitchEngineActive.load()));

    // The engines do not run at all once the blend is almost entirely dry.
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
        // The mix keeps gliding while bypassed, so leaving bypass starts the blend from its
        // current value.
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
        resetActiveEngine();
        // `blendWithDry` keeps the output dry, one sample at a time, until this count reaches
        // zero.
        engineRefillSamples = latencyOf (pitchEngineActive.load());
    }

    render (buffer, numChannels, numSamples, shiftHz, systemKeyHz);

    // Clean input should never give anything but numbers; should an engine
    // fail anyway, it starts afresh instead of repeating the fault forever.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        // One out-of-range sample in any channel clears the whole block and resets the engine.
        if (! InputGuard::allWithin (buffer.getReadPointer (ch), numSamples, std::numeric_limits<float>::max()))
        {
            resetActiveEngine();
            buffer.clear();
            break;
        }
    }

    applyFade (buffer, numChannels, numSamples, pitchModeRequested);
    blendWithDry (buffer, numChannels, numSamples, bypassed);
}

void EngineSwitch::render (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, float shiftHz, float systemKeyHz) noexcept
{
    auto* const* channels = buffer.getArrayOfWritePointers();

    if (pitchEngineActive.load())
    {
        pitchShifter.process (channels, numChannels, numSamples, shiftHz, systemKeyHz, offlineBlock);
    }
    else
    {
        bodeShifter.setTargetShift (shiftHz);
        bodeShifter.process (channels, numChannels, numSamples);
    }
}

void EngineSwitch::applyFade (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, bool pitchModeRequested) noexcept
{
    auto current = state.load();
    // A requested mode that differs from the active engine starts a fade-out, or reverses a
    // fade-in from its current gain.
    if (current == State::idle && pitchModeRequested != pitchEngineActive.load())
        current = State::fadingOut;
    else if (current == State::fadingIn && pitchModeRequested != pitchEngineActive.load())
        current = State::fadingOut; // turned back while fading in: fade out from where it is

    if (current == State::idle)
    {
        state.store (current);
        return; // idle at full gain: the output passes unchanged
    }

    auto gain = fadeGain;
    for (int j = 0; j < numSamples; ++j)
    {
        if (current == State::fadingOut)
        {
            gain = std::max (gain - fadeOutStep, 0.0f);

            if (gain <= 1.0e-5f)
            {
                gain = 0.0f;
                // The engine changes only at zero gain. The rest of the block is cleared, so the
                // new engine is heard from the next block on, rising from gain 0.
                if (pitchModeRequested != pitchEngineActive.load())
                {
                    pitchEngineActive.store (pitchModeRequested);
                    resetActiveEngine();
                }

                current = State::fadingIn;
                for (int ch = 0; ch < numChannels; ++ch)
                    buffer.clear (ch, j, numSamples - j);
                break;
            }
        }
        else
        {
            gain = std::min (gain + fadeInStep, 1.0f);
            if (gain >= 0.99999f)
            {
                gain = 1.0f;
                current = State::idle;
            }
        }

        const auto g = smoothFadeGain (gain);
        // Samples at or near full gain are left untouched, which saves the multiply once a fade-in
        // has finished.
        if (g < 0.9999f)
            for (int ch = 0; ch < numChannels; ++ch)
                buffer.getWritePointer (ch)[j] *= g;
    }

    fadeGain = gain;
    state.store (current);
}

void EngineSwitch::blendWithDry (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, bool bypassed) noexcept
{
    auto mix = bypassMix.load();

    // While not bypassed, with the mix settled at 0 and no refill pending, the rendered block
    // passes unchanged.
    if (mix == 0.0f && ! bypassed && engineRefillSamples == 0)
        return; // not bypassed and settled: the rendered signal stands

    const auto channels = std::min (numChannels, dryPath.getNumScratchChannels());

    for (int j = 0; j < numSamples; ++j)
    {
        // The target is fully dry while bypassed or while the restarted engine still refills. The
        // mix glides one step per sample toward 0 or 1.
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
        // Equal-power weights: at mix 0.5 the angle is pi/4 and both weights are about 0.707, so
        // the summed power stays constant across the blend.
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

void EngineSwitch::advanceBypassMix (int numSamples, bool bypassed) noexcept
{
    // Applies the same per-sample glide as `blendWithDry` without touching audio, for the fully
    // bypassed path.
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
} // namespace tonvek
