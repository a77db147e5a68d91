#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TonvekAudioProcessor;

/** Makes the processor's editor. Declared here and defined by the editor
    layer, so that the processor can create its window content without
    knowing the editor's classes. */
juce::AudioProcessorEditor* createTonvekEditor (TonvekAudioProcessor& processor);
