#include "EditorDisplay.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

namespace
{
/** Finds or starts the editors' display once the filter has chosen the
    tests and before any of them loads a plug-in. */
struct EditorDisplayEnvironment : public ::testing::Environment
{
    void SetUp() override
    {
        const auto& unitTest = *::testing::UnitTest::GetInstance();
        for (int s = 0; s < unitTest.total_test_suite_count(); ++s)
        {
            const auto& suite = *unitTest.GetTestSuite (s);
            for (int t = 0; t < suite.total_test_count(); ++t)
            {
                const auto& info = *suite.GetTestInfo (t);
                if (info.should_run() && std::string (info.name()).find ("Editor") != std::string::npos)
                {
                    EditorDisplay::ensure();
                    return;
                }
            }
        }
    }
};
} // namespace

// The plug-ins are created, edited and destroyed on the message thread, as a
// host does it; the test thread is that thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new EditorDisplayEnvironment());
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
