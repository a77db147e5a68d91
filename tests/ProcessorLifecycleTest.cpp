/*
 * Checks what a freshly prepared processor reports and accepts. The harness builds one at a given
 * channel count, sample rate and block size, and each test reads back its latency and dry line
 * length, the bus layouts it takes or its host-facing properties, or runs a tone through it. No
 * test shares a harness with another.
 */
#include "support/ProcessorHarness.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

TEST (ProcessorLifecycle, PreparesLatencyAndDryLineAt44k)
{
    ProcessorHarness harness (2, 44100.0, 512);
    EXPECT_EQ (harness.processor->getEngines().getBodeShifter().getLatency(), 35);
    EXPECT_EQ (harness.processor->getLatencySamples(), 35);

    // The dry line holds 0.35 s plus 4096 samples: room for the pitch
    // engine's latency and a block, so the bypass stays aligned in both modes.
    EXPECT_EQ (harness.processor->getDryLineLength(), 19531);
    // The expected 19531 is 0.35 s at 44100 Hz (15435 samples) plus 4096; the pitch engine's
    // latency plus a further 4096 must still fit below it.
    EXPECT_LT (harness.processor->getEngines().getPitchLatency() + 4096, harness.processor->getDryLineLength());
}

TEST (ProcessorLifecycle, AcceptsMatchingMonoAndStereoLayoutsOnly)
{
    ProcessorHarness harness (2);
    using Set = juce::AudioChannelSet;
    const auto layout = [] (Set in, Set out) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    EXPECT_TRUE (harness.processor->checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_TRUE (harness.processor->checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_FALSE (harness.processor->checkBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
    EXPECT_FALSE (harness.processor->checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (harness.processor->checkBusesLayoutSupported (layout (Set::create5point1(), Set::create5point1())));
}

TEST (ProcessorLifecycle, ReportsItselfAsAnEffectWithMidiInput)
{
    ProcessorHarness harness (2);
    auto& p = *harness.processor;
    EXPECT_EQ (p.getName(), "Tonvek");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getParameters().size(), 3);
}

TEST (ProcessorLifecycle, BlocksLargerThanAnnouncedAreProcessed)
{
    // Prepared for 32-sample blocks, then fed blocks of 8192. A 1000 Hz sine shifted by 500 Hz
    // must peak within 1 Hz of 1500 Hz, measured over the second half, from sample 8192 on.
    ProcessorHarness harness (2, 44100.0, 32);
    harness.processor->setShiftHz (500.0f);
    const auto input = harness.replicate (TestSignals::sine (1000.0, 44100.0, 16384));
    const auto out = harness.run (input, 8192);
    EXPECT_NEAR (TestSignals::peakFrequency (out[0].data() + 8192, 8192, 44100.0), 1500.0, 1.0);
}
