/*
 * Tests reading and writing motion-recording timeline files through tonvek::TimelineFile, and
 * rendering with them through the command-line tool. makeFile builds import files by hand from
 * FileFields. The intAt, doubleAt and floatAt helpers check exported bytes at fixed little-endian
 * offsets. EngineState snapshots an engine so that a failed import can be shown to change nothing.
 * Each MotionRecFile test gets a fresh temporary folder, created in SetUp and deleted in TearDown.
 * MotionRecCli extends that fixture to write a one-bar timeline, run the render command against
 * it, and check the output pitch over time and the exit codes for bad options.
 */
#include "motionrec/MotionRecTransport.h"
#include "motionrec/TimelineFile.h"
#include "support/CliRunner.h"
#include "support/ProcessorHarness.h"
#include "support/TestAudioFiles.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>

namespace
{
using Engine = TonvekMotionRecEngine;
using Lane = TonvekAutomationLane;
using Status = tonvek::TimelineFile::Outcome::Status;

/** A file made by hand, field by field, so that every field can be wrong. */
struct FileFields
{
    // Eight bytes are written from this string, so a replacement must have at least eight
    // characters.
    const char* magic = "TVKMORE1";
    // Only version 2 makes makeFile write the loop-choice block after the loop length; 1 and every
    // other value omit it.
    int version = 2;
    int stepsPerBeat = 24;
    int laneCount = 9;
    int stepCount = 8;
    double loopLength = 16.0;
    bool customTime = false;
    int barsIndex = 2;
    double customMinutes = 30.0;
    // The default data is a ramp that encodes lane and step, e.g. lane 2 step 5 gives 2005, so a
    // misplaced value shows where it came from.
    std::function<float (int lane, int step)> value = [] (int lane, int step) { return static_cast<float> (lane * 1000 + step); };
    // Setting this or stepsWritten apart from the header counts makes the data shorter or longer
    // than the header claims.
    int lanesWritten = -1; ///< -1: laneCount
    int stepsWritten = -1; ///< -1: stepCount
};

// Writes the header in export order (8-byte magic, four ints, the loop-length double, then for
// version 2 a flag byte, an int and a double), followed by the lane data. The version 2 header is
// 8 + 4 x 4 + 8 + 1 + 4 + 8 = 45 bytes and the version 1 header is 32, so the default fields (9
// lanes x 8 steps x 4 bytes) give 45 + 288 = 333 bytes.
juce::MemoryBlock makeFile (const FileFields& fields)
{
    // JUCE output streams write ints, floats and doubles little-endian, which is what intAt,
    // floatAt and doubleAt read back.
    juce::MemoryOutputStream out;
    out.write (fields.magic, 8);
    out.writeInt (fields.version);
    out.writeInt (fields.stepsPerBeat);
    out.writeInt (fields.laneCount);
    out.writeInt (fields.stepCount);
    out.writeDouble (fields.loopLength);
    if (fields.version == 2)
    {
        out.writeByte (fields.customTime ? 1 : 0);
        out.writeInt (fields.barsIndex);
        out.writeDouble (fields.customMinutes);
    }

    const auto lanes = fields.lanesWritten < 0 ? fields.laneCount : fields.lanesWritten;
    const auto steps = fields.stepsWritten < 0 ? fields.stepCount : fields.stepsWritten;
    // Lane-major order: all steps of lane 0, then all of lane 1, matching the laneStart arithmetic
    // in the layout test.
    for (int lane = 0; lane < lanes; ++lane)
        for (int step = 0; step < steps; ++step)
            out.writeFloat (fields.value (lane, step));

    return out.getMemoryBlock();
}

// Cuts a copy to the given size; asking for more than its size returns it whole, so a truncation
// never grows the file.
juce::MemoryBlock truncated (juce::MemoryBlock block, size_t bytes)
{
    block.setSize (std::min (bytes, block.getSize()));
    return block;
}

/** Everything of an engine that an import may change, to compare before and after. */
struct EngineState
{
    // Reads every slot of every lane up to maxStepCount, not only the active steps, so a change
    // past the step count is caught too.
    explicit EngineState (const Engine& engine)
        : stepCount (engine.getStepCount())
        , loopLength (engine.loopLengthPpq.load())
        , customTime (engine.loopUsesCustomTime.load())
        , barsIndex (engine.loopBarsIndex.load())
        , minutes (engine.customLoopMinutes.load())
        , clockRestarts (engine.clockRestartRequests())
    {
        for (int i = 0; i < Engine::numLanes; ++i)
        {
            current.push_back (engine.currentValue[static_cast<size_t> (i)].load());
            for (int s = 0; s < Engine::maxStepCount; ++s)
                values.push_back (engine.getTimelineValue (Engine::laneAt (i), s));
        }
    }

    // Exact equality with no tolerance; including clockRestarts means an import that requested a
    // clock restart also counts as a change.
    bool operator== (const EngineState& other) const
    {
        return values == other.values && current == other.current && stepCount == other.stepCount
               && loopLength == other.loopLength && customTime == other.customTime && barsIndex == other.barsIndex
               && minutes == other.minutes && clockRestarts == other.clockRestarts;
    }

