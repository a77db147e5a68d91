/*
 * Implements the MotionRec step and the message-thread operations around it. On each block,
 * processBlock derives the loop's step count and counts down touch holds. It then writes live or
 * latched values into powered, write-enabled lanes with writeSweep, marks the snapshot chunks it
 * wrote, picks each readable lane's played value, and publishes the result through a sequence lock
 * that getBlockOutput reads. copyTimelines and swapTimelines move whole timeline sets out of and
 * into the engine under the same spin lock, copyTimelines one chunk at a time. The remaining
 * functions clamp played values and convert loop lengths between beats, steps, bar presets and
 * custom minutes.
 */
#include "motionrec/MotionRecEngine.h"

#include "core/Ranges.h"
#include "core/ShiftMath.h"
#include "targeting/NoteUtils.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace
{
// Held as a double so the step arithmetic below stays in floating point (24 steps per beat).
constexpr double stepsPerBeatD = TonvekMotionRecEngine::stepsPerBeat;

/** A position wrapped into the loop [0, loopBeats]; a position that is not
    finite counts as the loop start. */
double wrapIntoLoop (double ppq, double loopBeats) noexcept
{
    // fmod of an infinity or NaN would give NaN, which would reach the step index.
    if (! std::isfinite (ppq))
        return 0.0;

    // fmod keeps the sign of ppq, so a negative position needs loopBeats added: -1 on a 4-beat
    // loop gives 3.
    auto p = std::fmod (ppq, loopBeats);
    if (p < 0.0)
        p += loopBeats;
    return p;
}

/** The step a position falls on; rounding can put a wrapped position on
    the loop end itself, which is the loop start. */
int stepIndexAt (double ppq, double loopBeats, int steps) noexcept
{
    const auto p = wrapIntoLoop (ppq, loopBeats);
    // Adding loopBeats to a tiny negative remainder can round to loopBeats itself, hence the test.
    // With loopBeats 4 (96 steps), p 1.5 gives step 36.
    const auto k = p < loopBeats ? static_cast<int> (std::floor (p * stepsPerBeatD)) : 0;
    // Guards the last index against floating-point results just past the final step.
    return juce::jlimit (0, steps - 1, k);
}

/** Lowers a hold counter by one unless the editor has just refreshed it. */
void countDownHold (std::atomic<int>& hold) noexcept
{
    // If the editor stores a fresh hold between this load and the exchange, the exchange fails and
    // the fresh value stays, so a refresh is never undone.
    auto blocks = hold.load();
    if (blocks > 0)
        hold.compare_exchange_strong (blocks, blocks - 1);
}

/** The snapshot chunks that steps first ... last (first <= last) fall in, one bit each. */
std::uint32_t chunksOf (int first, int last) noexcept
{
    constexpr auto chunk = TonvekMotionRecEngine::snapshotChunkSteps;
    // With 1024-step chunks, steps 1500 to 3000 give below 0b1 and upTo 0b111, so the result is
    // 0b110, chunks 1 and 2. The 64-bit shift keeps a shift by 32 defined.
    const auto below = (std::uint32_t { 1 } << (first / chunk)) - 1u;
    const auto upTo = (std::uint64_t { 1 } << (last / chunk + 1)) - 1u;
    return static_cast<std::uint32_t> (upTo) & ~below;
}

/** Writes one value into every step a block crossed from previousPpq to
    ppq, on a loop of `steps` steps; see the jump and wrap rules below.
    Returns the snapshot chunks it wrote. */
std::uint32_t writeSweep (float* data, int steps, float value, double previousPpq, double ppq, double threshold) noexcept
{
    // steps is a multiple of nothing in particular, so loopBeats may be fractional, e.g. 100 steps
    // give about 4.17 beats.
    const auto loopBeats = steps / stepsPerBeatD;
    const auto previousIndex = stepIndexAt (previousPpq, loopBeats, steps);
    const auto currentIndex = stepIndexAt (ppq, loopBeats, steps);
    const auto delta = ppq - previousPpq;

    // A jump forward (a relocation), a standstill, or a position that is
    // not a number: only the step where the block ends.
    if (! std::isfinite (delta) || delta > threshold || std::abs (delta) < 1.0e-12)
    {
        data[currentIndex] = value;
        return chunksOf (currentIndex, currentIndex);
    }

    if (delta < -threshold)
    {
        // Back by less than half the loop is a wrap: fill to the loop end
        // and from its start. Further back is a jump.
        const auto forward = steps - previousIndex + currentIndex;
        // With 384 steps, a move from step 380 to step 4 gives forward 8, under 192, so it counts
        // as a wrap. A move from 100 back to 50 gives 334, so it counts as a jump.
        if (forward <= 0 || forward >= steps / 2)
        {
            data[currentIndex] = value;
            return chunksOf (currentIndex, currentIndex);
        }

        // Fills from the old step to the loop end, then from the loop start up to and including
        // the new step.
        std::fill (data + previousIndex, data + steps, value);
        std::fill (data, data + currentIndex + 1, value);
        return chunksOf (previousIndex, steps - 1) | chunksOf (0, currentIndex);
    }

    // Every step the block crossed, at most 513 points however long the block.
    const auto crossed = std::min (std::ceil (std::abs (delta) * stepsPerBeatD), 510.0);
    const auto points = static_cast<int> (crossed) + 2;
    std::uint32_t written = 0;
    for (int i = 0; i <= points; ++i)
    {
        const auto position = previousPpq + (static_cast<double> (i) / points) * delta;
        const auto k = stepIndexAt (position, loopBeats, steps);
        data[k] = value;
        written |= chunksOf (k, k);
    }
    return written;
}

// A NaN gives the fallback; an infinity is clamped to the nearer limit.
float limitOrDefault (float value, float low, float high, float fallback) noexcept
{
    return std::isnan (value) ? fallback : juce::jlimit (low, high, value);
}
} // namespace

