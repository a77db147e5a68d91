// tonvek-cli render: an audio file through the same processor the plug-ins
// run, block by block, with the settings a user would make in the editor.

#include "cli/RenderCommand.h"

#include "cli/AudioFiles.h"
#include "cli/CliArguments.h"
#include "cli/MotionRecPlayback.h"
#include "cli/OfflineProcessor.h"
#include "cli/OfflineRender.h"
#include "cli/ProgressMeter.h"

#include "processing/ParameterLayout.h"

#include <optional>

namespace tonvek::cli
{

using CliOutput::quoted;

namespace
{
    constexpr int defaultBlockSize = 512;
    constexpr int maxBlockSize = 65536;
    // Bound for both cents options, applied as -maxCents to maxCents.
    constexpr int maxCents = 100;

    // The second field marks an option that takes a value; --keep-latency and --pitch are bare
    // flags, read with has.
    const std::vector<CliOptionSpec> kRenderOptions {
        { "--shift", true },
        { "--key", true },
        { "--key-cents", true },
        { "--target", true },
        { "--target-cents", true },
        { "--state", true },
        { "--block", true },
        { "--keep-latency", false },
        { "--pitch", false },
        { "--motionrec", true },
        { "--bpm", true },
    };

    const char* const kRenderUsage =
        "usage: tonvek-cli render IN OUT [options]\n"
        "\n"
        "Renders IN (WAV or AIFF, mono or stereo, any sample rate) through the Tonvek\n"
        "processor and writes OUT as a 32-bit float WAV with the same rate and\n"
        "channels. OUT is replaced only when the render succeeds; IN and OUT must be\n"
        "different files.\n"
        "\n"
        "options:\n"
        "  --shift HZ         frequency shift in Hz, -5000 ... 5000 (the FREQ SHIFT knob)\n"
        "  --key NOTE         system key, e.g. A4, F#3, Eb2 (C4 unless a state sets it)\n"
        "  --key-cents C      cents of the system key, whole cents -100 ... 100\n"
        "  --target NOTE      Set to Key target: the shift moves the system key onto it\n"
        "  --target-cents C   cents of the target, whole cents -100 ... 100\n"
        "  --state FILE       start from a state saved with \"Save current state...\"\n"
        "  --block N          samples per processing block, 1 ... 65536 (default 512)\n"
        "  --pitch            render in Pitchshifters mode: the shift becomes a pitch\n"
        "                     ratio, (key + shift) / key, so --key with --target moves\n"
        "                     by the interval between them\n"
        "  --keep-latency     write the raw processor output; by default the latency is\n"
        "                     trimmed so that OUT lines up with IN sample for sample\n"
        "  --motionrec FILE   play a MotionRec timeline (.more) back while rendering, with\n"
        "                     master Power and Read on for every lane, on the app's own\n"
        "                     loop clock from the start of IN\n"
        "  --bpm N            tempo of that loop, 20 ... 300 (default 120); the input does\n"
        "                     not change it\n"
        "  -h, --help         show this help\n"
        "\n"
        "--state is applied first, then --key and --key-cents, then --target and\n"
        "--target-cents, then --shift. --shift cannot be combined with --target or\n"
        "--target-cents, which set the shift themselves. Without a target option the\n"
        "shift stays as it was (--shift, the state's, or 0 Hz): the key alone does\n"
        "not move the sound. A cents option switches Set to Key cents on. --motionrec\n"
        "plays the shift itself, so it takes none of --shift, --target, --target-cents.\n"
        "\n"
        "example:\n"
        "  tonvek-cli render vocal.wav vocal-up.wav --key A3 --target C4\n"
        "\n"
        "exit status: 0 done, 1 file error, 2 usage error\n";

    // Each optional stays empty unless its option was given, so applySettings only touches what
    // the user asked for and the state or defaults keep the rest.
    struct RenderOptions
    {
        juce::String inPath, outPath;
        // Held as float, the type setShiftHz takes, after parsing as double.
        std::optional<float> shiftHz;
        std::optional<int> keyNote, keyCents, targetNote, targetCents;
        std::optional<juce::String> statePath;
        int blockSize = defaultBlockSize;
        bool keepLatency = false;
        bool pitchMode = false;
        std::optional<juce::String> motionRecPath;
        // Used only with --motionrec; readOptions refuses --bpm without it.
        double bpm = MotionRecPlayback::defaultBpm;
    };

    // Leaves note empty when the option is absent; parseNoteName turns a name such as A4 into the
    // integer later passed to the processor's setters.
    CliStatus readNote (const CliArguments& args, const char* option, std::optional<int>& note)
    {
        if (const auto text = args.getValue (option))
        {
            int value = 0;
            if (auto status = CliValues::parseNoteName (option, *text, value); status.failed())
                return status;
            note = value;
        }
        return CliStatus::ok();
    }

