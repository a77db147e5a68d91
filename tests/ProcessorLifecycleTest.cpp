#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

TEST (ProcessorLifecycle, PreparesLatencyAndDryLineAt44k)
{
    ProcessorHarness harness (2, 44100.0, 512);
    EXPECT_EQ (harness.processor->getBodeShifter().getLatency(), 35);
    EXPECT_EQ (harness.processor->getLatencySamples(), 35);
    EXPECT_EQ (harness.processor->getReportedLatency(), 35);
}