//==============================================================================
float TonvekMotionRecEngine::LiveValues::forLane (TonvekAutomationLane lane) const noexcept
{
    // FreqKnob and HzGlass both record the same live shift.
    switch (lane)
    {
        case TonvekAutomationLane::FreqKnob:
        case TonvekAutomationLane::HzGlass: return shiftHz;
        case TonvekAutomationLane::NegCurveAmount: return customNegCurveAmount;
        case TonvekAutomationLane::CustomMinHz: return customMinHz;
        case TonvekAutomationLane::CustomMaxHz: return customMaxHz;
        case TonvekAutomationLane::PosCurveAmount: return customPosCurveAmount;
        case TonvekAutomationLane::OriginalFineNegHz: return originalFineNegHz;
        case TonvekAutomationLane::OriginalFinePosHz: return originalFinePosHz;
        case TonvekAutomationLane::TargetMidi: return targetMidi;
    }
    // Reached only by a value outside the enum's listed members.
    return 0.0f;
}

TonvekMotionRecEngine::BlockOutput::BlockOutput() noexcept
{
    // TargetMidi starts at 60, the lane's default, rather than the 0 of the other lanes.
    values[index (TonvekAutomationLane::TargetMidi)] = 60.0f;
}

std::optional<float> TonvekMotionRecEngine::BlockOutput::playedShift() const noexcept
{
    // The knob lane takes precedence when both shift lanes played.
    if (isValid (TonvekAutomationLane::FreqKnob))
        return value (TonvekAutomationLane::FreqKnob);
    if (isValid (TonvekAutomationLane::HzGlass))
        return value (TonvekAutomationLane::HzGlass);
    return std::nullopt;
}

TonvekMotionRecEngine::TimelineSet::TimelineSet()
{
    // Allocated at full size here, so a later copy into the set never allocates.
    for (auto& lane : lanes)
        lane.assign (static_cast<size_t> (maxStepCount), 0.0f);
}