    CliStatus readCents (const CliArguments& args, const char* option, std::optional<int>& cents)
    {
        if (const auto text = args.getValue (option))
        {
            int value = 0;
            // Only whole numbers within -maxCents to maxCents are accepted.
            if (auto status = CliValues::parseInteger (option, *text, -maxCents, maxCents, value); status.failed())
                return status;
            cents = value;
        }
        return CliStatus::ok();
    }

    CliStatus readOptions (const CliArguments& args, RenderOptions& options)
    {
        if (const auto text = args.getValue ("--shift"))
        {
            double hz = 0.0;
            // The range is symmetric around zero, bounded by tonvek::maxShiftHz.
            const auto limit = static_cast<double> (tonvek::maxShiftHz);
            if (auto status = CliValues::parseNumber ("--shift", *text, -limit, limit, hz); status.failed())
                return status;
            options.shiftHz = static_cast<float> (hz);
        }

        // All four reads run before the loop, so the first failure in the order key, key cents,
        // target, target cents is the one reported.
        for (auto status : { readNote (args, "--key", options.keyNote),
                             readCents (args, "--key-cents", options.keyCents),
                             readNote (args, "--target", options.targetNote),
                             readCents (args, "--target-cents", options.targetCents) })
            if (status.failed())
                return status;

        // Parsed straight into blockSize, so the default stays when --block is absent.
        if (const auto text = args.getValue ("--block"))
            if (auto status = CliValues::parseInteger ("--block", *text, 1, maxBlockSize, options.blockSize); status.failed())
                return status;

        // getValue's optional is stored as is, so an absent --state leaves statePath empty.
        options.statePath = args.getValue ("--state");
        options.keepLatency = args.has ("--keep-latency");
        options.pitchMode = args.has ("--pitch");
        options.motionRecPath = args.getValue ("--motionrec");

        // Checked after motionRecPath is read, since --bpm is only meaningful with it.
        if (const auto text = args.getValue ("--bpm"))
        {
            if (! options.motionRecPath)
                return CliStatus::usageError ("--bpm sets the tempo of --motionrec playback and needs --motionrec");
            if (auto status = CliValues::parseNumber ("--bpm", *text, MotionRecPlayback::minBpm, MotionRecPlayback::maxBpm, options.bpm); status.failed())
                return status;
        }

        // The --motionrec conflict is tested first, so --motionrec with --shift and --target gets
        // this message rather than the shift-target one.
        if (options.motionRecPath && (options.shiftHz || options.targetNote || options.targetCents))
            return CliStatus::usageError ("--motionrec plays the shift back itself and cannot be combined with --shift, --target or --target-cents");

        if (options.shiftHz && (options.targetNote || options.targetCents))
            return CliStatus::usageError ("--shift cannot be combined with --target or --target-cents, which set the shift");

        // Positionals are checked after all options, so an option error is reported before a
        // missing OUT.
        const auto& positionals = args.getPositionals();
        if (positionals.size() < 2)
            return CliStatus::usageError ("render needs IN and OUT (see 'tonvek-cli render --help')");
        if (positionals.size() > 2)
            return CliStatus::usageError ("render takes IN and OUT only; " + quoted (positionals[2]) + " is one too many");

        options.inPath = positionals[0];
        options.outPath = positionals[1];

        // Empty strings are refused before either path is resolved.
        if (options.inPath.isEmpty() || options.outPath.isEmpty())
            return CliStatus::usageError ("IN and OUT must not be empty");

        // Both typed paths go through the same resolution before comparing, so the check works on
        // resolved files rather than the typed strings.
        if (CliPaths::nameSameFile (CliPaths::resolve (options.inPath), CliPaths::resolve (options.outPath)))
            return CliStatus::usageError ("IN and OUT are the same file " + quoted (options.outPath) + "; the input would be overwritten");

        return CliStatus::ok();
    }

