#pragma once

#include "processing/BodeFrequencyShifter.h"
#include "processing/DryDelayPath.h"
#include "processing/PitchHqShifter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace tonvek
{

/** The two shifting engines and what lies between them and the output: the
    fade when the mode changes, the latency-aligned dry signal and the soft
    bypass blend.

    Threads: `process` runs on the audio thread; `prepare` while no audio
    runs; `switchAtOnce` on the message thread while audio may run (it leaves
    a request that the next block carries out). Every value shared with
    other threads is an atomic.
*/
class EngineSwitch
{
public:
    /** Where a mode change stands. */
    enum class State
    {
        idle = 0,      ///< the active engine plays at full gain
        fadingOut = 1, ///< the old engine fades out (55 ms)
        fadingIn = 2   ///< the new engine fades in (65 ms)
    };

    /** Sizes the engines and the dry path and makes `pitchMode`'s engine the
        active one at once. `realtime`: blocks will come at the pace of
        audio, so the pitch engine may run on its own thread (see
        pitchEngineThreadedUpTo). */
    void prepare (double sampleRate, int blockSize, int numChannels, bool pitchMode, float shiftHz, bool realtime = false);

    /** Renders one block in place: dry path, the active engine with the
        shift (and, in pitch mode, the key frequency), the fade towards
        `pitchModeRequested`, then the soft bypass blend. `offline`: the
        block may wait for the pitch engine's thread (rendering faster than
        real time after a real-time prepare). */
    void process (juce::AudioBuffer<float>& buffer, bool bypassed, bool pitchModeRequested, float shiftHz, float systemKeyHz, bool offline = false) noexcept;

    /** The largest block size at which a real-time prepare runs the pitch
        engine on its own thread. Above it the engine's heaviest call (one
        stretcher hop, up to about 4 ms) fits the block period, and the
        thread's extra latency would buy nothing. */
    static constexpr int pitchEngineThreadedUpTo = 256;

    /** A loaded state: `pitchMode`'s engine takes over without the fade -
        but only when it is not already the active one, so that a load that
        keeps the mode leaves the sound alone. */
    void switchAtOnce (bool pitchMode) noexcept;

    /** The latency the host should be told: the engine that plays, or the
        one a pending switch is about to make active. */
    int getLatencyToReport() const noexcept;

    /** The engine that plays - or, after `switchAtOnce`, the one that plays
        from the next block on. */
    bool isPitchEngineActive() const noexcept;

    /** Where a mode change stands; a pending `switchAtOnce` has no fade. */
    State getState() const noexcept;
    float getBypassMix() const noexcept { return bypassMix.load(); }
    int getPitchLatency() const noexcept { return pitchShifter.getLatency(); }
    int getBodeLatency() const noexcept { return bodeShifter.getLatency(); }
    int getDryLineLength() const noexcept { return dryPath.getLength(); }
    const BodeFrequencyShifter& getBodeShifter() const noexcept { return bodeShifter; }
    const PitchHqShifter& getPitchShifter() const noexcept { return pitchShifter; }

private:
    enum class AtOnce
    {
        none = 0,
        bode = 1,
        pitch = 2
    };

    int latencyOf (bool pitchMode) const noexcept;
    void takeSwitchRequest() noexcept;
    void resetActiveEngine() noexcept;
    void render (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, float shiftHz, float systemKeyHz) noexcept;
    void applyFade (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, bool pitchModeRequested) noexcept;
    void blendWithDry (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, bool bypassed) noexcept;
    void advanceBypassMix (int numSamples, bool bypassed) noexcept;

    BodeFrequencyShifter bodeShifter;
    PitchHqShifter pitchShifter;
    DryDelayPath dryPath;

    std::atomic<bool> pitchEngineActive { false };
    std::atomic<State> state { State::idle };
    std::atomic<AtOnce> atOnceRequest { AtOnce::none };
    std::atomic<float> bypassMix { 0.0f };

    // Audio thread only
    float fadeGain = 1.0f;
    float fadeOutStep = 1.0f;
    float fadeInStep = 1.0f;
    float bypassSmoothing = 0.001f;
    bool enginesIdle = false;    ///< the full bypass stopped the engines
    bool offlineBlock = false;   ///< the block being rendered may wait
    int engineRefillSamples = 0; ///< samples to stay dry after the engines restart
};
} // namespace tonvek