//==============================================================================
TonvekMotionRecEngine::TonvekMotionRecEngine()
{
    // Each timeline is allocated once at its largest size and filled with its lane's default.
    for (int i = 0; i < numLanes; ++i)
    {
        const auto lane = laneAt (i);
        const auto fallback = defaultValue (lane);
        timelines[index (lane)].assign (static_cast<size_t> (maxStepCount), fallback);
        lastRecorded[index (lane)].store (fallback);
        currentValue[index (lane)].store (fallback);
    }

    // Seeds the published values from a default BlockOutput. Until the first active step,
    // getBlockOutput returns 60 on TargetMidi and 0 elsewhere, with every flag clear.
    const BlockOutput initial;
    for (size_t i = 0; i < static_cast<size_t> (numLanes); ++i)
        outputValues[i].store (initial.values[i]);
}

float TonvekMotionRecEngine::defaultValue (TonvekAutomationLane lane) noexcept
{
    switch (lane)
    {
        case TonvekAutomationLane::CustomMinHz: return -5000.0f;
        case TonvekAutomationLane::CustomMaxHz: return 5000.0f;
        case TonvekAutomationLane::OriginalFineNegHz:
        case TonvekAutomationLane::OriginalFinePosHz: return 250.0f;
        case TonvekAutomationLane::TargetMidi: return 60.0f;
        case TonvekAutomationLane::FreqKnob:
        case TonvekAutomationLane::NegCurveAmount:
        case TonvekAutomationLane::PosCurveAmount:
        case TonvekAutomationLane::HzGlass: return 0.0f;
    }
    return 0.0f;
}

float TonvekMotionRecEngine::clampForPlayback (TonvekAutomationLane lane, float value) noexcept
{
    constexpr auto maxHz = tonvek::maxShiftHz;

    switch (lane)
    {
        case TonvekAutomationLane::FreqKnob:
        case TonvekAutomationLane::HzGlass:
        case TonvekAutomationLane::CustomMinHz:
        case TonvekAutomationLane::CustomMaxHz:
            // A NaN on these lanes gives the lane default: 0 for the shift lanes, -5000 and 5000
            // for the custom range ends.
            return limitOrDefault (value, -maxHz, maxHz, defaultValue (lane));
        case TonvekAutomationLane::NegCurveAmount:
        case TonvekAutomationLane::PosCurveAmount:
            return limitOrDefault (value, -1.0f, 1.0f, 0.0f);
        case TonvekAutomationLane::OriginalFineNegHz:
        case TonvekAutomationLane::OriginalFinePosHz:
            // The fine zones are at least 1 Hz wide and never wider than the knob's half range.
            return limitOrDefault (value, 1.0f, maxHz, 1.0f);
        case TonvekAutomationLane::TargetMidi:
            // Rounded to a whole note as targetNoteForPlayback does, then handed back as a float.
            return static_cast<float> (targetNoteForPlayback (value));
    }
    return value;
}

int TonvekMotionRecEngine::targetNoteForPlayback (float value) noexcept
{
    constexpr auto lowestNote = static_cast<float> (TonvekNoteUtils::lowestNote);
    constexpr auto highestNote = static_cast<float> (TonvekNoteUtils::highestNote);
    // A NaN becomes note 60 before rounding.
    const auto v = limitOrDefault (value, lowestNote, highestNote, 60.0f);

    // Halves to even, independent of the floating-point rounding mode.
    const auto lower = std::floor (v);
    const auto fraction = v - lower;
    auto note = static_cast<int> (lower);
    // 60.5 stays 60 (even), 61.5 becomes 62, and 60.6 becomes 61.
    if (fraction > 0.5f || (fraction == 0.5f && note % 2 != 0))
        ++note;
    return note;
}

bool TonvekMotionRecEngine::approximatelyEqual (float a, float b) noexcept
{
    return tonvek::ShiftMath::approximatelyEqual (a, b);
}

double TonvekMotionRecEngine::limitLoopLengthPpq (double ppq) noexcept
{
    // A NaN fails the comparison and gives 1; 2000 gives 1024.
    return ppq >= 1.0 ? std::min (ppq, 1024.0) : 1.0;
}

