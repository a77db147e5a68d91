// tonvek-cli detect: Detect key on an audio file, with the same pitch tracker
// and key detector the plug-ins use, printed as one JSON object.

#include "cli/DetectCommand.h"

#include "cli/AudioFiles.h"
#include "cli/CliArguments.h"

#include "detection/DetectionLength.h"
#include "detection/PitchDetector.h"
#include "targeting/NoteUtils.h"

#include <algorithm>
#include <cmath>

namespace tonvek::cli
{

using CliOutput::quoted;
using TonvekKeyDetect::DetectBand;
using TonvekKeyDetect::MaterialMode;
using TonvekKeyDetect::maximumRunSeconds;
using TonvekKeyDetect::minimumRunSeconds;

namespace
{
    // Channel limit handed to input.open; render passes 2 instead.
    constexpr int maxChannels = 64;
    // Samples per read: both the multi-channel read buffer and the mono scratch hold this many.
    constexpr int chunkSize = 65536;

    // The second field marks an option that takes a value; all four here do, and none is a bare
    // flag.
    const std::vector<CliOptionSpec> kDetectOptions {
        { "--material", true },
        { "--band", true },
        { "--bass", true },
        { "--seconds", true },
    };

    const char* const kDetectUsage =
        "usage: tonvek-cli detect FILE [options]\n"
        "\n"
        "Finds the root note of FILE (WAV or AIFF, any channels and sample rate; the\n"
        "channels are averaged) the way Detect key does, and prints one JSON object:\n"
        "valid, pitchClass (0 = C, -1 when nothing was found), root (the note name\n"
        "without octave, or null), hz (the root in octave 3), cents, centsValid and\n"
        "candidates (pitchClass, name, confidence), the chosen root first.\n"
        "\n"
        "options:\n"
        "  --material M   auto, single or mix (default single: \"Single note\")\n"
        "  --band B       full, octave3 or octaves3-4 (default octaves3-4)\n"
        "  --bass on|off  Key from Bass (default on)\n"
        "  --seconds S    analyse the last S seconds, 0.2 ... 120 (default: the whole\n"
        "                 file, at most its last 120 s)\n"
        "  -h, --help     show this help\n"
        "\n"
        "example:\n"
        "  tonvek-cli detect loop.wav --material mix --band full\n"
        "\n"
        "exit status: 0 done (also when no root was found), 1 file error, 2 usage error\n";

    // Defaults follow the usage text: single note, octaves 3-4, bass on, and the longest run,
    // which the file length then caps.
    struct DetectOptions
    {
        juce::String path;
        MaterialMode material = MaterialMode::singleNote;
        DetectBand band = DetectBand::octaves3And4;
        bool keyFromBass = true;
        double seconds = maximumRunSeconds;
    };

    // Leaves result untouched when the option is absent; names must match exactly. A miss lists
    // every name, e.g. --band oct3 gives "--band: 'oct3' is not one of full, octave3, octaves3-4".
    template <typename Value>
    CliStatus readChoice (const CliArguments& args, const char* option, std::initializer_list<std::pair<const char*, Value>> choices, Value& result)
    {
        const auto text = args.getValue (option);
        if (! text)
            return CliStatus::ok();

        juce::StringArray names;
        for (const auto& [name, value] : choices)
        {
            if (*text == name)
            {
                result = value;
                return CliStatus::ok();
            }
            names.add (name);
        }
        return CliStatus::usageError (juce::String (option) + ": " + quoted (*text) + " is not one of " + names.joinIntoString (", "));
    }

    CliStatus readOptions (const CliArguments& args, DetectOptions& options)
    {
        // The initializer list evaluates all three reads before the loop, so each valid choice is
        // stored even when another fails; the first failure in the order material, band, bass is
        // returned.
        for (auto status : { readChoice<MaterialMode> (args, "--material", { { "auto", MaterialMode::automatic }, { "single", MaterialMode::singleNote }, { "mix", MaterialMode::mixLoop } }, options.material),
                             readChoice<DetectBand> (args, "--band", { { "full", DetectBand::full }, { "octave3", DetectBand::octave3 }, { "octaves3-4", DetectBand::octaves3And4 } }, options.band),
                             readChoice<bool> (args, "--bass", { { "on", true }, { "off", false } }, options.keyFromBass) })
            if (status.failed())
                return status;

        // Only when --seconds is given; parseNumber keeps it within minimumRunSeconds to
        // maximumRunSeconds.
        if (const auto text = args.getValue ("--seconds"))
            if (auto status = CliValues::parseNumber ("--seconds", *text, minimumRunSeconds, maximumRunSeconds, options.seconds); status.failed())
                return status;

        // The path is taken last, so an option error is reported before a problem with FILE.
        return args.takeOnePositional ("detect", options.path);
    }

