/*
 * Writes a measured table to a text file named after the running gtest test.
 */
#include "support/TestOutput.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace TestOutput
{
std::string writeTable (const std::string& name, const std::string& text)
{
    juce::String stem = "table";
    // Outside a running test the stem stays "table"; suite "Run/Shift" with test "Up/2" gives
    // "Run-Shift.Up-2-<name>.txt".
    if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info())
        stem = juce::String (test->test_suite_name()) + "." + test->name();
    // Parameterised names hold '/'.
    stem = stem.replaceCharacter ('/', '-') + "-" + juce::String (name);

    const juce::File dir (TONVEK_TEST_OUTPUT_DIR);
    dir.createDirectory();
    const auto file = dir.getChildFile (stem + ".txt");
    if (! file.replaceWithText (juce::String (text)))
        return {};
    return file.getFullPathName().toStdString();
}
} // namespace TestOutput