int TonvekMotionRecEngine::stepCountForLoopLength (double loopLength) noexcept
{
    const auto steps = loopLength * stepsPerBeatD;
    // The negated comparison also sends NaN to the minimum. The maximum is tested before rounding,
    // so a huge double is never cast to int. For example, 16 beats give 384 steps, 0.5 beat gives
    // 96, and 2000 beats give 24576.
    if (! (steps >= static_cast<double> (minStepCount)))
        return minStepCount;
    if (steps >= static_cast<double> (maxStepCount))
        return maxStepCount;
    return juce::jlimit (minStepCount, maxStepCount, static_cast<int> (std::round (steps)));
}

double TonvekMotionRecEngine::limitCustomLoopMinutes (double minutes) const noexcept
{
    // A NaN fails the comparison and gives the minimum.
    if (! (minutes >= 0.01))
        return 0.01;
    // The ceiling is maxCustomLoopMinutes but never below 0.5.
    return std::min (minutes, std::max (maxCustomLoopMinutes.load(), 0.5));
}

double TonvekMotionRecEngine::standaloneLoopLengthPpq (double bpm) const noexcept
{
    if (loopUsesCustomTime.load())
        return std::max (std::max (customLoopMinutes.load(), 0.01) * std::max (bpm, 20.0), 4.0);

    // The preset index is clamped so a stray store cannot index past the array; the default index
    // 2 gives 4 bars, 16 beats.
    const auto preset = juce::jlimit (0, static_cast<int> (kBarPresets.size()) - 1, loopBarsIndex.load());
    return kBarPresets[static_cast<size_t> (preset)] * 4.0;
}

double TonvekMotionRecEngine::loopLengthForExport() const noexcept
{
    const auto tempo = standaloneTempo.load();
    // A positive tempo means a standalone block has set it through setClockSource.
    if (tempo > 0.0)
        return juce::jlimit (4.0, 1024.0, standaloneLoopLengthPpq (tempo));
    return loopLengthPpq.load();
}

//==============================================================================
TonvekMotionRecEngine::BlockOutput TonvekMotionRecEngine::processBlock (const StepContext& context) noexcept
{
    BlockOutput output;

    {
        // The lock covers both the recording and the playback pass, so a swap or snapshot never
        // sees a half-written block. Nothing inside allocates.
        const juce::SpinLock::ScopedLockType lock (timelineLock);

        // Position and counters
        const auto steps = stepCountForLoopLength (loopLengthPpq.load());
        // Stored under the lock so copyTimelines, in hosted use, reads a step count that matches
        // the timelines.
        stepCount.store (steps);
        const auto loopBeats = steps / stepsPerBeatD;
        const auto playIndex = static_cast<size_t> (stepIndexAt (context.ppq, loopBeats, steps));

        // Runs before recording, so a lane touched during this block gets a full hold when its
        // write is checked.
        countDownTouchHolds();

        // A block can move the position by up to 2.5 blocks' worth (jitter in
        // host positions) before the move counts as a jump.
        const auto tempo = juce::jlimit (20.0, 400.0, context.bpm > 1.0 ? context.bpm : 120.0);
        const auto sampleRate = context.sampleRate > 1.0 ? context.sampleRate : 1.0;
        const auto blockBeats = context.numSamples * tempo / (60.0 * sampleRate);
        const auto threshold = std::max (0.08, 2.5 * blockBeats + 0.35);

        // Recording
        std::uint32_t written = 0;
        for (int i = 0; i < numLanes; ++i)
        {
            const auto lane = laneAt (i);
            const auto j = index (lane);
            if (! lanePower[j].load() || ! laneWrite[j].load())
                continue;

            // While touched or held, the live value is recorded and the lane is latched. Once the
            // hold runs out, the latch keeps writing the last recorded value until write is turned
            // off or the lane is cleared.
            if (touchHoldBlocks[j].load() > 0 || laneTouched[j].load())
            {
                const auto live = context.live.forLane (lane);
                written |= writeSweep (timelines[j].data(), steps, live, context.previousPpq, context.ppq, threshold);
                lastRecorded[j].store (live);
                recordLatched[j].store (true);
            }
            else if (recordLatched[j].load())
            {
                written |= writeSweep (timelines[j].data(), steps, lastRecorded[j].load(), context.previousPpq, context.ppq, threshold);
            }
        }

        // Before the lock is released, so a snapshot that copied these chunks earlier sees it.
        if (written != 0)
            dirtyChunks.fetch_or (written);

        // Playback: a lane the user is moving plays the user's value.
        for (int i = 0; i < numLanes; ++i)
        {
            const auto lane = laneAt (i);
            const auto j = index (lane);
            if (! lanePower[j].load() || ! laneRead[j].load())
                continue;

            float value;
            // Priority: a held control plays live; a read-only lane plays its timeline; a
            // recording lane that is held or latched plays live, so it does not play back what it
            // is overwriting; otherwise the lane plays its timeline.
            if (laneTouched[j].load())
                value = context.live.forLane (lane);
            else if (! laneWrite[j].load())
                value = timelines[j][playIndex];
            else if (touchHoldBlocks[j].load() > 0 || recordLatched[j].load())
                value = context.live.forLane (lane);
            else
                value = timelines[j][playIndex];

            currentValue[j].store (value);
            output.values[j] = value;
            output.valid[j] = true;
            output.active = true;
        }
    }

    // An inactive block publishes nothing, so readers keep the last active output.
    if (output.active)
        publish (output);

    return output;
}