    /** Reads the last `count` samples, the channels averaged, into the detector's capture ring. */
    CliStatus captureTail (AudioInputFile& input, int count, PitchDetector& detector)
    {
        auto& ring = detector.getRecent();
        // The ring holds at least 16384 samples, so even a 5000-sample tail gets a ring of that
        // size.
        ring.prepare (input.getSampleRate(), std::max (count, 16384));

        const auto channels = input.getNumChannels();
        juce::AudioBuffer<float> buffer (channels, chunkSize);
        std::vector<float> mono (static_cast<size_t> (chunkSize));
        // start is the first of the last count samples; detect caps count at the file length, so
        // start is never negative.
        const auto start = input.getLengthInSamples() - count;

        // Reads in chunks of at most chunkSize; e.g. count 150000 takes 65536, 65536 and 18928.
        for (int done = 0; done < count;)
        {
            const auto n = std::min (chunkSize, count - done);
            if (auto status = input.read (buffer, start + done, n); status.failed())
                return status;

            for (int i = 0; i < n; ++i)
            {
                float sum = 0.0f;
                for (int ch = 0; ch < channels; ++ch)
                    sum += buffer.getSample (ch, i);
                // Averaging rather than summing keeps the level independent of the channel count;
                // stereo 0.5 and -0.5 gives 0.
                mono[static_cast<size_t> (i)] = sum / static_cast<float> (channels);
            }
            // Only the first n mono samples are written, so leftovers from a longer earlier chunk
            // never reach the ring.
            ring.write (mono.data(), n);
            done += n;
        }
        return CliStatus::ok();
    }

    juce::String number (double value, int decimals)
    {
        // JSON has no NaN or Infinity, so a non-finite value is printed as 0 to keep the output
        // parseable.
        return std::isfinite (value) ? juce::String (value, decimals) : juce::String ("0");
    }

    // Built by hand as one line; root is null when the estimate is not valid, while pitchClass is
    // printed as it stands.
    juce::String toJson (const KeyEstimate& e)
    {
        juce::String json;
        json << "{\"valid\": " << (e.valid ? "true" : "false")
             << ", \"pitchClass\": " << e.pitchClass
             << ", \"root\": " << (e.valid ? "\"" + TonvekNoteUtils::pitchClassName (e.pitchClass) + "\"" : juce::String ("null"))
             << ", \"hz\": " << number (e.hz, 3)
             << ", \"cents\": " << number (e.cents, 2)
             << ", \"centsValid\": " << (e.centsValid ? "true" : "false")
             << ", \"candidates\": [";

        // Candidates appear in the estimate's own order, with a comma only before the second and
        // later ones.
        for (int i = 0; i < e.candidateCount; ++i)
        {
            const auto& c = e.candidates[static_cast<size_t> (i)];
            json << (i > 0 ? ", " : "") << "{\"pitchClass\": " << c.pitchClass
                 << ", \"name\": \"" << TonvekNoteUtils::pitchClassName (c.pitchClass) << "\""
                 << ", \"confidence\": " << number (c.confidence, 4) << "}";
        }
        json << "]}\n";
        return json;
    }

    CliStatus detect (const DetectOptions& options, KeyEstimate& estimate)
    {
        AudioInputFile input;
        if (auto status = input.open (options.path, maxChannels); status.failed())
            return status;

        const auto sampleRate = input.getSampleRate();
        // Requested length in samples, rounded to nearest: 2.5 s at 48000 Hz gives 120000.
        const auto wanted = static_cast<juce::int64> (std::llround (options.seconds * sampleRate));
        // Capped at the file length: a one-second file at 44100 Hz gives 44100 whatever --seconds
        // asks.
        const auto count = static_cast<int> (std::min (wanted, input.getLengthInSamples()));

        PitchDetector detector;
        if (auto status = captureTail (input, count, detector); status.failed())
            return status;

        // count / sampleRate is the length actually captured, so a file shorter than --seconds is
        // analysed for its own length.
        estimate = detector.detectKeyFromRecent (count / sampleRate, options.keyFromBass, options.material, options.band);
        return CliStatus::ok();
    }

    // The command's run function; the JSON is printed only on success, and an estimate that found
    // nothing still ends with exit 0.
    CliStatus runDetect (const CliArguments& args)
    {
        DetectOptions options;
        if (auto status = readOptions (args, options); status.failed())
            return status;

        KeyEstimate estimate;
        if (auto status = detect (options, estimate); status.failed())
            return status;

        CliOutput::printToStdout (toJson (estimate));
        return CliStatus::ok();
    }
} // namespace

const CliCommand& detectCommand()
{
    // Built once on first call; it points at kDetectOptions and kDetectUsage, which live for the
    // whole program.
    static const CliCommand command { "detect", "FILE [options]", "find the root note of an audio file (JSON)",
                                      kDetectUsage, &kDetectOptions, runDetect };
    return command;
}
} // namespace tonvek::cli
