// tonvek-cli tempo: the standalone app's tempo estimate of an audio file, fed
// to the estimator block by block as an audio device would.

#include "cli/TempoCommand.h"

#include "cli/AudioFiles.h"
#include "cli/CliArguments.h"

#include "processing/TempoEstimator.h"

namespace tonvek::cli
{

namespace
{
    // Used when --block is absent, matching the default the usage text states.
    constexpr int defaultBlockSize = 512;
    // Inclusive upper bound for --block; the sample buffer is allocated at this size at most.
    constexpr int maxBlockSize = 65536;
    constexpr int maxChannels = 64;
    // Passed to the estimator as its current tempo on the first block, and kept until the
    // estimator returns a new value.
    constexpr double startBpm = 120.0;

    // --block is the only option declared for this command.
    const std::vector<CliOptionSpec> kTempoOptions {
        { "--block", true },
    };

    const char* const kTempoUsage =
        "usage: tonvek-cli tempo FILE [--block N]\n"
        "\n"
        "Runs the standalone app's tempo estimate over FILE (WAV or AIFF, any sample\n"
        "rate; the first two channels are averaged, as the app does) in blocks of N\n"
        "samples and prints the tempo it ends on as {\"valid\": true, \"bpm\": ...}, or\n"
        "{\"valid\": false} when it found no beat (a held tone, silence). The estimate\n"
        "needs 3 s of input before it measures and stays within 72 ... 180 BPM.\n"
        "A last block shorter than N is left out, as an audio device never delivers one.\n"
        "\n"
        "options:\n"
        "  --block N    samples per block, 1 ... 65536 (default 512)\n"
        "  -h, --help   show this help\n"
        "\n"
        "exit status: 0 done, 1 file error, 2 usage error\n";

    struct TempoOptions
    {
        juce::String path;
        int blockSize = defaultBlockSize;
    };

    // The --block range is checked inclusively, so "--block 0" or "--block 65537" fails here
    // before any file is opened. Exactly one positional argument must remain as the file path.
    CliStatus readOptions (const CliArguments& args, TempoOptions& options)
    {
        if (const auto text = args.getValue ("--block"))
            if (auto status = CliValues::parseInteger ("--block", *text, 1, maxBlockSize, options.blockSize); status.failed())
                return status;

        return args.takeOnePositional ("tempo", options.path);
    }

    // Only whole blocks are processed. For a 1000-sample file with blocks of 512, only the block
    // at 0 is read (512 + 512 > 1000), and the last 488 samples are skipped. A file shorter than
    // one block gets no process calls at all.
    CliStatus estimate (const TempoOptions& options, double& bpm, bool& measured)
    {
        AudioInputFile input;
        if (auto status = input.open (options.path, maxChannels); status.failed())
            return status;

        const auto blockSize = options.blockSize;
        // The buffer is allocated once and refilled for each block, so no allocation happens
        // inside the loop.
        juce::AudioBuffer<float> buffer (input.getNumChannels(), blockSize);
        const auto sampleRate = input.getSampleRate();
        const auto length = input.getLengthInSamples();

        tonvek::TempoEstimator estimator;
        // Each call receives the tempo from the previous block, and bpm changes only when process
        // returns a value.
        bpm = startBpm;
        for (juce::int64 start = 0; start + blockSize <= length; start += blockSize)
        {
            if (auto status = input.read (buffer, start, blockSize); status.failed())
                return status;

            // A mono file passes nullptr as the right channel. Channels beyond the second are read
            // but never handed to the estimator.
            const auto* right = buffer.getNumChannels() >= 2 ? buffer.getReadPointer (1) : nullptr;
            if (const auto next = estimator.process (buffer.getReadPointer (0), right, blockSize, sampleRate, bpm))
                bpm = *next;
        }
        // Validity comes from the estimator's own state, not from whether any block returned a
        // tempo.
        measured = estimator.hasMeasured();
        return CliStatus::ok();
    }

    CliStatus runTempo (const CliArguments& args)
    {
        TempoOptions options;
        if (auto status = readOptions (args, options); status.failed())
            return status;

        double bpm = startBpm;
        bool measured = false;
        if (auto status = estimate (options, bpm, measured); status.failed())
            return status;

        // The tempo is printed with two decimals (128.0 becomes "128.00"). When nothing was
        // measured, bpm is left out entirely.
        CliOutput::printToStdout (measured ? "{\"valid\": true, \"bpm\": " + juce::String (bpm, 2) + "}\n"
                                           : juce::String ("{\"valid\": false}\n"));
        return CliStatus::ok();
    }
} // namespace

const CliCommand& tempoCommand()
{
    // Built once on the first call, so the returned reference stays valid for the rest of the run.
    static const CliCommand command { "tempo", "FILE [--block N]", "estimate the tempo of an audio file (JSON)",
                                      kTempoUsage, &kTempoOptions, runTempo };
    return command;
}
} // namespace tonvek::cli
