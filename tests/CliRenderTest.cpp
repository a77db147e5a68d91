// tonvek-cli render, run as a separate program the way a user runs it: the
// sound it writes, how it lines up with the input, and how it refuses bad
// input without leaving a file behind.

#include "support/CliRunner.h"
#include "support/ProcessorHarness.h"
#include "support/TestAudioFiles.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <sys/stat.h>

namespace
{
using Channels = std::vector<std::vector<float>>;

constexpr double rate44k = 44100.0;
// One second of samples at rate44k, used as a length.
constexpr int oneSecond = 44100;

/** A render of a minute of audio in one-sample blocks takes a while on a busy machine. */
constexpr int renderTimeoutMs = 120000;

// Whole-file contents for byte comparisons, such as checking that the input or an existing output
// was left unchanged.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

double peakOf (const std::vector<float>& samples, double sampleRate)
{
    return TestSignals::peakFrequency (samples.data(), static_cast<int> (samples.size()), sampleRate);
}

/** Every name in a folder, hidden ones included: a leftover temporary file shows here. */
juce::StringArray listFolder (const juce::File& folder)
{
    // Lists only the folder's immediate children, not deeper levels.
    juce::StringArray names;
    for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (child.getFileName());
    // Sorted case-sensitively so two listings compare equal whatever order the file system
    // returns.
    names.sort (false);
    return names;
}

// Compares a against b shifted by offsetB; b must hold at least a.size() + offsetB samples, since
// b is indexed without checking.
float maxAbsDifference (const std::vector<float>& a, const std::vector<float>& b, size_t offsetB = 0)
{
    float worst = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max (worst, std::abs (a[i] - b[i + offsetB]));
    return worst;
}

/** A temporary folder with the inputs, tonvek-cli's current folder. */
class CliRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The runner creates the folder; without it every file below would go astray, so the test
        // stops here.
        ASSERT_TRUE (folder.isDirectory());
    }

    // Names resolve inside the runner's folder, the tool's current folder, so the same relative
    // names work in the arguments.
    juce::File file (const juce::String& name) const { return cli.file (name); }

    /** Runs a render that must succeed quietly, and reads what it wrote. */
    AudioFileData renderOk (const std::vector<std::string>& args, const juce::String& output = "out.wav") const
    {
        std::vector<std::string> all { "render" };
        all.insert (all.end(), args.begin(), args.end());
        // Prefixes "render" and requires exit 0 with nothing on stdout or stderr; a test writing
        // somewhere other than out.wav must pass that name both in args and as output.
        const auto result = cli.run (all, renderTimeoutMs);
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (result.err, "");
        EXPECT_EQ (result.out, "");
        return readAudio (file (output));
    }

    CliRunner cli;
    juce::File folder { cli.getFolder() };
};

//==============================================================================
struct FormatCase
{
    const char* name;
    bool aiff;
    int bits;
    int numChannels;
    double sampleRate;
};