    std::vector<float> values, current;
    int stepCount;
    double loopLength;
    bool customTime;
    int barsIndex;
    double minutes;
    unsigned clockRestarts;
};

/** An engine whose timelines and loop settings are far from the initial ones. */
void fillWithTake (Engine& engine, int stepCount, double loopLength, std::uint32_t seed)
{
    // A fixed seed makes each take reproducible, so a failure reruns with the same values.
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    Engine::TimelineSet set;
    for (int i = 0; i < Engine::numLanes; ++i)
    {
        const auto lane = Engine::laneAt (i);
        // Each lane gets values within plus or minus its scale: 1 for the two curve amounts, 100
        // for TargetMidi and 5000 for every other lane.
        const auto scale = lane == Lane::NegCurveAmount || lane == Lane::PosCurveAmount ? 1.0f
                           : lane == Lane::TargetMidi                                   ? 100.0f
                                                                                        : 5000.0f;
        for (auto& v : set.lanes[static_cast<size_t> (i)])
            v = (unit (random) * 2.0f - 1.0f) * scale;
    }
    set.stepCount = stepCount;
    set.loopLengthPpq = loopLength;
    // A fatal assertion in a helper returns only from this function; the calling test carries on
    // with the engine as it was.
    ASSERT_TRUE (engine.swapTimelines (set));
}

// Reads four little-endian bytes at the offset and copies their bits into a float with memcpy
// instead of casting the pointer. The offset must leave four bytes inside the block.
float floatAt (const juce::MemoryBlock& block, size_t offset)
{
    float value;
    const auto bits = juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + offset);
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

// Same for an eight-byte double, e.g. doubleAt (bytes, 24) reads the loop length.
double doubleAt (const juce::MemoryBlock& block, size_t offset)
{
    double value;
    const auto bits = juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (block.getData()) + offset);
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

int intAt (const juce::MemoryBlock& block, size_t offset)
{
    return static_cast<int> (juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + offset));
}
} // namespace

class MotionRecFile : public ::testing::Test
{
protected:
    // getNonexistentChildFile picks an unused name in the temp directory, so each test starts in
    // an empty folder.
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("tonvek-motionrec-test", "", false);
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    // Deletes any earlier file first, because appendData would otherwise add the bytes after the
    // old content. The bad-file test reuses one name for every case.
    juce::File writeFile (const juce::String& name, const juce::MemoryBlock& bytes) const
    {
        const auto file = folder.getChildFile (name);
        file.deleteFile();
        EXPECT_TRUE (file.create());
        EXPECT_TRUE (file.appendData (bytes.getData(), bytes.getSize()));
        return file;
    }

    juce::MemoryBlock readBack (const juce::File& file) const
    {
        juce::MemoryBlock block;
        EXPECT_TRUE (file.loadFileAsData (block));
        return block;
    }

