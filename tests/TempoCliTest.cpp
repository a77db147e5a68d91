// tonvek-cli tempo, run as a separate program.

#include "support/CliRunner.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Every file is written at this rate, and beats() turns seconds into samples at it.
constexpr double sampleRate = 44100.0;

// Clicks per second times 60 is the expected tempo, so 2.5 Hz means 150 BPM. The sample count is
// truncated to a whole number.
std::vector<float> beats (double rateHz, double seconds)
{
    return TestSignals::clickBursts (rateHz, sampleRate, static_cast<int> (seconds * sampleRate));
}

// Reads the "bpm" member of the JSON object the CLI prints on stdout.
double bpmOf (const CliRunner::Result& result)
{
    return static_cast<double> (juce::JSON::parse (juce::String (result.out))["bpm"]);
}
} // namespace

TEST (TempoCli, EstimatesTheTempoOfAFile)
{
    CliRunner cli;
    // Ten seconds and a few samples more: the short last block is left out.
    cli.writeWav ("clicks.wav", { beats (2.5, 10.0 + 100.0 / sampleRate) }, sampleRate);
    // A two-channel file at 1.5 clicks per second, i.e. 90 BPM.
    cli.writeWav ("slow.wav", { beats (1.5, 12.0), beats (1.5, 12.0) }, sampleRate);

    const auto result = cli.run ({ "tempo", "clicks.wav" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.err, "");
    EXPECT_NEAR (bpmOf (result), 150.0, 2.0);

    // The block size is accepted both as a separate argument and in the --block=N form.
    EXPECT_NEAR (bpmOf (cli.run ({ "tempo", "slow.wav", "--block", "1024" })), 90.0, 3.0);
    EXPECT_NEAR (bpmOf (cli.run ({ "tempo", "slow.wav", "--block=256" })), 90.0, 3.0);
}

TEST (TempoCli, FilesWithoutABeatFindNoTempo)
{
    // Silence, a held tone and a file shorter than the 3 s the estimate needs: no tempo
    // was measured, and the CLI says so rather than printing its start value.
    CliRunner cli;
    // Eight seconds of a steady 220 Hz sine at 0.3, which gives no onsets to measure.
    std::vector<float> tone (static_cast<size_t> (8 * sampleRate));
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.3f * static_cast<float> (std::sin (2.0 * 3.141592653589793 * 220.0 * static_cast<double> (i) / sampleRate));
    cli.writeWav ("quiet.wav", { std::vector<float> (static_cast<size_t> (5 * sampleRate), 0.0f) }, sampleRate);
    cli.writeWav ("tone.wav", { tone }, sampleRate);
    // Two seconds, under the 3 s the estimate needs.
    cli.writeWav ("short.wav", { beats (2.5, 2.0) }, sampleRate);

    for (const auto* name : { "quiet.wav", "tone.wav", "short.wav" })
    {
        SCOPED_TRACE (name);
        const auto result = cli.run ({ "tempo", name });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (result.out, "{\"valid\": false}\n");
    }
}

TEST (TempoCli, BadInputGetsOneLineErrors)
{
    CliRunner cli;
    cli.writeWav ("a.wav", { beats (2.0, 1.0) }, sampleRate);
    cli.file ("text.wav").replaceWithText ("not audio");

    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
    };
    // Usage errors (no file, a block size of 0 or 70000, --block without a value, a second file)
    // exit with 2; a missing or unreadable file exits with 1.
    const Case cases[] = {
        { { "tempo" }, 2 },
        { { "tempo", "a.wav", "--block", "0" }, 2 },
        { { "tempo", "a.wav", "--block", "70000" }, 2 },
        { { "tempo", "a.wav", "--block" }, 2 },
        { { "tempo", "a.wav", "a.wav" }, 2 },
        { { "tempo", "missing.wav" }, 1 },
        { { "tempo", "text.wav" }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.back());
        const auto result = cli.run (c.args);
        CliRunner::expectOneLineError (result, c.exitCode);
    }
}
