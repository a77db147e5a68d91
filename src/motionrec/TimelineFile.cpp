/*
 * Stores MotionRec timelines and the standalone loop choice as a binary .more file and reads them
 * back. Export copies the engine's timelines, serializes them into memory with write(), then
 * replaces the target through a hidden temporary file. Import parses the whole file with read(),
 * which checks the header and fills every lane to full length. Only if that succeeds does apply()
 * swap the timelines in, set the loop choice and request a clock restart, which the transport
 * takes up on its next step.
 */
#include "motionrec/TimelineFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

namespace tonvek::TimelineFile
{
namespace
{
    using Engine = TonvekMotionRecEngine;

    constexpr int fileBufferSize = 16384;

    /** Reads exactly `size` bytes unless the stream ends or fails first. */
    bool readFully (juce::InputStream& in, void* destination, size_t size)
    {
        auto* bytes = static_cast<char*> (destination);
        size_t done = 0;

        while (done < size)
        {
            // Capped at 1 MiB per call so the size_t remainder always fits the int count that
            // InputStream::read takes.
            const auto chunk = static_cast<int> (std::min (size - done, static_cast<size_t> (1 << 20)));
            const auto got = in.read (bytes + done, chunk);
            // A zero or negative read means the stream ended or failed; a partly filled
            // destination counts as failure.
            if (got <= 0)
                return false;
            done += static_cast<size_t> (got);
        }

        return true;
    }

    int int32At (const char* bytes) noexcept
    {
        // Header fields are decoded from the raw bytes at fixed offsets, so the result does not
        // depend on the machine's byte order.
        return static_cast<int> (juce::ByteOrder::littleEndianInt (bytes));
    }

