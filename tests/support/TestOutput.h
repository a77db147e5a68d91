#pragma once

#include <string>

/** Tables and figures a test measured, written as text files into the test
    output folder (TONVEK_TEST_OUTPUT_DIR) instead of the test log. */
namespace TestOutput
{
/** Writes text to "<suite>.<test>[-<param>]-<name>.txt" in the output
    folder, named after the running test so that tests run side by side
    never share a file; returns the file's full path (empty on failure). */
std::string writeTable (const std::string& name, const std::string& text);
} // namespace TestOutput