// Makes gtest print the case by its name instead of its bytes.
void PrintTo (const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

class CliRenderFormats : public CliRenderTest,
                         public ::testing::WithParamInterface<FormatCase>
{
};

TEST_P (CliRenderFormats, ShiftsEveryChannelByTheGivenHertzAndKeepsTheFormat)
{
    const auto& c = GetParam();
    // One second at the case's own rate.
    const auto length = static_cast<int> (c.sampleRate);
    // Only two tones are listed, so numChannels must not exceed 2.
    const double frequencies[] = { 1000.0, 1500.0 }; // a different tone per channel shows a swap or a mix

    Channels input;
    for (int ch = 0; ch < c.numChannels; ++ch)
        input.push_back (TestSignals::sine (frequencies[ch], c.sampleRate, length));

    const juce::String inName = c.aiff ? "in.aiff" : "in.wav";
    writeAudio (file (inName), input, c.sampleRate, c.aiff, c.bits);

    // Whatever the input format, the output is expected as a 32-bit float WAV at the input's rate
    // and channel count.
    const auto out = renderOk ({ inName.toStdString(), "out.wav", "--shift", "100" });

    EXPECT_EQ (out.formatName, "WAV file");
    EXPECT_EQ (out.bitsPerSample, 32u);
    EXPECT_TRUE (out.floatingPoint);
    EXPECT_EQ (out.sampleRate, c.sampleRate);
    ASSERT_EQ (static_cast<int> (out.channels.size()), c.numChannels);

    for (int ch = 0; ch < c.numChannels; ++ch)
    {
        const auto& samples = out.channels[static_cast<size_t> (ch)];
        ASSERT_EQ (static_cast<int> (samples.size()), length) << "channel " << ch;
        EXPECT_NEAR (peakOf (samples, c.sampleRate), frequencies[ch] + 100.0, 0.5) << "channel " << ch;

        // The original tone is gone, not merely joined by the shifted one.
        const auto n = static_cast<int> (samples.size());
        // The shifted tone must stand at least 40 dB above what remains at the original frequency.
        EXPECT_LT (TestSignals::levelDb (samples.data(), n, c.sampleRate, frequencies[ch]),
                   TestSignals::levelDb (samples.data(), n, c.sampleRate, frequencies[ch] + 100.0) - 40.0)
            << "channel " << ch;
    }
}

// The lambda makes each case's name the test name suffix.
INSTANTIATE_TEST_SUITE_P (Inputs, CliRenderFormats,
                          ::testing::Values (FormatCase { "MonoWavFloat44k", false, 32, 1, 44100.0 },
                                             FormatCase { "StereoWav16bit44k", false, 16, 2, 44100.0 },
                                             FormatCase { "MonoAiff24bit48k", true, 24, 1, 48000.0 },
                                             FormatCase { "StereoAiff16bit22k", true, 16, 2, 22050.0 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST_F (CliRenderTest, KeyAndTargetSetTheShiftLikeSetToKey)
{
    struct Case
    {
        std::vector<std::string> options;
        double inputHz, expectedHz;
    };

    const auto centUp = 440.0 * std::pow (2.0, 100.0 / 1200.0);    // A4 + 100 cents
    const auto centDown = 440.0 * std::pow (2.0, -100.0 / 1200.0); // A4 - 100 cents

    // Key and target set a frequency shift, target minus key: A4 to A5 shifts by 440 Hz, so 220
    // becomes 660; target and key cents move each end; the key alone leaves the shift at 0 and
    // --shift can accompany it.
    const Case cases[] = {
        { { "--key", "A4", "--target", "A5" }, 220.0, 660.0 },
        { { "--key", "A4", "--target", "E4" }, 1000.0, 1000.0 + 440.0 * std::pow (2.0, -5.0 / 12.0) - 440.0 },
        { { "--key", "A4", "--target", "A4", "--target-cents", "100" }, 1000.0, 1000.0 + centUp - 440.0 },
        { { "--key", "A4", "--key-cents", "-100", "--target", "A4" }, 1000.0, 1000.0 + 440.0 - centDown },
        { { "--key", "A4" }, 1000.0, 1000.0 }, // the key alone leaves the shift at 0
        { { "--key", "A4", "--shift", "50" }, 1000.0, 1050.0 },
    };

    for (const auto& c : cases)
    {
        std::string label;
        for (const auto& o : c.options)
            label += o + " ";
        SCOPED_TRACE (label);

        // The input is rewritten for each case; the output name is reused too.
        writeAudio (file ("in.wav"), { TestSignals::sine (c.inputHz, rate44k, oneSecond) }, rate44k);
        std::vector<std::string> args { "in.wav", "out.wav" };
        args.insert (args.end(), c.options.begin(), c.options.end());

        const auto out = renderOk (args);
        ASSERT_EQ (out.channels.size(), 1u);
        EXPECT_NEAR (peakOf (out.channels[0], rate44k), c.expectedHz, 0.5);
    }
}

TEST_F (CliRenderTest, PitchModeMovesEveryNoteByTheSameIntervalAndLinesUp)
{
    // A3 and C#4 together, after half a second of silence.
    constexpr int silence = oneSecond / 2;
    // Three seconds of which the first half second stays silent, the chord filling the rest.
    std::vector<float> chord (static_cast<size_t> (3 * oneSecond), 0.0f);
    const auto low = TestSignals::sine (220.0, rate44k, 3 * oneSecond - silence, 0.3f);
    const auto high = TestSignals::sine (277.18, rate44k, 3 * oneSecond - silence, 0.3f);
    for (size_t i = 0; i < low.size(); ++i)
        chord[i + silence] = low[i] + high[i];
    writeAudio (file ("in.wav"), { chord }, rate44k);

    struct Case
    {
        std::vector<std::string> options;
        double ratio;
    };

    // In pitch mode the ratio multiplies every frequency: A3 to E4 is 2^(7/12), A4 to A3 halves;
    // --shift 110 is read as a move of the default C4 key, giving about 1.42.
    const Case cases[] = {
        { { "--pitch", "--key", "A3", "--target", "E4" }, std::pow (2.0, 7.0 / 12.0) },
        { { "--pitch", "--key", "A4", "--target", "A3" }, 0.5 },
        { { "--pitch", "--shift", "110" }, (261.6256 + 110.0) / 261.6256 }, // against the default key C4
    };

    for (const auto& c : cases)
    {
        std::string label;
        for (const auto& o : c.options)
            label += o + " ";
        SCOPED_TRACE (label);

        std::vector<std::string> args { "in.wav", "out.wav" };
        args.insert (args.end(), c.options.begin(), c.options.end());
        const auto out = renderOk (args);
        ASSERT_EQ (out.channels.size(), 1u);
        const auto& samples = out.channels[0];
        ASSERT_EQ (samples.size(), chord.size());

        // Both notes moved by the ratio (within a cent), measured after the onset.
        const auto* steady = samples.data() + oneSecond;
        // Halfway between the two moved notes; with ratio 0.5 that is about 124.3 Hz, so the low
        // note is sought from 20 Hz up to it and the high note from there to 2000 Hz.
        const auto split = 0.5 * (220.0 + 277.18) * c.ratio;
        // A relative tolerance of 0.0006 is just over a cent, since one cent is a ratio of about
        // 1.000578.
        EXPECT_NEAR (TestSignals::peakFrequency (steady, 2 * oneSecond, rate44k, 20.0, split), 220.0 * c.ratio, 220.0 * c.ratio * 0.0006);
        EXPECT_NEAR (TestSignals::peakFrequency (steady, 2 * oneSecond, rate44k, split, 2000.0), 277.18 * c.ratio, 277.18 * c.ratio * 0.0006);

        // The engine's latency is trimmed: silence stays silence up to the onset.
        const auto before = silence - oneSecond / 20;
        EXPECT_LT (TestSignals::rms (samples.data(), before), 0.01);
        EXPECT_GT (TestSignals::rms (samples.data() + silence + oneSecond / 20, oneSecond / 10), 0.1);
    }
}

//==============================================================================
TEST_F (CliRenderTest, TrimsExactlyTheReportedLatencyAndFlushesTheTail)
{
    // The processor as the tool hosts it, fed the same samples: the
    // reference for the raw stream and for the trimmed one.
    const auto noise = TestSignals::whiteNoise (oneSecond, 20240611u);
    writeAudio (file ("in.wav"), { noise }, rate44k);
    // The reference uses the samples read back from the file, the same ones the tool reads, not
    // the generated ones.
    const auto input = readAudio (file ("in.wav")).channels;

    // One channel at 44.1 kHz in blocks of 512.
    ProcessorHarness harness (1, rate44k, 512);
    harness.processor->setShiftHz (30.0f);
    harness.prepare();
    const auto latency = harness.processor->getLatencySamples();
    ASSERT_GT (latency, 0);

    auto padded = input;
    // Appending latency zeros makes the reference include the flush the tool performs, so it is as
    // long as input plus latency.
    padded[0].resize (padded[0].size() + static_cast<size_t> (latency), 0.0f);
    const auto reference = harness.run (padded)[0];

    // Both renders keep the input's length: with --keep-latency the output is the reference's
    // first samples, otherwise the reference from sample latency on.
    const auto raw = renderOk ({ "in.wav", "raw.wav", "--shift", "30", "--keep-latency" }, "raw.wav");
    const auto trimmed = renderOk ({ "in.wav", "out.wav", "--shift", "30" });
    ASSERT_EQ (raw.channels.size(), 1u);
    ASSERT_EQ (trimmed.channels.size(), 1u);
    ASSERT_EQ (raw.channels[0].size(), noise.size());
    ASSERT_EQ (trimmed.channels[0].size(), noise.size());

    EXPECT_LT (maxAbsDifference (raw.channels[0], reference), 1.0e-6f);
    EXPECT_LT (maxAbsDifference (trimmed.channels[0], reference, static_cast<size_t> (latency)), 1.0e-6f);

    // The last `latency` samples come from flushing silence through: the end of the input is there.
    const auto tail = std::vector<float> (trimmed.channels[0].end() - latency, trimmed.channels[0].end());
    // Nonzero level here shows the flushed tail holds the end of the input instead of silence.
    EXPECT_GT (TestSignals::rms (tail.data(), latency), 0.05);
}

TEST_F (CliRenderTest, AClickComesOutWithinTheReportedLatencyOfWhereItWentIn)
{
    constexpr int clickAt = 20000;
    std::vector<float> click (oneSecond, 0.0f);
    click[clickAt] = 1.0f;
    writeAudio (file ("click.wav"), { click }, rate44k);

    // Only the latency is read from this harness; nothing is processed through it.
    const auto latency = ProcessorHarness (1, rate44k, 512).processor->getLatencySamples();

    // Index of the largest absolute sample; max_element returns the first on a tie.
    const auto peakIndex = [] (const std::vector<float>& samples) {
        return static_cast<int> (std::max_element (samples.begin(), samples.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); })
                                 - samples.begin());
    };

    // A low shift keeps the click a click, so its peak marks the delay.
    // The Bode network delays high frequencies less than the reported
    // latency (which sits in the middle of its delay curve), so the
    // trimmed click lands a little early, never outside the latency.
    const auto aligned = renderOk ({ "click.wav", "out.wav", "--shift", "2" });
    const auto raw = renderOk ({ "click.wav", "raw.wav", "--shift", "2", "--keep-latency" }, "raw.wav");
    ASSERT_EQ (aligned.channels.size(), 1u);
    ASSERT_EQ (raw.channels.size(), 1u);

    EXPECT_GE (peakIndex (aligned.channels[0]), clickAt - latency);
    EXPECT_LE (peakIndex (aligned.channels[0]), clickAt);
    EXPECT_GE (peakIndex (raw.channels[0]), clickAt);
    // The raw click lands exactly latency samples after the trimmed one, which proves the trim
    // removes that many samples.
    EXPECT_EQ (peakIndex (raw.channels[0]), peakIndex (aligned.channels[0]) + latency);
}

TEST_F (CliRenderTest, RendersInBlocksOfTheGivenSize)
{
    // A 330 Hz tone with three partials, sent as identical stereo channels.
    const auto tone = TestSignals::harmonicTone (330.0, rate44k, oneSecond, { 0.4f, 0.2f, 0.1f });
    writeAudio (file ("in.wav"), { tone, tone }, rate44k);

    const auto byDefault = renderOk ({ "in.wav", "default.wav", "--shift", "-120" }, "default.wav");
    ASSERT_EQ (byDefault.channels.size(), 2u);

    // The smallest block and a large one bracket the default.
    for (const auto block : { 1, 4096 })
    {
        SCOPED_TRACE (block);

        // The processor hosted at that block size, fed the input and the latency flush.
        ProcessorHarness harness (2, rate44k, block);
        harness.processor->setShiftHz (-120.0f);
        harness.prepare();
        const auto latency = static_cast<size_t> (harness.processor->getLatencySamples());
        // The tone copied to each of the harness's two channels.
        auto padded = harness.replicate (tone);
        for (auto& channel : padded)
            channel.resize (tone.size() + latency, 0.0f);
        const auto reference = harness.run (padded);

        const auto out = renderOk ({ "in.wav", "out.wav", "--shift", "-120", "--block", std::to_string (block) });
        ASSERT_EQ (out.channels.size(), 2u);
        for (size_t ch = 0; ch < 2; ++ch)
        {
            ASSERT_EQ (out.channels[ch].size(), tone.size());
            EXPECT_LT (maxAbsDifference (out.channels[ch], reference[ch], latency), 1.0e-6f);
            // 330 Hz shifted by -120 Hz is 210 Hz.
            EXPECT_NEAR (peakOf (out.channels[ch], rate44k), 210.0, 0.5);

            // The block size is a matter of speed, not of sound.
            EXPECT_LT (maxAbsDifference (out.channels[ch], byDefault.channels[ch]), 1.0e-5f);
        }
    }
}

TEST_F (CliRenderTest, EmptyInputGivesEmptyOutput)
{
    // A one-channel file with no samples; the output must keep the channel and the rate.
    writeAudio (file ("in.wav"), { {} }, rate44k);
    const auto out = renderOk ({ "in.wav", "out.wav", "--shift", "100" });
    ASSERT_EQ (out.channels.size(), 1u);
    EXPECT_TRUE (out.channels[0].empty());
    EXPECT_EQ (out.sampleRate, rate44k);
}

//==============================================================================
TEST_F (CliRenderTest, StateFileIsAppliedBeforeTheOptions)
{
    {
        // Scoped so the processor is gone before the tool runs; its saved state carries a 250 Hz
        // shift.
        TonvekAudioProcessor saved;
        saved.setShiftHz (250.0f);
        juce::MemoryBlock blob;
        saved.getStateInformation (blob);
        ASSERT_TRUE (file ("saved.tonvekstate").replaceWithData (blob.getData(), blob.getSize()));
    }

    writeAudio (file ("in.wav"), { TestSignals::sine (1000.0, rate44k, oneSecond) }, rate44k);

    const auto fromState = renderOk ({ "in.wav", "out.wav", "--state", "saved.tonvekstate" });
    ASSERT_EQ (fromState.channels.size(), 1u);
    // 1000 Hz plus the state's 250 Hz.
    EXPECT_NEAR (peakOf (fromState.channels[0], rate44k), 1250.0, 0.5);

    const auto overridden = renderOk ({ "in.wav", "out.wav", "--state", "saved.tonvekstate", "--shift", "100" });
    ASSERT_EQ (overridden.channels.size(), 1u);
    // An explicit --shift replaces the state's shift: 1000 plus 100.
    EXPECT_NEAR (peakOf (overridden.channels[0], rate44k), 1100.0, 0.5);

    // A key of its own keeps the state's shift.
    const auto keyed = renderOk ({ "in.wav", "out.wav", "--state", "saved.tonvekstate", "--key", "E2" });
    ASSERT_EQ (keyed.channels.size(), 1u);
    EXPECT_NEAR (peakOf (keyed.channels[0], rate44k), 1250.0, 0.5);
}

//==============================================================================
TEST_F (CliRenderTest, HelpAndUsage)
{
    // No arguments at all: exit 2, usage on stderr only.
    const auto bare = cli.run ({});
    EXPECT_EQ (bare.exitCode, 2);
    EXPECT_EQ (bare.out, "");
    EXPECT_NE (bare.err.find ("usage: tonvek-cli"), std::string::npos);
    EXPECT_NE (bare.err.find ("render"), std::string::npos);

    const auto help = cli.run ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_EQ (help.err, "");
    EXPECT_NE (help.out.find ("usage: tonvek-cli"), std::string::npos);
    // No command is a usage error that shows the whole overview, on stderr.
    EXPECT_EQ (bare.err, help.out);

    // A missing or unknown command, or a command without its files, is
    // a usage error like any other: exit 2 and one line.
    const std::vector<std::vector<std::string>> incomplete { { "bogus" }, { "render" }, { "render", "in.wav" }, { "detect" }, { "tempo" } };
    for (const auto& args : incomplete)
    {
        SCOPED_TRACE (args.front() + " with " + std::to_string (args.size() - 1) + " more");
        CliRunner::expectOneLineError (cli.run (args), 2);
    }

    const auto renderHelp = cli.run ({ "render", "--help" });
    EXPECT_EQ (renderHelp.exitCode, 0);
    EXPECT_EQ (renderHelp.err, "");
    // Render help must mention each of its options.
    for (const auto* option : { "--shift", "--key", "--key-cents", "--target", "--target-cents", "--state", "--block", "--keep-latency" })
        EXPECT_NE (renderHelp.out.find (option), std::string::npos) << option;
}

//==============================================================================
struct BadCase
{
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* message; ///< part of the one-line error
    bool outputMayExist; ///< also run with an existing out.wav, which must stay as it was
};

TEST_F (CliRenderTest, BadInputIsRefusedWithOneLineAndNoOutput)
{
    // A tenth of a second, kept short since every bad case runs at least once.
    writeAudio (file ("in.wav"), { TestSignals::sine (440.0, rate44k, 4410) }, rate44k);
    writeAudio (file ("three.wav"), { std::vector<float> (4410, 0.1f), std::vector<float> (4410, 0.2f), std::vector<float> (4410, 0.3f) }, rate44k);
    ASSERT_TRUE (file ("notaudio.wav").replaceWithText ("RIFF? no, just some text\n"));
    ASSERT_TRUE (file ("plain.txt").replaceWithText ("a file, not a folder\n"));
    ASSERT_TRUE (file ("subdir").createDirectory());
    // link.wav is created as a symbolic link pointing at in.wav.
    ASSERT_TRUE (file ("in.wav").createSymbolicLink (file ("link.wav"), false));
    // A named pipe, to check that a non-regular output is refused.
    ASSERT_EQ (mkfifo (file ("pipe").getFullPathName().toRawUTF8(), 0644), 0);

    // Exit 1 for files that cannot be read or written, exit 2 for argument and option errors,
    // including IN and OUT naming the same file; cases where out.wav is not the target, or the run
    // never gets that far, skip the pre-existing output pass.
    const BadCase cases[] = {
        { "missing input", { "render", "missing.wav", "out.wav" }, 1, "cannot read 'missing.wav': no such file", true },
        { "input is a folder", { "render", "subdir", "out.wav" }, 1, "cannot read 'subdir': it is a folder", true },
        { "not audio", { "render", "notaudio.wav", "out.wav" }, 1, "'notaudio.wav' is not a WAV or AIFF file", true },
        { "three channels", { "render", "three.wav", "out.wav" }, 1, "'three.wav' has 3 channels", true },
        { "missing output folder", { "render", "in.wav", "nowhere/out.wav" }, 1, "cannot write 'nowhere/out.wav': no such folder", false },
        { "output folder is a file", { "render", "in.wav", "plain.txt/out.wav" }, 1, "is not a folder", false },
        { "output is a folder", { "render", "in.wav", "subdir" }, 1, "cannot write 'subdir': it is a folder", false },
        { "output is a pipe", { "render", "in.wav", "pipe" }, 1, "cannot write 'pipe': it is not a regular file", false },
        { "bad key", { "render", "in.wav", "out.wav", "--key", "H4" }, 2, "--key: 'H4' is not a note name", true },
        { "bad target", { "render", "in.wav", "out.wav", "--target", "C#x" }, 2, "--target: 'C#x' is not a note name", true },
        { "shift too high", { "render", "in.wav", "out.wav", "--shift", "5000.5" }, 2, "--shift: 5000.5 is out of range (-5000 ... 5000)", true },
        { "shift too low", { "render", "in.wav", "out.wav", "--shift=-6000" }, 2, "--shift: -6000 is out of range", true },
        { "cents out of range", { "render", "in.wav", "out.wav", "--key-cents", "101" }, 2, "--key-cents: 101 is out of range (-100 ... 100)", true },
        { "fractional cents", { "render", "in.wav", "out.wav", "--target", "A4", "--target-cents", "10.5" }, 2, "--target-cents: '10.5' is not a whole number", true },
        { "block zero", { "render", "in.wav", "out.wav", "--block", "0" }, 2, "--block: 0 is out of range (1 ... 65536)", true },
        { "block too large", { "render", "in.wav", "out.wav", "--block", "65537" }, 2, "--block: 65537 is out of range", true },
        { "malformed shift", { "render", "in.wav", "out.wav", "--shift", "12abc" }, 2, "--shift: '12abc' is not a number", true },
        { "shift not finite", { "render", "in.wav", "out.wav", "--shift", "nan" }, 2, "--shift: 'nan' is not a number", true },
        { "malformed block", { "render", "in.wav", "out.wav", "--block", "1.5" }, 2, "--block: '1.5' is not a whole number", true },
        { "unknown option", { "render", "in.wav", "out.wav", "--bogus" }, 2, "unknown option '--bogus'", true },
        { "missing value", { "render", "in.wav", "out.wav", "--shift" }, 2, "--shift needs a value", true },
        { "option twice", { "render", "in.wav", "out.wav", "--shift", "1", "--shift", "2" }, 2, "--shift is given more than once", true },
        { "shift with target", { "render", "in.wav", "out.wav", "--shift", "10", "--target", "A4" }, 2, "--shift cannot be combined with --target", true },
        { "missing OUT", { "render", "in.wav" }, 2, "render needs IN and OUT", false },
        { "extra argument", { "render", "in.wav", "out.wav", "more.wav" }, 2, "'more.wav' is one too many", true },
        { "same file", { "render", "in.wav", "subdir/../in.wav" }, 2, "IN and OUT are the same file", false },
        { "same file via link", { "render", "in.wav", "link.wav" }, 2, "IN and OUT are the same file", false },
        { "missing state", { "render", "in.wav", "out.wav", "--state", "nostate.bin" }, 1, "--state: cannot read 'nostate.bin': no such file", true },
        { "not a state", { "render", "in.wav", "out.wav", "--state", "notaudio.wav" }, 1, "--state: 'notaudio.wav' is not a Tonvek state file", true },
        { "unknown command", { "frobnicate", "in.wav" }, 2, "unknown command 'frobnicate'", false },
    };

    const auto inputBytes = bytesOf (file ("in.wav"));
    // The 17 bytes of the text, stored as an earlier output that must survive a refused render.
    const juce::MemoryBlock sentinel ("an earlier render", 17);

    for (const auto& c : cases)
    {
        for (const auto outputExists : { false, true })
        {
            if (outputExists && ! c.outputMayExist)
                continue;

            SCOPED_TRACE (std::string (c.name) + (outputExists ? " (out.wav exists)" : ""));
            // Starting without out.wav makes the no-output check meaningful.
            file ("out.wav").deleteFile();
            if (outputExists)
            {
                ASSERT_TRUE (file ("out.wav").replaceWithData (sentinel.getData(), sentinel.getSize()));
            }

            const auto before = listFolder (folder);
            const auto result = cli.run (c.args);

            CliRunner::expectOneLineError (result, c.exitCode);
            EXPECT_NE (result.err.find (c.message), std::string::npos) << result.err;
            // The single error line must end with a newline.
            EXPECT_EQ (result.err.back(), '\n');

            // Nothing new in the folder: no output, no temporary file.
            EXPECT_EQ (listFolder (folder), before);
            // subdir also serves as a target folder, so it must stay empty too.
            EXPECT_EQ (listFolder (file ("subdir")), juce::StringArray());
            if (outputExists)
            {
                EXPECT_TRUE (bytesOf (file ("out.wav")) == sentinel);
            }
            EXPECT_TRUE (bytesOf (file ("in.wav")) == inputBytes);
            // A refused render must not replace the link with a file.
            EXPECT_TRUE (file ("link.wav").isSymbolicLink());
        }
    }
}

TEST_F (CliRenderTest, SuccessReplacesAnExistingOutputAndLeavesNoTemporaryFile)
{
    writeAudio (file ("in.wav"), { TestSignals::sine (1000.0, rate44k, 4410) }, rate44k);
    ASSERT_TRUE (file ("out.wav").replaceWithText ("old"));
    // Permission bits set here must survive the replacement, as checked after the render.
    ASSERT_EQ (chmod (file ("out.wav").getFullPathName().toRawUTF8(), 0640), 0);

    const auto out = renderOk ({ "in.wav", "out.wav", "--shift", "100" });
    ASSERT_EQ (out.channels.size(), 1u);
    EXPECT_EQ (out.channels[0].size(), 4410u);
    // Only the input and the output remain, so no temporary file is left.
    EXPECT_EQ (listFolder (folder), juce::StringArray ({ "in.wav", "out.wav" }));

    // Zero-initialized before stat fills it.
    struct stat info
    {
    };
    ASSERT_EQ (stat (file ("out.wav").getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0640u);

    // Through a link, the linked file gets the render and the link stays.
    ASSERT_TRUE (file ("subdir").createDirectory());
    ASSERT_TRUE (file ("subdir/real.wav").replaceWithText ("old"));
    // link.wav now points into subdir, so the render must land in real.wav.
    ASSERT_TRUE (file ("subdir/real.wav").createSymbolicLink (file ("link.wav"), false));

    // The render is read back through the real file, not the link.
    const auto linked = renderOk ({ "in.wav", "link.wav", "--shift", "100" }, "subdir/real.wav");
    ASSERT_EQ (linked.channels.size(), 1u);
    EXPECT_EQ (linked.channels[0].size(), 4410u);
    EXPECT_TRUE (file ("link.wav").isSymbolicLink());
    // Only real.wav in subdir: nothing temporary is left beside the link's target either.
    EXPECT_EQ (listFolder (file ("subdir")), juce::StringArray ({ "real.wav" }));
}

TEST_F (CliRenderTest, AnInterruptedRenderLeavesNoFileBehind)
{
    // Long enough at one sample per block that the signal arrives mid-render.
    writeAudio (file ("long.wav"), { TestSignals::whiteNoise (60 * oneSecond, 7u) }, rate44k);
    const auto before = listFolder (folder);

    // Starts the tool without waiting, so the test can signal it while it runs.
    auto render = cli.start ({ "render", "long.wav", "out.wav", "--block", "1" });
    const auto pid = render.getPid();
    ASSERT_GT (pid, 0);

    // Wait for the temporary file, then interrupt the render.
    for (int i = 0; i < 1000 && listFolder (folder).size() == before.size(); ++i)
        juce::Thread::sleep (5);
    ASSERT_EQ (listFolder (folder).size(), before.size() + 1);
    ASSERT_EQ (kill (pid, SIGTERM), 0);

    const auto result = cli.finish (render, renderTimeoutMs);
    // A process ended by SIGTERM is expected to report 128 plus the signal number.
    EXPECT_EQ (result.exitCode, 128 + SIGTERM);
    // Back to the listing from before: the temporary file is removed and no out.wav was created.
    EXPECT_EQ (listFolder (folder), before);
}
} // namespace
