#pragma once

#include "processing/ProcessorFields.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The persistent state: the parameter tree plus one attribute per field,
    stored as JUCE's binary XML blob ("VC2!", length, UTF-8 text, 0), with the
    clamp or fallback of every attribute in one table. */
namespace tonvek::StateDocument
{
/** Puts every field on `state` as an attribute, in the table's order, and
    nothing else. */
void writeFields (const ProcessorFields& fields, juce::ValueTree& state);

/** Loads every attribute `state` carries into its field, clamped as
    every setter clamps; absent attributes keep the field as it is. */
void readFields (const juce::ValueTree& state, ProcessorFields& fields);

/** The parameter state inside a blob, ready for `tree.replaceState`, or an
    invalid tree when the blob is not a complete, well-formed document.
    The root always has the tree's type, and every parameter has a
    finite value (the current one where the document has none). */
juce::ValueTree readParameterState (const void* data, int sizeInBytes, juce::AudioProcessorValueTreeState& tree);
} // namespace tonvek::StateDocument