void TonvekMotionRecEngine::countDownTouchHolds() noexcept
{
    for (size_t i = 0; i < static_cast<size_t> (numLanes); ++i)
    {
        countDownHold (touchHoldBlocks[i]);
        // A lane still held by the editor restarts its hold every block, so the hold only counts
        // down after release.
        if (laneTouched[i].load())
            touchHoldBlocks[i].store (touchHoldLength);
    }
}

void TonvekMotionRecEngine::publish (const BlockOutput& output) noexcept
{
    // Bit 9 marks active; bits 0 to 8 mark each lane that played.
    std::uint32_t flags = 1u << numLanes; // active
    for (size_t i = 0; i < static_cast<size_t> (numLanes); ++i)
        if (output.valid[i])
            flags |= 1u << i;

    const auto sequence = outputSequence.load();
    // An odd count tells readers a write is under way; the final even count, two higher, marks it
    // done.
    outputSequence.store (sequence + 1);
    for (size_t i = 0; i < static_cast<size_t> (numLanes); ++i)
        outputValues[i].store (output.values[i]);
    outputFlags.store (flags);
    outputSequence.store (sequence + 2);
}

TonvekMotionRecEngine::BlockOutput TonvekMotionRecEngine::getBlockOutput() const noexcept
{
    BlockOutput output;

    for (;;)
    {
        const auto before = outputSequence.load();
        // An odd count means the writer is mid-block, so the reader goes straight to the yield and
        // retries.
        if ((before & 1u) == 0)
        {
            for (size_t i = 0; i < static_cast<size_t> (numLanes); ++i)
                output.values[i] = outputValues[i].load();
            const auto flags = outputFlags.load();

            // An unchanged even count means no publish overlapped the reads, so values and flags
            // come from one step.
            if (outputSequence.load() == before)
            {
                output.active = (flags & (1u << numLanes)) != 0;
                for (size_t i = 0; i < static_cast<size_t> (numLanes); ++i)
                    output.valid[i] = (flags & (1u << i)) != 0;
                return output;
            }
        }

        // The audio thread is writing a block: it finishes without waiting on anything.
        std::this_thread::yield();
    }
}

//==============================================================================
void TonvekMotionRecEngine::fillLaneWithDefault (TonvekAutomationLane lane)
{
    // Callers hold timelineLock; currentValue and lastRecorded reset too, so a latch resumed later
    // writes the default.
    const auto fallback = defaultValue (lane);
    auto& timeline = timelines[index (lane)];
    std::fill (timeline.begin(), timeline.end(), fallback);
    currentValue[index (lane)].store (fallback);
    lastRecorded[index (lane)].store (fallback);
}

