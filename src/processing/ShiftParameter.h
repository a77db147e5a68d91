#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

namespace tonvek
{

/** The `freqShift` parameter (the knob) as both threads write it.

    The message thread writes the parameter itself, inside a change gesture
    and only on a real change. The audio thread (MIDI note targets, MotionRec
    playback) must not: JUCE takes the parameter's listener lock when it
    notifies. It leaves its value in one atomic word instead, which counts as
    the knob at once - the block that wrote it already renders it - until the
    message thread hands it to the host with `publishAudioWrite`. Whichever
    wrote last wins: a write to the parameter from anywhere else (host
    automation, a generic editor) drops a waiting audio-thread value.
*/
class ShiftParameter : private juce::AudioProcessorParameter::Listener
{
public:
    ShiftParameter() = default;
    ~ShiftParameter() override;

    /** The parameter to drive; nullptr makes every write do nothing. */
    void attach (juce::AudioParameterFloat* parameter);

    /** The knob value: an audio-thread write not yet handed on, else the
        parameter; 0 without a parameter. Any thread. */
    float get() const noexcept;

    /** Message thread: the shift write rule - limited to lo ... hi (lo first),
        written in a change gesture when it differs from the knob. A NaN
        changes nothing. */
    void write (float hz, float lo, float hi);

    /** Audio thread: the same rule without touching the parameter; never
        locks, allocates or posts. */
    void writeFromAudioThread (float hz, float lo, float hi) noexcept;

    /** Message thread: tells the host about the last audio-thread write, as
        a write of its own. True when there was one. */
    bool publishAudioWrite();

    /** Message thread: a loaded state replaces the knob; an audio-thread
        write from before it must not come back. */
    void forgetAudioWrite() noexcept { pending.store (0); }

    /** True while an audio-thread write waits to be handed on. */
    bool hasAudioWrite() const noexcept { return (pending.load() & presentBit) != 0; }

private:
    void parameterValueChanged (int, float) override { pending.store (0); }
    void parameterGestureChanged (int, bool) override {}

    static constexpr std::uint64_t presentBit = std::uint64_t { 1 } << 32;

    static std::uint64_t pack (float hz) noexcept;
    static float unpack (std::uint64_t word) noexcept;
    float limited (float hz, float lo, float hi) const noexcept;

    juce::AudioParameterFloat* param = nullptr;

    /** The audio thread's value (low 32 bits, as float bits) and whether one
        waits (bit 32), in one word so that they change together. */
    std::atomic<std::uint64_t> pending { 0 };

    JUCE_DECLARE_NON_COPYABLE (ShiftParameter)
};
} // namespace tonvek