    /** Every entry of the folder, hidden ones included. */
    int filesInFolder() const { return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"); }

    juce::File folder;
};

//==============================================================================
TEST_F (MotionRecFile, ExportOfAFreshEngineHasTheDocumentedLayout)
{
    Engine engine;
    // The .txt name shows that the export swaps the extension and reports the real path in
    // outcome.file.
    const auto outcome = tonvek::TimelineFile::exportToFile (engine, folder.getChildFile ("take.txt"));

    ASSERT_EQ (outcome.status, Status::done);
    EXPECT_EQ (outcome.file, folder.getChildFile ("take.more"));
    const auto bytes = readBack (outcome.file);
    // 45 header bytes plus 384 steps x 9 lanes x 4 bytes = 45 + 13824 = 13869. A fresh engine has
    // 384 steps over 16 beats, at 24 steps per beat.
    ASSERT_EQ (bytes.getSize(), 13869u);

    EXPECT_EQ (std::memcmp (bytes.getData(), "TVKMORE1", 8), 0);
    EXPECT_EQ (intAt (bytes, 8), 2);
    EXPECT_EQ (intAt (bytes, 12), 24);
    EXPECT_EQ (intAt (bytes, 16), 9);
    EXPECT_EQ (intAt (bytes, 20), 384);
    EXPECT_EQ (doubleAt (bytes, 24), 16.0);
    // Offsets follow the version 2 header: custom-time flag byte at 32, bars index at 33, custom
    // minutes at 37 and lane data from 45. The fields after the flag byte sit at unaligned
    // offsets.
    EXPECT_EQ (bytes[32], 0);
    EXPECT_EQ (intAt (bytes, 33), 2);
    EXPECT_EQ (doubleAt (bytes, 37), 30.0);

    for (int i = 0; i < Engine::numLanes; ++i)
    {
        const auto lane = Engine::laneAt (i);
        // Lane i starts 384 x 4 = 1536 bytes after lane i - 1, e.g. lane 1 at 1581. The first and
        // last step of each lane are checked.
        const auto laneStart = 45u + static_cast<size_t> (i) * 384u * 4u;
        EXPECT_EQ (floatAt (bytes, laneStart), Engine::defaultValue (lane)) << "lane " << i;
        EXPECT_EQ (floatAt (bytes, laneStart + 383u * 4u), Engine::defaultValue (lane)) << "lane " << i;
    }
}

TEST_F (MotionRecFile, ExportSizeIs45Plus36BytesPerStep)
{
    // 36 bytes per step is nine lanes of four-byte floats, and only the active steps are expected
    // in the file, e.g. 96 steps give 45 + 3456 = 3501 bytes.
    for (const auto steps : { 1, 96, 1000, Engine::maxStepCount })
    {
        Engine engine;
        fillWithTake (engine, steps, 16.0, 7u);
        const auto outcome = tonvek::TimelineFile::exportToFile (engine, folder.getChildFile ("size.more"));
        ASSERT_EQ (outcome.status, Status::done);
        EXPECT_EQ (outcome.file.getSize(), 45 + 36 * static_cast<juce::int64> (steps)) << steps << " steps";
    }
}

TEST_F (MotionRecFile, ExportGivesTheFileTheMoreExtension)
{
    // The .more extension in any letter case keeps the chosen name. Another extension is replaced,
    // and a missing one is added.
    const struct
    {
        const char* chosen;
        const char* written;
    } cases[] = { { "take.more", "take.more" }, { "take.txt", "take.more" }, { "TAKE.MORE", "TAKE.MORE" }, { "take.More", "take.More" }, { "take", "take.more" } };

    for (const auto& c : cases)
    {
        Engine engine;
        const auto outcome = tonvek::TimelineFile::exportToFile (engine, folder.getChildFile (c.chosen));
        EXPECT_EQ (outcome.status, Status::done) << c.chosen;
        EXPECT_EQ (outcome.file.getFileName(), juce::String (c.written)) << c.chosen;
        EXPECT_TRUE (folder.getChildFile (c.written).existsAsFile()) << c.chosen;
        // Removed so that the next case's existsAsFile check cannot pass on a leftover file.
        folder.getChildFile (c.written).deleteFile();
    }
}

TEST_F (MotionRecFile, ExportThenImportRestoresLanesStepCountLoopLengthAndLoopChoice)
{
    const struct
    {
        const char* name;
        int steps;
        double loopLength;
        bool customTime;
        int barsIndex;
        double minutes;
    } cases[] = {
        // A host loop grew the timeline to 32 beats: stored and chosen as 8 bars.
        { "eight bars", 768, 32.0, false, 3, 0.0 },
        // 1000 steps are no preset: a custom time of that length at 120 BPM.
        { "custom time", 1000, 1000.0 / 24.0, true, 0, 1000.0 / 24.0 / 120.0 },
        { "longest", Engine::maxStepCount, 1024.0, false, 8, 0.0 },
    };

    for (const auto& c : cases)
    {
        Engine source;
        // Every case uses seed 42, so the source takes differ only in step count and loop length.
        fillWithTake (source, c.steps, c.loopLength, 42u);
        // Bars index 6 differs from every case's expected index, so the check after export shows
        // that the export replaced it with the loop the timeline implies.
        source.setLoopBarsIndex (6);

        const auto file = folder.getChildFile (juce::String (c.name) + ".more");
        ASSERT_EQ (tonvek::TimelineFile::exportToFile (source, file).status, Status::done) << c.name;
        EXPECT_EQ (source.loopUsesCustomTime.load(), c.customTime) << c.name << ": the export adopts the timeline's loop";

        Engine target;
        // The opposite custom-time setting, so the import must set it in either direction.
        target.setLoopUsesCustomTime (! c.customTime);
        // Flags and a latch on lane 2 that the import must leave alone; the checks below expect
        // write and latch on and read off.
        target.setLaneFlags (Lane::CustomMinHz, true, false, true);
        target.recordLatched[2].store (true);

        // The standalone clock of the target has run for a while.
        tonvek::MotionRecTransport clock (target);
        // 256 samples at 48000 Hz and 120 BPM (2 beats per second) cover 256 x 2 / 48000, about
        // 0.01067 beats.
        const auto blockBeats = 256 * 2.0 / 48000.0;
        const auto runBlock = [&] { clock.step (256, 48000.0, 120.0, false, {}, {}); };
        target.setMasterPower (true);
        // Twenty blocks move the standalone position to about 0.213 beats, so a reset after the
        // import is visible.
        for (int b = 0; b < 20; ++b)
            runBlock();

        const auto outcome = tonvek::TimelineFile::importFromFile (target, file);
        ASSERT_EQ (outcome.status, Status::done) << c.name;
        EXPECT_EQ (outcome.file, file);

        EXPECT_EQ (target.getStepCount(), c.steps) << c.name;
        EXPECT_EQ (target.loopLengthPpq.load(), c.loopLength) << c.name;
        EXPECT_EQ (target.loopUsesCustomTime.load(), c.customTime) << c.name;
        if (c.customTime)
            EXPECT_NEAR (target.customLoopMinutes.load(), c.minutes, 1e-12) << c.name;
        else
            EXPECT_EQ (target.loopBarsIndex.load(), c.barsIndex) << c.name;

        for (int i = 0; i < Engine::numLanes; ++i)
        {
            const auto lane = Engine::laneAt (i);
            for (int s = 0; s < c.steps; ++s)
                ASSERT_EQ (target.getTimelineValue (lane, s), source.getTimelineValue (lane, s)) << c.name << " lane " << i << " step " << s;
            // Steps past the step count hold the last stored value, e.g. with 768 steps, steps 768
            // onward equal step 767.
            for (int s = c.steps; s < Engine::maxStepCount; ++s)
                ASSERT_EQ (target.getTimelineValue (lane, s), source.getTimelineValue (lane, c.steps - 1)) << c.name << " lane " << i << " step " << s;
            // The value each lane currently plays starts at the imported timeline's first step.
            EXPECT_EQ (target.currentValue[static_cast<size_t> (i)].load(), source.getTimelineValue (lane, 0));
        }

        // Flags and latches are the session's, not the file's.
        EXPECT_TRUE (target.laneWrite[2].load());
        EXPECT_TRUE (target.recordLatched[2].load());
        EXPECT_FALSE (target.laneRead[2].load());

        // The clock starts again from the loop start.
        runBlock();
        // One block after the import lands on exactly one block's worth of beats, which holds only
        // if the position restarted at zero.
        EXPECT_NEAR (clock.standalonePosition(), blockBeats, 1e-12) << c.name;
    }
}

TEST_F (MotionRecFile, ReadsVersionOneAndPartialFiles)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* name;
        FileFields fields;
        int steps;
        double loopLength;
        bool customTime;
        int barsIndex;
        double minutes;
        std::function<float (int lane, int step)> expected;
    };

    const auto ramp = [] (int lane, int step) { return static_cast<float> (lane * 1000 + step); };
    // Expected values for a file holding lanesLoaded lanes of stepsLoaded ramp steps. Loaded lanes
    // repeat their last step past the end, and the other lanes keep the engine default. E.g.
    // defaultsFrom (2, 48) gives 1047 for lane 1 step 100, and the default for lane 5.
    const auto defaultsFrom = [ramp] (int lanesLoaded, int stepsLoaded) {
        return [=] (int lane, int step) {
            return lane < lanesLoaded ? ramp (lane, std::min (step, stepsLoaded - 1)) : Engine::defaultValue (Engine::laneAt (lane));
        };
    };

    std::vector<Case> cases;
    {
        // Version 1 has no loop choice; 32 beats are expected to map to bars index 3, the
        // eight-bar choice in the round-trip test.
        Case c { "version 1, two lanes, 32 beats", {}, 48, 32.0, false, 3, 0.0, defaultsFrom (2, 48) };
        c.fields.version = 1;
        c.fields.laneCount = 2;
        c.fields.stepCount = 48;
        c.fields.loopLength = 32.0;
        cases.push_back (c);
    }
    {
        // 20 beats match no bar choice, so a custom time of 20 beats at 120 BPM is expected: 20 /
        // 120 = 1/6 minute.
        Case c { "version 1, 20 beats", {}, 8, 20.0, true, 0, 20.0 / 120.0, defaultsFrom (9, 8) };
        c.fields.version = 1;
        c.fields.loopLength = 20.0;
        cases.push_back (c);
    }
    {
        // 0.001 minutes in the file is expected to be raised to 0.01.
        Case c { "version 2, two lanes, custom time", {}, 8, 16.0, true, 0, 0.01, defaultsFrom (2, 8) };
        c.fields.laneCount = 2;
        c.fields.customTime = true;
        c.fields.customMinutes = 0.001;
        cases.push_back (c);
    }
    {
        // Out-of-range fields are expected to be clamped: step count 0 becomes 1 and bars index 40
        // becomes 8. One step of data is written to match.
        Case c { "step count 0 is one step", {}, 1, 16.0, false, 8, 0.0, defaultsFrom (9, 1) };
        c.fields.stepCount = 0;
        c.fields.stepsWritten = 1;
        c.fields.barsIndex = 40;
        cases.push_back (c);
    }
    {
        // -7 steps also becomes one step, and bars index -3 becomes 0.
        Case c { "negative step count is one step", {}, 1, 16.0, false, 0, 0.0, defaultsFrom (9, 1) };
        c.fields.stepCount = -7;
        c.fields.stepsWritten = 1;
        c.fields.barsIndex = -3;
        cases.push_back (c);
    }
    {
        // The 0.25-beat loop is expected to give way to the length of the steps: 96 steps / 24 per
        // beat = 4 beats. Bars index 2 comes from the file.
        Case c { "loop of 0.25 beats follows the steps", {}, 96, 4.0, false, 2, 0.0, defaultsFrom (9, 96) };
        c.fields.stepCount = 96;
        c.fields.loopLength = 0.25;
        cases.push_back (c);
    }
    {
        // Custom minutes of 1e9 are expected to be capped at 480.
        Case c { "huge custom minutes", {}, 8, 16.0, true, 0, 480.0, defaultsFrom (9, 8) };
        c.fields.customTime = true;
        c.fields.customMinutes = 1.0e9;
        cases.push_back (c);
    }
    {
        // Ten lanes of data under a nine-lane header: the extra 32 bytes at the end are expected
        // to be ignored.
        Case c { "bytes after the last lane", {}, 8, 16.0, false, 2, 0.0, defaultsFrom (9, 8) };
        c.fields.stepsWritten = 8;
        c.fields.lanesWritten = 10;
        cases.push_back (c);
    }
    {
        // Values that are not numbers play the lane's default.
        Case c { "non-finite values", {}, 4, 16.0, false, 2, 0.0, {} };
        c.fields.stepCount = 4;
        // Step 1 is NaN, step 3 is +inf on even lanes and -inf on odd ones, and steps 0 and 2 are
        // 7.
        c.fields.value = [=] (int lane, int step) { return step == 1 ? nan : step == 3 ? (lane % 2 == 0 ? inf : -inf)
                                                                                       : 7.0f; };
        // Step 3 is the last of four, so its default also fills every later step.
        c.expected = [] (int lane, int step) { return step == 1 || step >= 3 ? Engine::defaultValue (Engine::laneAt (lane)) : 7.0f; };
        cases.push_back (c);
    }

    for (auto& c : cases)
    {
        Engine engine;
        // Starting loop settings that no case expects, with custom time opposite to the expected
        // one, so each loop field must come from the import.
        engine.setLoopBarsIndex (5);
        engine.setCustomLoopMinutes (12.0);
        engine.setLoopUsesCustomTime (! c.customTime);

        const auto outcome = tonvek::TimelineFile::importFromFile (engine, writeFile ("in.more", makeFile (c.fields)));
        ASSERT_EQ (outcome.status, Status::done) << c.name;

        EXPECT_EQ (engine.getStepCount(), c.steps) << c.name;
        EXPECT_EQ (engine.loopLengthPpq.load(), c.loopLength) << c.name;
        EXPECT_EQ (engine.loopUsesCustomTime.load(), c.customTime) << c.name;
        if (c.customTime)
            EXPECT_NEAR (engine.customLoopMinutes.load(), c.minutes, 1e-12) << c.name;
        else
            EXPECT_EQ (engine.loopBarsIndex.load(), c.barsIndex) << c.name;

        // Samples the first steps, the last loaded step, the first step past it and the last slot
        // of each lane.
        for (int lane = 0; lane < Engine::numLanes; ++lane)
            for (const auto step : { 0, 1, 2, 3, c.steps - 1, c.steps, Engine::maxStepCount - 1 })
                EXPECT_EQ (engine.getTimelineValue (Engine::laneAt (lane), step), c.expected (lane, step))
                    << c.name << " lane " << lane << " step " << step;
    }
}

