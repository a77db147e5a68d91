/*
 * Returns a newly allocated editor bound to the given processor.
 */
#include "processing/EditorFactory.h"

#include "editor/PluginEditor.h"

juce::AudioProcessorEditor* createTonvekEditor (TonvekAudioProcessor& processor)
{
    return new TonvekAudioProcessorEditor (processor);
}
