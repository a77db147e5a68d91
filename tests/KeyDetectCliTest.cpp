// tonvek-cli detect, run as a separate program.

#include "support/CliRunner.h"
#include "support/DetectionFixtures.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 44100.0;

// Tests read the program's standard output through this; if the text is not JSON, the result is a
// void var, so the isObject check below fails and prints what came out.
juce::var parse (const std::string& text)
{
    return juce::JSON::parse (juce::String (text));
}
} // namespace

TEST (KeyDetectCli, PrintsTheEstimateAsJson)
{
    CliRunner cli;
    // Stereo, the channels different: the mean of both is A2 at +46 cents with its octave.
    const auto left = TestSignals::sine (113.0, sampleRate, static_cast<int> (2 * sampleRate), 0.6f);
    const auto right = TestSignals::sine (226.0, sampleRate, static_cast<int> (2 * sampleRate), 0.2f);
    // Two channel vectors give a stereo file, so the tool must combine the channels before it
    // detects anything.
    cli.writeWav ("a.wav", { left, right }, sampleRate);

    // Each run gives back the exit code and the captured standard output and error text, which the
    // checks below read separately.
    const auto result = cli.run ({ "detect", "a.wav" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.err, "");

    const auto json = parse (result.out);
    ASSERT_TRUE (json.isObject()) << result.out;
    EXPECT_TRUE (static_cast<bool> (json["valid"]));
    EXPECT_EQ (static_cast<int> (json["pitchClass"]), 9);
    EXPECT_EQ (json["root"].toString(), "A");
    // The expected 220 Hz is neither 113 nor 226 Hz, so "hz" is not the frequency measured in the
    // file.
    EXPECT_NEAR (static_cast<double> (json["hz"]), 220.0, 0.01);
    EXPECT_NEAR (static_cast<double> (json["cents"]), 46.4, 3.0);
    EXPECT_TRUE (static_cast<bool> (json["centsValid"]));
    ASSERT_TRUE (json["candidates"].isArray());
    ASSERT_GE (json["candidates"].size(), 1);
    EXPECT_EQ (static_cast<int> (json["candidates"][0]["pitchClass"]), 9);
    EXPECT_EQ (json["candidates"][0]["name"].toString(), "A");
    // With one clear note, the first candidate is expected to have a confidence of exactly 1.0.
    EXPECT_DOUBLE_EQ (static_cast<double> (json["candidates"][0]["confidence"]), 1.0);
}

TEST (KeyDetectCli, OptionsReachTheDetector)
{
    CliRunner cli;
    // C major chords over an A pedal; then, in a second file, one and a half seconds of a lone E2 after them.
    auto chords = DetectionFixtures::progression (0, false, sampleRate, 0.75, false);
    DetectionFixtures::mixInto (chords, DetectionFixtures::chord ({ 45 }, sampleRate, static_cast<int> (chords.size()), 0.3f));
    for (auto& v : chords)
        v *= 0.5f; // the file's integer samples would clip above 1
    cli.writeWav ("chords.wav", { chords }, sampleRate);

    // This copies the scaled chords, so mix.wav starts with exactly what chords.wav holds and only
    // then the tail.
    auto audio = chords;
    const auto tail = TestSignals::harmonicTone (82.4069, sampleRate, static_cast<int> (1.5 * sampleRate), { 1.0f, 0.5f });
    audio.insert (audio.end(), tail.begin(), tail.end());
    cli.writeWav ("mix.wav", { audio }, sampleRate);

    // EXPECT is used rather than ASSERT because gtest's fatal assertions can only be used in
    // functions that return void, and this lambda returns the pitch class.
    const auto root = [&] (const std::vector<std::string>& args) {
        const auto result = cli.run (args);
        EXPECT_EQ (result.exitCode, 0) << result.err;
        return static_cast<int> (parse (result.out)["pitchClass"]);
    };

    // The last 1.2 s hold only the E2.
    EXPECT_EQ (root ({ "detect", "mix.wav", "--seconds", "1.2" }), 4);

    // On the chords, Key from Bass (or Mix / loop, which always fuses) lets the pedal decide.
    EXPECT_EQ (root ({ "detect", "chords.wav", "--material", "auto", "--band", "full", "--bass", "off" }), 0);
    // Pitch classes count from C as 0, so 9 is the A pedal and 0 is the C of the chords.
    EXPECT_EQ (root ({ "detect", "chords.wav", "--material", "auto", "--band", "full", "--bass", "on" }), 9);
    EXPECT_EQ (root ({ "detect", "chords.wav", "--material", "mix", "--band", "full", "--bass", "off" }), 9);
}

TEST (KeyDetectCli, NothingFoundIsStillAnAnswer)
{
    CliRunner cli;
    // The two inputs are one second of silence and 4000 samples of a tone; the tool still has to
    // exit with 0 for both.
    cli.writeWav ("quiet.wav", { std::vector<float> (static_cast<size_t> (sampleRate), 0.0f) }, sampleRate);
    cli.writeWav ("short.wav", { TestSignals::sine (110.0, sampleRate, 4000) }, sampleRate);

    for (const auto* name : { "quiet.wav", "short.wav" })
    {
        SCOPED_TRACE (name);
        const auto result = cli.run ({ "detect", name });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        const auto json = parse (result.out);
        EXPECT_FALSE (static_cast<bool> (json["valid"]));
        // With no estimate, pitchClass is -1, root is left out, and the candidate list is empty.
        EXPECT_EQ (static_cast<int> (json["pitchClass"]), -1);
        EXPECT_TRUE (json["root"].isVoid());
        EXPECT_EQ (json["candidates"].size(), 0);
    }
}

TEST (KeyDetectCli, BadInputGetsOneLineErrors)
{
    CliRunner cli;
    cli.writeWav ("a.wav", { TestSignals::sine (110.0, sampleRate, 44100) }, sampleRate);
    // The file name ends in .wav but the content is plain text, so the tool must read the content
    // to know it is not audio.
    cli.file ("text.wav").replaceWithText ("not audio");

    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
        const char* mentions;
    };
    // Usage mistakes are expected to exit with 2 and unreadable files with 1; the seconds cases
    // bracket the accepted range from both sides.
    const Case cases[] = {
        { { "detect" }, 2, "needs FILE" },
        { { "detect", "a.wav", "b.wav" }, 2, "one too many" },
        { { "detect", "a.wav", "--material", "drums" }, 2, "--material" },
        { { "detect", "a.wav", "--band", "wide" }, 2, "--band" },
        { { "detect", "a.wav", "--bass", "yes" }, 2, "--bass" },
        { { "detect", "a.wav", "--seconds", "0.1" }, 2, "--seconds" },
        { { "detect", "a.wav", "--seconds", "121" }, 2, "--seconds" },
        { { "detect", "a.wav", "--seconds", "abc" }, 2, "--seconds" },
        { { "detect", "a.wav", "--frobnicate" }, 2, "--frobnicate" },
        { { "detect", "missing.wav" }, 1, "missing.wav" },
        { { "detect", "text.wav" }, 1, "not a WAV or AIFF" },
    };

    for (const auto& c : cases)
    {
        // Each case is traced by its last argument, which is the value or file that should be
        // rejected.
        SCOPED_TRACE (c.args.back());
        const auto result = cli.run (c.args);
        CliRunner::expectOneLineError (result, c.exitCode);
        // Besides being a single line, every message must name the option or file that caused it.
        EXPECT_NE (result.err.find (c.mentions), std::string::npos) << result.err;
    }

    // Help is expected to exit with 0 and print the usage text on standard output.
    const auto help = cli.run ({ "detect", "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_NE (help.out.find ("usage: tonvek-cli detect FILE"), std::string::npos);
}