TEST_F (MotionRecFile, BadFilesFailAndLeaveTheEngineAsItWas)
{
    // Builds a file from the default fields changed by one edit, so each case breaks exactly one
    // thing.
    const auto valid = [] (auto change) { FileFields fields; change (fields); return makeFile (fields); };
    const auto good = valid ([] (FileFields&) {});

    // Truncations cut inside header fields: 30 ends inside the loop length (bytes 24 to 31), 40
    // inside the custom minutes (37 to 44), and 45 right before the lane data.
    const struct
    {
        const char* name;
        // The version 1 case writes seven steps under an eight-step header: 32 + 9 x 7 x 4 = 284
        // bytes instead of 320. The two step-count cases write less data than their header claims.
        juce::MemoryBlock bytes;
    } cases[] = {
        { "empty", {} },
        { "shorter than the magic", truncated (good, 5) },
        { "magic only", truncated (good, 8) },
        { "header cut short", truncated (good, 30) },
        { "loop choice cut short", truncated (good, 40) },
        { "header only", truncated (good, 45) },
        { "last lane one byte short", truncated (good, good.getSize() - 1) },
        { "wrong magic", valid ([] (FileFields& s) { s.magic = "TVKMORE2"; }) },
        { "lower-case magic", valid ([] (FileFields& s) { s.magic = "tvkmore1"; }) },
        { "version 0", valid ([] (FileFields& s) { s.version = 0; }) },
        { "version 3", valid ([] (FileFields& s) { s.version = 3; }) },
        { "negative version", valid ([] (FileFields& s) { s.version = -2; }) },
        { "23 steps per beat", valid ([] (FileFields& s) { s.stepsPerBeat = 23; }) },
        { "no lanes", valid ([] (FileFields& s) { s.laneCount = 0; }) },
        { "ten lanes", valid ([] (FileFields& s) { s.laneCount = 10; }) },
        { "negative lane count", valid ([] (FileFields& s) { s.laneCount = -1; }) },
        { "lanes missing", valid ([] (FileFields& s) { s.lanesWritten = 8; }) },
        { "huge step count", valid ([] (FileFields& s) { s.stepCount = std::numeric_limits<int>::max(); s.stepsWritten = 8; }) },
        { "step count above the longest loop", valid ([] (FileFields& s) { s.stepCount = 24577; s.stepsWritten = 24000; }) },
        { "version 1 too short for its lanes", valid ([] (FileFields& s) { s.version = 1; s.stepsWritten = 7; }) },
    };

    Engine engine;
    // A 500-step take with a 3-minute custom time differs from everything a case file holds, so an
    // import that applied even partly would show.
    fillWithTake (engine, 500, 500.0 / 24.0, 99u);
    engine.setCustomLoopMinutes (3.0);
    engine.setLoopUsesCustomTime (true);
    const EngineState before (engine);

    const auto expectFailure = [&] (const juce::File& file, const char* name) {
        const auto outcome = tonvek::TimelineFile::importFromFile (engine, file);
        EXPECT_EQ (outcome.status, Status::failed) << name;
        // Every kind of bad file is expected to get the same message.
        EXPECT_EQ (outcome.message, juce::String ("Could not import that .more file (not a Tonvek MotionRec).")) << name;
        EXPECT_TRUE (EngineState (engine) == before) << name << " changed the engine";
    };

    for (const auto& c : cases)
        expectFailure (writeFile ("bad.more", c.bytes), c.name);

    // A directory named like a .more file exists, so it must fail instead of counting as nothing
    // chosen.
    const auto directory = folder.getChildFile ("folder.more");
    ASSERT_TRUE (directory.createDirectory());
    expectFailure (directory, "a directory");

    // A file that exists but cannot be read (reading it fails even for root).
    expectFailure (juce::File ("/proc/self/mem"), "an unreadable file");
}