    double float64At (const char* bytes) noexcept
    {
        const auto bits = juce::ByteOrder::littleEndianInt64 (bytes);
        double value;
        // The 64 bits are reinterpreted as a double by copying, not by a pointer cast.
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    float float32At (const char* bytes) noexcept
    {
        const auto bits = juce::ByteOrder::littleEndianInt (bytes);
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    /** Gives `file` the permission bits of `model` when `model` exists: a
        replacement written through a new file would otherwise have the
        default ones, and a file the user had kept private would not stay so. */
    bool copyPermissions (const juce::File& model, const juce::File& file)
    {
#if ! JUCE_WINDOWS
        struct stat info
        {
        };
        if (stat (model.getFullPathName().toRawUTF8(), &info) != 0)
            return ! model.exists();
        // The mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
        // bits of st_mode.
        return chmod (file.getFullPathName().toRawUTF8(), info.st_mode & 07777) == 0;
#else
        juce::ignoreUnused (model, file);
        return true;
#endif
    }

    /** Writes `size` bytes to `target` through a temporary file beside it that
        replaces the target only after a complete, flushed write, with the
        target's permissions. */
    bool replaceFileContents (const juce::File& target, const void* data, size_t size)
    {
        // Writing to a symbolic link's target replaces that file and leaves the link itself in
        // place.
        const auto destination = target.isSymbolicLink() ? target.getLinkedTarget() : target;
        juce::TemporaryFile temporary (destination, juce::TemporaryFile::useHiddenFile);

        {
            juce::FileOutputStream out (temporary.getFile(), fileBufferSize);
            if (! out.openedOk())
                return false;

            if (! out.write (data, size))
                return false;

            out.flush(); // also syncs the file to disk
            if (out.getStatus().failed())
                return false;
        }

        // Checked in order: the size on disk must match, then permissions are copied, and only
        // then is the temporary renamed over the destination.
        return temporary.getFile().getSize() == static_cast<juce::int64> (size)
               && copyPermissions (destination, temporary.getFile())
               && temporary.overwriteTargetFileWithTemporary();
    }
} // namespace

//==============================================================================
juce::File withMoreExtension (const juce::File& chosen)
{
    return chosen.hasFileExtension (".more") ? chosen : chosen.withFileExtension (".more");
}

bool write (juce::OutputStream& out, const Engine::TimelineSet& timelines, const LoopChoice& loop)
{
    // Clamped so the written step count and the body agree, e.g. a stepCount of 0 is written as
    // one step.
    const auto steps = juce::jlimit (1, Engine::maxStepCount, timelines.stepCount);

    auto ok = out.write (kMagic, sizeof (kMagic))
              && out.writeInt (kFormatVersion)
              && out.writeInt (Engine::stepsPerBeat)
              && out.writeInt (Engine::numLanes)
              && out.writeInt (steps)
              && out.writeDouble (timelines.loopLengthPpq)
              && out.writeByte (loop.customTime ? 1 : 0)
              && out.writeInt (juce::jlimit (0, static_cast<int> (Engine::kBarPresets.size()) - 1, loop.barsIndex))
              && out.writeDouble (loop.customMinutes);

    for (const auto& lane : timelines.lanes)
    {
        // Shorter lanes are padded with zeros and longer ones truncated, so every lane is exactly
        // `steps` floats and the reader's offsets hold.
        const auto count = std::min (static_cast<size_t> (steps), lane.size());
        for (size_t i = 0; ok && i < count; ++i)
            ok = out.writeFloat (lane[i]);
        for (auto i = count; ok && i < static_cast<size_t> (steps); ++i)
            ok = out.writeFloat (0.0f);
    }

    return ok;
}

bool read (juce::InputStream& in, ImportedTimelines& result)
{
    // Sized for the version 2 header; a version 1 file fills only the first headerSizeVersion1
    // bytes.
    char header[headerSizeVersion2];

    if (! readFully (in, header, sizeof (kMagic)) || std::memcmp (header, kMagic, sizeof (kMagic)) != 0)
        return false;

    if (! readFully (in, header + sizeof (kMagic), static_cast<size_t> (headerSizeVersion1) - sizeof (kMagic)))
        return false;

    const auto version = int32At (header + 8);
    const auto stepsPerBeat = int32At (header + 12);
    const auto laneCount = int32At (header + 16);
    const auto storedSteps = int32At (header + 20);
    const auto storedLoopLength = float64At (header + 24);

    // Steps are stored at a fixed resolution, so a file with another steps-per-beat is refused
    // rather than rescaled.
    if ((version != 1 && version != 2) || stepsPerBeat != Engine::stepsPerBeat
        || laneCount < 1 || laneCount > Engine::numLanes)
        return false;

    LoopChoice loop;
    if (version == 2)
    {
        if (! readFully (in, header + headerSizeVersion1, static_cast<size_t> (headerSizeVersion2 - headerSizeVersion1)))
            return false;

        loop.customTime = header[32] != 0;
        // Clamped so a damaged index still selects an existing bar preset.
        loop.barsIndex = juce::jlimit (0, static_cast<int> (Engine::kBarPresets.size()) - 1, int32At (header + 33));
        loop.customMinutes = float64At (header + 37);
    }

    const auto steps = juce::jlimit (1, Engine::maxStepCount, storedSteps);
    // A length of 0.5 or less, or NaN (the comparison fails), falls back to the step count, e.g.
    // 96 steps at 24 per beat give 4 beats.
    const auto loopLength = storedLoopLength > 0.5 ? storedLoopLength : steps / static_cast<double> (Engine::stepsPerBeat);

    auto& timelines = result.timelines;
    // One buffer, reused for each lane in turn.
    std::vector<char> bytes (static_cast<size_t> (steps) * sizeof (float));

    for (int i = 0; i < Engine::numLanes; ++i)
    {
        const auto lane = Engine::laneAt (i);
        const auto fallback = Engine::defaultValue (lane);
        auto& values = timelines.lanes[Engine::index (lane)];
        // Each lane starts full of its default, so lanes beyond the file's lane count play their
        // defaults.
        values.assign (static_cast<size_t> (Engine::maxStepCount), fallback);

        if (i >= laneCount)
            continue;

        if (! readFully (in, bytes.data(), bytes.size()))
            return false;

        // A value that is not a number would reach the processor's fields on
        // playback; it plays the lane's default instead.
        for (size_t s = 0; s < static_cast<size_t> (steps); ++s)
        {
            const auto value = float32At (bytes.data() + s * sizeof (float));
            values[s] = std::isfinite (value) ? value : fallback;
        }

        // Steps past the stored count repeat the last stored value, so the lane holds steady after
        // its end; steps is at least 1, so the index is valid.
        std::fill (values.begin() + steps, values.end(), values[static_cast<size_t> (steps) - 1]);
    }

    // Written only after every lane read succeeded.
    timelines.stepCount = steps;
    timelines.loopLengthPpq = Engine::limitLoopLengthPpq (loopLength);
    result.version = version;
    result.loop = loop;
    return true;
}

void apply (Engine& engine, ImportedTimelines& imported)
{
    // Taken before the swap: once it is in, the audio thread may change the engine's.
    const auto loopLength = Engine::limitLoopLengthPpq (imported.timelines.loopLengthPpq);

    // If the swap does not happen, the loop choice and the clock are left as they were.
    if (! engine.swapTimelines (imported.timelines))
        return;

    // Version 1 files carry no loop choice, so one is derived from the timeline's length.
    if (imported.version == 1)
    {
        engine.applyStandaloneLoopFromTimelinePpq (loopLength);
    }
    else if (imported.loop.customTime)
    {
        engine.setCustomLoopMinutes (imported.loop.customMinutes);
        engine.setLoopUsesCustomTime (true);
    }
    else
    {
        engine.setLoopBarsIndex (imported.loop.barsIndex);
    }

    // The transport zeroes its standalone position on its next step, so playback of the new
    // timelines starts at beat 0.
    engine.requestClockRestart();
}

//==============================================================================
Outcome exportToFile (Engine& engine, const juce::File& chosen)
{
    // An empty file gives the default Outcome, status nothingChosen, with nothing shown.
    if (chosen == juce::File())
        return {};

    const auto target = withMoreExtension (chosen);

    // The copy is taken first, so the engine's lock is held only for the copy and not during
    // serialization or file I/O.
    Engine::TimelineSet snapshot;
    engine.copyTimelines (snapshot);

    // The loop choice written matches the timeline length.
    if (! engine.loopUsesCustomTime.load())
        engine.applyStandaloneLoopFromTimelinePpq (snapshot.loopLengthPpq);

    LoopChoice loop;
    loop.customTime = engine.loopUsesCustomTime.load();
    loop.barsIndex = engine.loopBarsIndex.load();
    loop.customMinutes = engine.customLoopMinutes.load();

    // Reserved for the header plus numLanes × stepCount floats, the size write() produces.
    juce::MemoryOutputStream bytes (static_cast<size_t> (headerSizeVersion2)
                                    + static_cast<size_t> (Engine::numLanes * snapshot.stepCount) * sizeof (float));

    if (! write (bytes, snapshot, loop) || ! replaceFileContents (target, bytes.getData(), bytes.getDataSize()))
        return { Outcome::Status::failed, target, exportErrorMessage };

    return { Outcome::Status::done, target, {} };
}

Outcome importFromFile (Engine& engine, const juce::File& chosen)
{
    // A missing file also gives nothingChosen rather than an error.
    if (chosen == juce::File() || ! chosen.exists())
        return {};

    const Outcome failure { Outcome::Status::failed, chosen, importErrorMessage };

    if (chosen.isDirectory())
        return failure;

    juce::FileInputStream in (chosen);
    if (in.failedToOpen())
        return failure;

    ImportedTimelines imported;
    if (! read (in, imported))
        return failure;

    // Reached only after read() succeeded, so a failed import leaves the engine untouched.
    apply (engine, imported);
    return { Outcome::Status::done, chosen, {} };
}
} // namespace tonvek::TimelineFile