void TonvekMotionRecEngine::clearLane (TonvekAutomationLane lane)
{
    // Dropping the latch stops the step from filling the lane with a latched value once the lock
    // is released.
    recordLatched[index (lane)].store (false);

    const juce::SpinLock::ScopedLockType lock (timelineLock);
    fillLaneWithDefault (lane);
}

void TonvekMotionRecEngine::clearAllLanes()
{
    for (auto& latched : recordLatched)
        latched.store (false);

    const juce::SpinLock::ScopedLockType lock (timelineLock);
    for (int i = 0; i < numLanes; ++i)
        fillLaneWithDefault (laneAt (i));
}

void TonvekMotionRecEngine::setLaneFlags (TonvekAutomationLane lane, bool power, bool read, bool write) noexcept
{
    const auto j = index (lane);
    lanePower[j].store (power);
    laneRead[j].store (read);
    laneWrite[j].store (write);
    // Turning write off drops the latch, so turning it on again does not resume writing an old
    // value.
    if (! write)
        recordLatched[j].store (false);
}

void TonvekMotionRecEngine::setMasterPower (bool on) noexcept
{
    // The restart is asked for before Power is published, so the first block
    // that sees Power on also sees the restart.
    if (on && ! masterPower.load())
        requestClockRestart();
    masterPower.store (on);
}

void TonvekMotionRecEngine::setMasterFlags (bool power, bool read, bool write) noexcept
{
    setMasterPower (power);
    masterRead.store (read);
    masterWrite.store (write);

    for (int i = 0; i < numLanes; ++i)
        setLaneFlags (laneAt (i), power, read, write);
}

//==============================================================================
void TonvekMotionRecEngine::applyStandaloneLoopFromTimelinePpq (double ppq) noexcept
{
    // The length is clamped to 1 to 1024 beats first, so a NaN is treated as 1 beat.
    const auto length = limitLoopLengthPpq (ppq);
    const auto presetBeats = [] (size_t i) { return kBarPresets[i] * 4.0; };

    for (size_t i = 0; i < kBarPresets.size(); ++i)
    {
        // Within half a beat of a preset, that preset is picked, e.g. 16.4 beats gives 4 bars.
        if (std::abs (length - presetBeats (i)) <= 0.51)
        {
            setLoopBarsIndex (static_cast<int> (i));
            return;
        }
    }

    // Otherwise the nearest preset (the shorter on a tie), when within 12 % of it.
    size_t nearest = 0;
    // The strict comparison keeps the shorter preset on a tie.
    for (size_t i = 1; i < kBarPresets.size(); ++i)
        if (std::abs (length - presetBeats (i)) < std::abs (length - presetBeats (nearest)))
            nearest = i;

    // 70 beats is nearest 64, off by 6, within 7.68, so 16 bars. 100 beats is nearest 128, off by
    // 28, over 15.36, so it becomes a custom time.
    if (presetBeats (nearest) * 0.12 >= std::abs (length - presetBeats (nearest)))
    {
        setLoopBarsIndex (static_cast<int> (nearest));
        return;
    }

    // A custom time: the length in minutes at 120 BPM.
    customLoopMinutes.store (limitCustomLoopMinutes (length / 120.0));
    loopUsesCustomTime.store (true);
}

void TonvekMotionRecEngine::setLoopBarsIndex (int presetIndex) noexcept
{
    loopBarsIndex.store (juce::jlimit (0, static_cast<int> (kBarPresets.size()) - 1, presetIndex));
    loopUsesCustomTime.store (false);
}

void TonvekMotionRecEngine::setCustomLoopMinutes (double minutes) noexcept
{
    customLoopMinutes.store (limitCustomLoopMinutes (minutes));
}

