#pragma once

#include "processing/PluginProcessor.h"

#include <cstddef>
#include <cstdint>
#include <string>

/** What the libFuzzer targets share: a processor set up like a host sets it
    up, the checks every loaded or typed value must pass, and a hard stop that
    libFuzzer reports as a crash (with the input that caused it). */
namespace TonvekFuzz
{
/** Aborts when the condition does not hold. */
void require (bool condition);

/** Prints a violation found by ProcessorInvariants and aborts; does
    nothing for an empty one. */
void requireNone (const std::string& violation);

/** One stereo processor at 44.1 kHz and 512-sample blocks, hosted, with
    JUCE's message machinery set up; made on first use and kept for every
    input, like a plug-in instance that a host keeps feeding. */
TonvekAudioProcessor& processor();

/** Every field and parameter holds a finite value inside the range its
    setters and the state loader keep it in. */
void requireSaneState (TonvekAudioProcessor& processor);

/** Runs one short block of a 220 Hz tone through the processor and
    requires every output sample to be finite and of a sane level. */
void requireFiniteAudio (TonvekAudioProcessor& processor);
}