    /** Makes the settings as the editor's controls would, after the state. */
    CliStatus applySettings (TonvekAudioProcessor& processor, const RenderOptions& options)
    {
        // The fields are atomics read here; they already reflect any loaded state, since render
        // calls this after setStateInformation.
        const auto& fields = processor.getFields();
        const auto customMode = fields.customKnobMode.load();
        const auto centsGiven = options.keyCents || options.targetCents;
        // A cents target on its own counts as a target, so --target-cents alone sets the shift
        // rather than having it restored.
        const auto targetGiven = options.targetNote || options.targetCents;

        // Cents options are refused, not ignored, when the loaded state freezes its Custom knob
        // step.
        if (centsGiven && customMode && fields.customKeyFrozen.load())
            return CliStatus::usageError ("--key-cents and --target-cents cannot be used with a state whose Custom knob step is frozen");

        if (options.shiftHz && customMode)
        {
            // In Custom knob mode the knob lives in the state's range; clamping
            // the value silently would render something else than was asked.
            const auto lo = fields.customMinHz.load();
            const auto hi = fields.customMaxHz.load();
            // e.g. a state with a Custom range of -200 to 200 Hz and --shift 300 ends in a usage
            // error.
            if (*options.shiftHz < lo || *options.shiftHz > hi)
                return CliStatus::usageError ("--shift: " + juce::String (*options.shiftHz) + " is outside the state's Custom knob range ("
                                              + juce::String (lo) + " ... " + juce::String (hi) + ")");
        }

        // A new system key re-applies the stored target inside the processor;
        // without a target of the user's own the shift is put back afterwards.
        const auto knobBefore = processor.getFreqShiftValue();
        // Both values are taken before any key or target change, so restoreShift can put back
        // exactly what was there.
        const auto baseBefore = fields.customBaseShiftHz.load();

        // Switched on only when off, as the usage promises for any cents option.
        if (centsGiven && ! fields.setToKeyCentsEnabled.load())
            processor.setSetToKeyCentsEnabled (true);

        // Key and both cents are set before the target note, so the target is applied against the
        // final key and cents.
        if (options.keyNote)
            processor.setSystemKeyMidi (*options.keyNote);
        if (options.keyCents)
            processor.setDetectedCentsValue (static_cast<float> (*options.keyCents));
        if (options.targetCents)
            processor.setTargetCentsValue (static_cast<float> (*options.targetCents));
        if (options.targetNote)
            processor.setTargetMidiNote (*options.targetNote, true);

        // e.g. a state shifting 50 Hz with --key A3 alone still renders at 50 Hz.
        if (! targetGiven)
            processor.restoreShift (knobBefore, baseBefore);

        // Applied after the restore so it replaces it; readOptions keeps it apart from any target
        // option.
        if (options.shiftHz)
            processor.setShiftHz (*options.shiftHz);

        // Read when the processor is prepared, which starts the chosen engine at once.
        if (options.pitchMode)
            processor.setPitchRatioMode (true);

        return CliStatus::ok();
    }

    CliStatus render (const RenderOptions& options, ProgressMeter& progress)
    {
        // The state is read and checked before the input is opened, so a bad state file fails
        // before any audio work.
        juce::MemoryBlock state;
        if (options.statePath)
            if (auto status = OfflineProcessor::readStateFile (*options.statePath, state); status.failed())
                return status;

        AudioInputFile input;
        // At most two channels, matching the mono and stereo layouts create offers.
        if (auto status = input.open (options.inPath, 2); status.failed())
            return status;

        // MotionRec playback runs on the standalone loop clock.
        auto processor = OfflineProcessor::create (input.getNumChannels(), options.motionRecPath.has_value());
        // Null means the bus layout was refused.
        if (processor == nullptr)
            return CliStatus::ioError ("the processor does not accept " + juce::String (input.getNumChannels()) + " channels");

        // Loaded before applySettings, matching the documented order: state first, then the
        // command-line options.
        if (options.statePath)
            processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

        if (auto status = applySettings (*processor, options); status.failed())
            return status;

        // Started after the settings, so the timeline import comes last before prepare.
        if (options.motionRecPath)
            if (auto status = MotionRecPlayback::start (*processor, *options.motionRecPath, options.bpm); status.failed())
                return status;

        // Prepared after every setting, so the engines start at the final shift and the latency
        // renderOffline reads is fixed.
        OfflineProcessor::prepare (*processor, input.getSampleRate(), options.blockSize);

        FloatWavOutputFile output;
        // OUT is created after the processor is ready; it is committed only after a successful
        // render.
        if (auto status = output.create (options.outPath, input.getSampleRate(), input.getNumChannels()); status.failed())
            return status;

        OfflineRenderSettings settings;
        settings.blockSize = options.blockSize;
        settings.keepLatency = options.keepLatency;

        const auto status = renderOffline (*processor, input, output, settings, progress);
        // Resources are released whether or not the render failed, before the status is checked.
        processor->releaseResources();

        if (status.failed())
            return status;

        // commit's status becomes the command's result, so a failure there still ends in an error.
        return output.commit();
    }

    // Options are fully checked before the meter exists, so usage errors never draw a progress
    // line.
    CliStatus runRender (const CliArguments& args)
    {
        RenderOptions options;
        if (auto status = readOptions (args, options); status.failed())
            return status;

        // The meter erases its line when it goes, before any error is printed.
        ProgressMeter progress ("rendering");
        return render (options, progress);
    }
} // namespace

const CliCommand& renderCommand()
{
    // Built once on first call; it points at kRenderOptions and kRenderUsage, which live for the
    // whole program.
    static const CliCommand command { "render", "IN OUT [options]", "render an audio file through the Tonvek processor",
                                      kRenderUsage, &kRenderOptions, runRender };
    return command;
}
} // namespace tonvek::cli
