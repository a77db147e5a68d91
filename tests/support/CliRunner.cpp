/*
 * Runs tonvek-cli in a temporary folder per process. The constructor makes that folder and a
 * sibling logs folder. start launches the tool with the folder as its current folder and its
 * output going into logs. finish waits and reads stdout.txt and stderr.txt back, and the
 * destructor deletes both folders.
 */
#include "support/CliRunner.h"

#include "support/TestAudioFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

CliRunner::CliRunner()
{
    // CTest runs cases in parallel processes: the process id keeps their folders apart.
    // The logs stay outside the folder, so that it holds only what the tool made.
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto stem = "tonvek-cli-runner-" + juce::String (static_cast<int> (getpid()));
    // getNonexistentChildFile changes the name when it is already taken, so a leftover folder with
    // the same process id is not reused.
    folder = temp.getNonexistentChildFile (stem, "");
    logs = temp.getNonexistentChildFile (stem + "-logs", "");
    EXPECT_TRUE (folder.createDirectory());
    EXPECT_TRUE (logs.createDirectory());
}

CliRunner::~CliRunner()
{
    folder.deleteRecursively();
    logs.deleteRecursively();
}

Subprocess CliRunner::start (const std::vector<std::string>& args) const
{
    std::vector<std::string> words { TONVEK_CLI_PATH };
    words.insert (words.end(), args.begin(), args.end());
    return Subprocess (words, {}, logs.getFullPathName().toStdString(), folder.getFullPathName().toStdString());
}

CliRunner::Result CliRunner::finish (Subprocess& child, int timeoutMs) const
{
    Result result;
    // A child that never started gets exit code -1 with no wait, and its log files are still read.
    result.exitCode = child.started() ? child.wait (timeoutMs) : -1;
    result.out = logs.getChildFile ("stdout.txt").loadFileAsString().toStdString();
    result.err = logs.getChildFile ("stderr.txt").loadFileAsString().toStdString();
    return result;
}

CliRunner::Result CliRunner::run (const std::vector<std::string>& args, int timeoutMs) const
{
    auto child = start (args);
    return finish (child, timeoutMs);
}

std::string CliRunner::writeWav (const std::string& name, const std::vector<std::vector<float>>& channels, double sampleRate) const
{
    // The name is returned unchanged so it can go straight into the arguments as a path relative
    // to the tool's current folder.
    writeAudio (file (name), channels, sampleRate, false, 24);
    return name;
}

void CliRunner::expectOneLineError (const Result& result, int exitCode)
{
    EXPECT_EQ (result.exitCode, exitCode);
    EXPECT_EQ (result.out, "");
    // rfind from position 0 only tests whether err begins with the prefix; a result of 0 means it
    // does.
    EXPECT_EQ (result.err.rfind ("tonvek-cli: error: ", 0), 0u) << result.err;
    // Exactly one newline: "tonvek-cli: error: x\n" passes, while a message without a trailing
    // newline, or with a second line, fails.
    EXPECT_EQ (std::count (result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}