TEST_F (MotionRecFile, NothingChosenDoesNothing)
{
    Engine engine;
    fillWithTake (engine, 200, 200.0 / 24.0, 3u);
    const EngineState before (engine);

    // An empty File and a path that does not exist both count as no choice, unlike the directory
    // and unreadable cases of the previous test.
    EXPECT_EQ (tonvek::TimelineFile::importFromFile (engine, {}).status, Status::nothingChosen);
    EXPECT_EQ (tonvek::TimelineFile::importFromFile (engine, folder.getChildFile ("missing.more")).status, Status::nothingChosen);
    EXPECT_EQ (tonvek::TimelineFile::exportToFile (engine, {}).status, Status::nothingChosen);
    EXPECT_TRUE (EngineState (engine) == before);
    // No file was created either.
    EXPECT_EQ (filesInFolder(), 0);
}

TEST_F (MotionRecFile, ExportReplacesAnExistingFileOnlyWhenTheWriteIsComplete)
{
    Engine engine;
    fillWithTake (engine, 2000, 2000.0 / 24.0, 11u);

    const auto target = folder.getChildFile ("take.more");
    // A default hand-built file of 333 bytes plays the earlier take.
    const auto earlierTake = makeFile (FileFields {});
    writeFile ("take.more", earlierTake);

    // Files may grow to 16 KiB only: the export (72045 bytes) cannot complete.
    rlimit saved {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
    auto limited = saved;
    limited.rlim_cur = 16384;
    // SIGXFSZ is ignored so that writing past the limit returns an error instead of ending the
    // test process. The previous handler is put back afterwards.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);
    // The limit is restored right after the export, before any assertion could leave the test with
    // it still set.
    const auto failed = tonvek::TimelineFile::exportToFile (engine, target);
    setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_EQ (failed.status, Status::failed);
    EXPECT_EQ (failed.message, juce::String ("Could not export .more file."));
    // Byte-for-byte comparison with what was on disk before the failed export.
    EXPECT_TRUE (readBack (target) == earlierTake) << "the earlier take was damaged";
    EXPECT_EQ (filesInFolder(), 1) << "a temporary file was left behind";

    // Without the limit the same export replaces the earlier take.
    const auto done = tonvek::TimelineFile::exportToFile (engine, target);
    EXPECT_EQ (done.status, Status::done);
    EXPECT_EQ (target.getSize(), 45 + 36 * 2000);
    EXPECT_EQ (filesInFolder(), 1);

    // A folder that does not exist: the export fails and creates nothing.
    const auto nowhere = tonvek::TimelineFile::exportToFile (engine, folder.getChildFile ("missing").getChildFile ("take.more"));
    // The parent folder is missing, so the write cannot start.
    EXPECT_EQ (nowhere.status, Status::failed);
    // The export does not create missing parent folders on its way.
    EXPECT_FALSE (folder.getChildFile ("missing").exists());
}

TEST_F (MotionRecFile, ExportKeepsThePermissionsOfTheFileItReplaces)
{
    Engine engine;
    const auto target = folder.getChildFile ("take.more");

    // Three permission modes; each round writes the file anew, applies the mode, then exports over
    // it.
    for (const auto mode : { 0640, 0600, 0660 })
    {
        writeFile ("take.more", makeFile (FileFields {}));
        ASSERT_EQ (chmod (target.getFullPathName().toRawUTF8(), static_cast<mode_t> (mode)), 0);

        ASSERT_EQ (tonvek::TimelineFile::exportToFile (engine, target).status, Status::done);
        struct stat info
        {
        };
        ASSERT_EQ (stat (target.getFullPathName().toRawUTF8(), &info), 0);
        // The mask drops the file-type bits stat puts in st_mode, leaving the permission, setuid,
        // setgid and sticky bits.
        EXPECT_EQ (info.st_mode & 07777, static_cast<mode_t> (mode)) << std::oct << mode;
        // A fresh engine's 384 steps give 13869 bytes, as in the layout test.
        EXPECT_EQ (target.getSize(), 13869);
    }
}

TEST_F (MotionRecFile, ExportWhileMasterPowerIsOffWritesTheLoopChosenSince)
{
    // Standalone: the loop ran at 4 bars with Power on; Power went off and the
    // user picked another loop. The export and a re-import follow the new choice.
    const struct
    {
        const char* name;
        bool customTime;
        int barsIndex;
        double minutes, bpm, loopLength;
        // Expected sizes: 8 bars of 4 beats = 32 beats = 768 steps, and 0.5 minutes at 90 BPM = 45
        // beats = 1080 steps. 0.01 minutes at 120 BPM is 1.2 beats, shorter than a bar, and is
        // expected to become one bar of 4 beats, 96 steps.
        int steps;
    } cases[] = {
        { "eight bars", false, 3, 0.0, 120.0, 32.0, 768 },
        { "one bar", false, 0, 0.0, 120.0, 4.0, 96 },
        { "half a minute at 90 BPM", true, 2, 0.5, 90.0, 45.0, 1080 },
        { "custom time shorter than a bar", true, 2, 0.01, 120.0, 4.0, 96 },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness harness (2, 48000.0, 256, true);
        auto& processor = *harness.processor;
        processor.setStandaloneTempo (c.bpm, true);
        auto& engine = processor.getMotionRec();

        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        const auto run = [&] (int blocks) {
            for (int b = 0; b < blocks; ++b)
            {
                buffer.clear();
                processor.processBlock (buffer, midi);
            }
        };

        // Four blocks with the master flags on, then two with them off, before the loop choice
        // changes.
        engine.setMasterFlags (true, true, false);
        run (4);
        engine.setMasterFlags (false, false, false);
        run (2);
        if (c.customTime)
        {
            engine.setCustomLoopMinutes (c.minutes);
            engine.setLoopUsesCustomTime (true);
        }
        else
        {
            engine.setLoopBarsIndex (c.barsIndex);
        }

        const auto file = folder.getChildFile ("loop.more");
        ASSERT_EQ (tonvek::TimelineFile::exportToFile (engine, file).status, Status::done) << c.name;
        const auto bytes = readBack (file);
        EXPECT_EQ (intAt (bytes, 20), c.steps) << c.name;
        EXPECT_EQ (doubleAt (bytes, 24), c.loopLength) << c.name;
        // Any nonzero flag byte counts as custom time.
        EXPECT_EQ (bytes[32] != 0, c.customTime) << c.name;
        EXPECT_EQ (engine.loopUsesCustomTime.load(), c.customTime) << c.name << ": the export changed the loop choice";
        if (! c.customTime)
        {
            EXPECT_EQ (engine.loopBarsIndex.load(), c.barsIndex) << c.name << ": the export changed the loop choice";
        }

        ProcessorHarness other (2, 48000.0, 256, true);
        auto& imported = other.processor->getMotionRec();
        // Bars index 7 matches no case, so the import must set the index itself.
        imported.setLoopBarsIndex (7);
        ASSERT_TRUE (tonvek::TimelineFile::importFromFile (imported, file).succeeded()) << c.name;
        EXPECT_EQ (imported.loopUsesCustomTime.load(), c.customTime) << c.name;
        if (c.customTime)
            EXPECT_DOUBLE_EQ (imported.customLoopMinutes.load(), c.minutes) << c.name;
        else
            EXPECT_EQ (imported.loopBarsIndex.load(), c.barsIndex) << c.name;
        EXPECT_EQ (imported.getStepCount(), c.steps) << c.name;
    }
}

//==============================================================================
namespace
{
// Sample rate of the input written for the CLI; peakBetween assumes the render uses the same rate.
constexpr double cliRate = 44100.0;

// Only the first channel of the render is examined; a file without channels gives an empty vector.
std::vector<float> readMonoWav (const juce::File& file)
{
    auto data = readAudio (file);
    return data.channels.empty() ? std::vector<float> {} : data.channels[0];
}

/** The strongest frequency between two times of a render. */
double peakBetween (const std::vector<float>& samples, double fromSeconds, double toSeconds)
{
    // Seconds become sample indices by truncation, e.g. 1.2 s is sample 52920. The search range of
    // 100 to 2000 Hz covers both 440 and 940 Hz. Both times must lie within the samples.
    const auto from = static_cast<int> (fromSeconds * cliRate);
    const auto count = static_cast<int> ((toSeconds - fromSeconds) * cliRate);
    return TestSignals::peakFrequency (samples.data() + from, count, cliRate, 100.0, 2000.0);
}
} // namespace

class MotionRecCli : public MotionRecFile
{
protected:
    /** tonvek-cli render with these arguments (full paths); keeps its stderr in `errors`. */
    int runCli (std::vector<std::string> arguments)
    {
        // The render subcommand always comes first, ahead of the input and output paths.
        arguments.insert (arguments.begin(), "render");
        const auto result = cli.run (arguments, 120000);
        // The error text feeds the failure messages and the checks that a refusal names its
        // option.
        errors = juce::String (result.err);
        return result.exitCode;
    }

    /** A one-bar timeline: the knob at 0 Hz for beats 0 ... 2, at 500 Hz for beats 2 ... 4. */
    juce::File writeTimeline()
    {
        Engine engine;
        Engine::TimelineSet set;
        // Steps 48 to 95 are beats 2 to 4 at 24 steps per beat. Every slot is filled, though only
        // the first 96 are active.
        for (int s = 0; s < Engine::maxStepCount; ++s)
            set.lanes[0][static_cast<size_t> (s)] = s >= 48 && s < 96 ? 500.0f : 0.0f;
        // The other lanes hold their defaults, so only lane 0 changes during the render.
        for (int i = 1; i < Engine::numLanes; ++i)
            std::fill (set.lanes[static_cast<size_t> (i)].begin(), set.lanes[static_cast<size_t> (i)].end(), Engine::defaultValue (Engine::laneAt (i)));
        set.stepCount = 96;
        set.loopLengthPpq = 4.0;
        EXPECT_TRUE (engine.swapTimelines (set));

        const auto file = folder.getChildFile ("bar.more");
        // Goes through the real export so the CLI reads the same format the engine writes.
        EXPECT_TRUE (tonvek::TimelineFile::exportToFile (engine, file).succeeded());
        return file;
    }

    CliRunner cli;
    juce::String errors;
};

TEST_F (MotionRecCli, RenderPlaysTheTimelineAtTheGivenTempo)
{
    const auto timeline = writeTimeline();
    const auto in = folder.getChildFile ("in.wav");
    // Three seconds of a 440 Hz sine at 44.1 kHz.
    writeAudio (in, { TestSignals::sine (440.0, cliRate, static_cast<int> (3.0 * cliRate)) }, cliRate);

    // A 500 Hz shift gives 940 Hz. At 120 BPM a beat lasts 0.5 s, so the shift covers 1 to 2 s and
    // the loop returns to 440 Hz from 2 s. At 60 BPM a beat lasts 1 s, so the shift starts at 2 s.
    // Without --bpm the render is expected to behave as at 120.
    const struct
    {
        const char* bpm;
        double peakAt1_5s, peakAt2_5s;
    } cases[] = {
        { nullptr, 940.0, 440.0 }, // 120 BPM: the bar lasts 2 s, the shift is on from 1 s to 2 s
        { "120", 940.0, 440.0 },
        { "60", 440.0, 940.0 }, // the bar lasts 4 s, the shift is on from 2 s
    };

    for (const auto& c : cases)
    {
        const auto out = folder.getChildFile ("out.wav");
        std::vector<std::string> arguments { in.getFullPathName().toStdString(), out.getFullPathName().toStdString(),
                                             "--motionrec", timeline.getFullPathName().toStdString() };
        if (c.bpm != nullptr)
            arguments.insert (arguments.end(), { "--bpm", c.bpm });

        ASSERT_EQ (runCli (arguments), 0) << errors;
        const auto rendered = readMonoWav (out);
        // The render keeps the input's length of 132300 samples.
        ASSERT_EQ (rendered.size(), static_cast<size_t> (3.0 * cliRate));

        const auto bpm = c.bpm != nullptr ? c.bpm : "default";
        // Each window stays 0.2 s clear of a pitch change, so the peak search sees a single pitch.
        EXPECT_NEAR (peakBetween (rendered, 0.2, 0.8), 440.0, 2.0) << bpm;
        EXPECT_NEAR (peakBetween (rendered, 1.2, 1.8), c.peakAt1_5s, 2.0) << bpm;
        EXPECT_NEAR (peakBetween (rendered, 2.2, 2.8), c.peakAt2_5s, 2.0) << bpm;
    }
}

TEST_F (MotionRecCli, RenderRefusesBadMotionRecOptions)
{
    const auto timeline = writeTimeline();
    const auto in = folder.getChildFile ("in.wav");
    writeAudio (in, { TestSignals::sine (440.0, cliRate, 4410) }, cliRate);
    // A well-formed file with the wrong magic, so only the magic check can reject it.
    const auto notATimeline = writeFile ("notes.more", makeFile ([] { FileFields s; s.magic = "RIFFWAVE"; return s; }()));

    const auto inPath = in.getFullPathName().toStdString();
    const auto out = folder.getChildFile ("out.wav");
    const auto outPath = out.getFullPathName().toStdString();
    const auto timelinePath = timeline.getFullPathName().toStdString();

    // Option errors are expected to exit with 2 and name the option: --bpm without --motionrec, a
    // tempo of 10 or a non-number, and --shift or --target given with --motionrec. File errors
    // exit with 1: the wrong magic and a directory give the not-a-MotionRec message, and a missing
    // file names its path.
    const struct
    {
        std::vector<std::string> arguments;
        int exitCode;
        const char* mentions;
    } cases[] = {
        { { inPath, outPath, "--bpm", "90" }, 2, "--bpm" },
        { { inPath, outPath, "--motionrec", timelinePath, "--bpm", "10" }, 2, "--bpm" },
        { { inPath, outPath, "--motionrec", timelinePath, "--bpm", "fast" }, 2, "--bpm" },
        { { inPath, outPath, "--motionrec", timelinePath, "--shift", "100" }, 2, "--shift" },
        { { inPath, outPath, "--motionrec", timelinePath, "--target", "C4" }, 2, "--target" },
        { { inPath, outPath, "--motionrec", notATimeline.getFullPathName().toStdString() }, 1, "not a Tonvek MotionRec" },
        { { inPath, outPath, "--motionrec", folder.getChildFile ("missing.more").getFullPathName().toStdString() }, 1, "missing.more" },
        { { inPath, outPath, "--motionrec", folder.getFullPathName().toStdString() }, 1, "not a Tonvek MotionRec" },
    };

    for (const auto& c : cases)
    {
        std::string line;
        // The command line joined into one string for the failure messages.
        for (const auto& word : c.arguments)
            line += " " + word;
        EXPECT_EQ (runCli (c.arguments), c.exitCode) << line << ": " << errors;
        EXPECT_TRUE (errors.contains (c.mentions)) << line << ": " << errors;
        // No refused render may leave an output file behind.
        EXPECT_FALSE (out.exists()) << line;
    }
}