//==============================================================================
void TonvekMotionRecEngine::copyTimelines (TimelineSet& destination) const
{
    for (auto& lane : destination.lanes)
        if (lane.size() < static_cast<size_t> (maxStepCount))
            lane.resize (static_cast<size_t> (maxStepCount));

    const auto loopLength = loopLengthForExport();
    // Standalone uses the step count for the export loop length; hosted uses the step's last
    // stored count.
    const auto steps = standaloneTempo.load() > 0.0 ? stepCountForLoopLength (loopLength)
                                                    : juce::jlimit (1, maxStepCount, stepCount.load());
    destination.stepCount = steps;
    destination.loopLengthPpq = loopLength;

    // Rounded up so a partial last chunk is copied, e.g. 5000 steps make 5 chunks.
    const auto chunks = (steps + snapshotChunkSteps - 1) / snapshotChunkSteps;
    // Chunks beyond the step count are ignored even if marked dirty.
    const auto inUse = chunksOf (0, steps - 1);

    const auto copyChunk = [&] (int chunk) {
        const auto first = chunk * snapshotChunkSteps;
        // The last chunk may hold fewer than 1024 steps.
        const auto count = std::min (snapshotChunkSteps, steps - first);
        for (size_t i = 0; i < static_cast<size_t> (numLanes); ++i)
            std::copy_n (timelines[i].data() + first, count, destination.lanes[i].data() + first);
    };

    const auto copyChunks = [&] (std::uint32_t which) {
        for (int chunk = 0; chunk < chunks; ++chunk)
            if ((which & (1u << chunk)) != 0)
                copyChunk (chunk);
    };

    // A first pass a chunk per hold, then again the chunks the step wrote
    // meanwhile: a few more rounds with short holds, and a last one under a
    // single hold, after which the copy is the timelines of that instant.
    dirtyChunks.store (0);
    // The dirty mask is cleared before this first pass, so every write landing during the pass is
    // caught below.
    for (int chunk = 0; chunk < chunks; ++chunk)
    {
        const juce::SpinLock::ScopedLockType lock (timelineLock);
        copyChunk (chunk);
    }

    for (int round = 0; round < 3; ++round)
    {
        // exchange both reads and clears the mask, so a write after this point is caught in the
        // next round.
        const auto written = dirtyChunks.exchange (0) & inUse;
        // Nothing written since the last pass means the copy already matches one instant.
        if (written == 0)
            return;

        for (int chunk = 0; chunk < chunks; ++chunk)
        {
            if ((written & (1u << chunk)) != 0)
            {
                const juce::SpinLock::ScopedLockType lock (timelineLock);
                copyChunk (chunk);
            }
        }
    }

    const juce::SpinLock::ScopedLockType lock (timelineLock);
    // Under a single hold the step cannot write, so after this pass the copy matches the timelines
    // of that instant.
    copyChunks (dirtyChunks.exchange (0) & inUse);
}

bool TonvekMotionRecEngine::swapTimelines (TimelineSet& replacement)
{
    // Wrong-sized lanes are refused before the lock is taken and before anything is changed.
    for (const auto& lane : replacement.lanes)
        if (lane.size() != static_cast<size_t> (maxStepCount))
            return false;

    // The step count and loop length are clamped as stored elsewhere: 1 to maxStepCount steps and
    // 1 to 1024 beats.
    const auto steps = juce::jlimit (1, maxStepCount, replacement.stepCount);
    const auto loopLength = limitLoopLengthPpq (replacement.loopLengthPpq);

    const juce::SpinLock::ScopedLockType lock (timelineLock);
    stepCount.store (steps);
    loopLengthPpq.store (loopLength);

    for (size_t i = 0; i < static_cast<size_t> (numLanes); ++i)
    {
        // The old vector goes back in replacement, so the caller frees it outside the lock.
        timelines[i].swap (replacement.lanes[i]);
        currentValue[i].store (timelines[i][0]);
    }

    return true;
}

float TonvekMotionRecEngine::getTimelineValue (TonvekAutomationLane lane, int step) const
{
    const juce::SpinLock::ScopedLockType lock (timelineLock);
    // The step is clamped to the full timeline, not the current step count, so entries past the
    // loop end can be read.
    return timelines[index (lane)][static_cast<size_t> (juce::jlimit (0, maxStepCount - 1, step))];
}
