#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

// The processor posts work to the message thread; the test thread is it.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
