#pragma once

#include "processing/PluginProcessor.h"

/** Writable access to a processor's fields, for tests that set up a state
    no single operation reaches (a table of arbitrary cents and ranges). */
struct ProcessorTestAccess
{
    static tonvek::ProcessorFields& fields (TonvekAudioProcessor& processor) noexcept { return processor.fields; }
    static TonvekKeyDetect::RunState& detection (TonvekAudioProcessor& processor) noexcept { return processor.detection.state; }
};
