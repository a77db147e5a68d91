/*
 * Gives the fuzz targets one shared processor and hard checks. processor() builds a single
 * instance lazily inside a function-local static that also keeps JUCE's GUI machinery initialised
 * for as long as the process runs. The require helpers abort so that libFuzzer records the current
 * input as a crash. requireFiniteAudio keeps its buffer, MIDI buffer and oscillator phase across
 * calls, so successive inputs hear one continuing tone.
 */
#include "FuzzSupport.h"

#include "support/ProcessorInvariants.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace TonvekFuzz
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}

void requireNone (const std::string& violation)
{
    if (! violation.empty())
    {
        std::fprintf (stderr, "violation: %s\n", violation.c_str());
        std::abort();
    }
}

TonvekAudioProcessor& processor()
{
    struct Instance
    {
        Instance()
        {
            // The wrapper type is set before construction so that the processor made on the next
            // line picks it up.
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
            processor = std::make_unique<TonvekAudioProcessor>();
            processor->setRateAndBufferSizeDetails (44100.0, 512);
            processor->prepareToPlay (44100.0, 512);
        }

        juce::ScopedJuceInitialiser_GUI juce;
        std::unique_ptr<TonvekAudioProcessor> processor;
    };

    // Built on the first call only, and thread-safely. The juce member is declared first, so it is
    // initialised before the processor is made and destroyed after the processor is gone.
    static Instance instance;
    return *instance.processor;
}

void requireSaneState (TonvekAudioProcessor& p)
{
    requireNone (ProcessorInvariants::findStateViolation (p));
}

void requireFiniteAudio (TonvekAudioProcessor& p)
{
    static juce::AudioBuffer<float> buffer (2, 64);
    static juce::MidiBuffer midi;
    static double phase = 0.0;

    for (int j = 0; j < buffer.getNumSamples(); ++j)
    {
        const auto x = static_cast<float> (0.5 * std::sin (phase));
        // Wrapping the phase modulo 2π keeps it small however many calls run; each sample advances
        // it by 2π·220/44100, about 0.0313 rad.
        phase = std::fmod (phase + juce::MathConstants<double>::twoPi * 220.0 / 44100.0, juce::MathConstants<double>::twoPi);
        buffer.setSample (0, j, x);
        buffer.setSample (1, j, x);
    }

    midi.clear();
    p.processBlock (buffer, midi);

    // The engines can add a few dB to the tone's 0.5 (an analytic signal's
    // envelope, a vocoder's peaks); anything far beyond is a fault.
    requireNone (ProcessorInvariants::findAudioViolation (buffer, buffer.getNumSamples(), 4.0f));
}
} // namespace TonvekFuzz
