#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

/** The nine MotionRec lanes; each records one control's value per step. */
enum class TonvekAutomationLane
{
    FreqKnob = 0,      ///< the FREQ SHIFT knob (Hz)
    NegCurveAmount,    ///< Custom mapping curve below centre
    CustomMinHz,       ///< Custom range minimum
    CustomMaxHz,       ///< Custom range maximum
    PosCurveAmount,    ///< Custom mapping curve above centre
    OriginalFineNegHz, ///< Original mode fine zone below centre
    OriginalFinePosHz, ///< Original mode fine zone above centre
    TargetMidi,        ///< Set to Key target note
    HzGlass            ///< the Hz readout (Hz)
};

/** MotionRec: records and replays control movements on a musical timeline
    (beats), following the host position or, standalone, an internal looping
    clock whose length is a bar preset or a time in minutes.

    Threads: the step runs on the audio thread; everything else is called from
    the message thread. Every flag, counter and per-lane value is its own
    atomic. The timelines are allocated once, at their largest size, and are
    guarded by `timelineLock`, a spin lock the step holds only for index
    arithmetic and array access, so the audio thread never allocates or waits
    on a mutex. The message thread never holds it for a whole copy of the
    timelines: snapshots are taken a chunk at a time.

    The engine knows nothing of the processor or of the clock: a
    tonvek::MotionRecTransport turns the host position or the standalone clock
    into the step, and the processor writes what the lanes played into its
    parameter and fields.
*/
class TonvekMotionRecEngine
{
public:
    static constexpr int numLanes = 9;
    static constexpr int stepsPerBeat = 24;
    static constexpr int minStepCount = 96;         ///< one bar
    static constexpr int maxStepCount = 24576;      ///< 256 bars; the size of every timeline
    static constexpr int touchHoldLength = 48;      ///< blocks a lane stays touched after an edit
    static constexpr int snapshotChunkSteps = 1024; ///< steps of every lane a snapshot copies per hold of the lock
    static_assert (maxStepCount / snapshotChunkSteps <= 32, "one bit per chunk in a 32-bit mask");

    /** Standalone loop lengths in bars (4 beats each). */
    static constexpr std::array<int, 9> kBarPresets { 1, 2, 4, 8, 16, 32, 64, 128, 256 };

    /** The live values of the recordable controls, handed to every step. */
    struct LiveValues
    {
        float shiftHz = 0.0f;
        float customNegCurveAmount = 0.0f;
        float customMinHz = -5000.0f;
        float customMaxHz = 5000.0f;
        float customPosCurveAmount = 0.0f;
        float originalFineNegHz = 250.0f;
        float originalFinePosHz = 250.0f;
        float targetMidi = 60.0f;

        /** The live value a lane records: the shift for lanes 0 and 8, else its own control. */
        float forLane (TonvekAutomationLane lane) const noexcept;
    };

    /** What the pipeline knows about one block when it runs the step. */
    struct StepContext
    {
        int numSamples = 0;
        double sampleRate = 44100.0;
        double bpm = 120.0;
        bool hosted = false;
        bool hostHasPosition = false;
        double ppq = 0.0;
        double previousPpq = 0.0;
        LiveValues live;
    };

    /** The values the lanes played, unclamped, with a validity flag per lane. */
    struct BlockOutput
    {
        BlockOutput() noexcept;

        bool active = false; ///< at least one lane played
        std::array<float, numLanes> values {};
        std::array<bool, numLanes> valid {};

        float value (TonvekAutomationLane lane) const noexcept { return values[index (lane)]; }
        bool isValid (TonvekAutomationLane lane) const noexcept { return valid[index (lane)]; }

        /** The shift to play: the knob lane when it played, else the Hz glass lane. */
        std::optional<float> playedShift() const noexcept;
    };

    /** Nine timelines at full size plus the step count and loop length they go
        with: the form in which timelines leave and enter the engine, so that
        the copy under the lock never allocates. */
    struct TimelineSet
    {
        TimelineSet();

        std::array<std::vector<float>, numLanes> lanes;
        int stepCount = 384;
        double loopLengthPpq = 16.0;
    };

    TonvekMotionRecEngine();

    //==============================================================================
    /** The step: records and plays lanes for one block and returns what played
        (`active` false when no lane played; the published output then keeps
        its previous contents). Audio thread; never allocates. */
    BlockOutput processBlock (const StepContext& context) noexcept;

    //==============================================================================
    static float defaultValue (TonvekAutomationLane lane) noexcept;

    /** A played value limited to what its processor field accepts; a NaN gives
        the lane's default (1 Hz for the fine ranges). */
    static float clampForPlayback (TonvekAutomationLane lane, float value) noexcept;

    /** The target note a TargetMidi value plays: nearest integer, halves to
        even, within the system's note range. */
    static int targetNoteForPlayback (float value) noexcept;

    /** Equal, or apart by no more than float resolution at their size (or
        than the smallest normal float); infinities only equal themselves. A
        played shift is written only when it is not approximately the current one. */
    static bool approximatelyEqual (float a, float b) noexcept;

    /** The loop length in steps for a loop length in beats (halves away from
        zero), at least one bar and at most 256. */
    static int stepCountForLoopLength (double loopLengthPpq) noexcept;

    /** A loop length in beats within 1 ... 1024; anything below 1, or not a number, gives 1. */
    static double limitLoopLengthPpq (double ppq) noexcept;

    /** A custom loop time within 0.01 ... max (maxCustomLoopMinutes, 0.5). */
    double limitCustomLoopMinutes (double minutes) const noexcept;

    /** The standalone clock's loop in beats for the current loop choice at a
        tempo: the bar preset, or the custom time (at least one bar). */
    double standaloneLoopLengthPpq (double bpm) const noexcept;

    /** The loop length an export writes: standalone, the current loop choice
        at the tempo of the last block (so a choice made while master Power is
        off counts); hosted, or before any block, the timelines' loop length. */
    double loopLengthForExport() const noexcept;

    //==============================================================================
    void clearLane (TonvekAutomationLane lane);
    void clearAllLanes();
    void setLaneFlags (TonvekAutomationLane lane, bool power, bool read, bool write) noexcept;
    void setMasterFlags (bool power, bool read, bool write) noexcept;

    /** Turning master Power on restarts the standalone clock. */
    void setMasterPower (bool on) noexcept;

    /** Asks the transport to start the standalone clock again from the loop
        start before its next block. A request, not a write of the position:
        only the audio thread moves the clock, so no restart is ever lost. */
    void requestClockRestart() noexcept { clockRestarts.fetch_add (1); }

    /** How many restarts were requested so far (the transport compares it). */
    unsigned clockRestartRequests() const noexcept { return clockRestarts.load(); }

    /** The transport says, every block, how the clock runs: hosted, or
        standalone at this tempo. */
    void setClockSource (bool hosted, double bpm) noexcept { standaloneTempo.store (hosted ? 0.0 : bpm); }

    /** The editor is about to write this lane's control: playback leaves it
        alone for the next touchHoldLength blocks. */
    void markLaneTouched (TonvekAutomationLane lane) noexcept
    {
        touchHoldBlocks[index (lane)].store (touchHoldLength);
    }

    /** One block of touch holds: each counts down by one, and a lane the
        editor holds starts again at touchHoldLength. The step does this; the
        transport does it for blocks that run no step (Power off, no host
        position), so an edit made then has run out when recording starts. */
    void countDownTouchHolds() noexcept;

    /** Raised by the editor around a write that playback must not override
        in the same instant. */
    void setLaneTouched (TonvekAutomationLane lane, bool touched) noexcept { laneTouched[index (lane)].store (touched); }
    bool isLaneTouched (TonvekAutomationLane lane) const noexcept { return laneTouched[index (lane)].load(); }

    //==============================================================================
    /** Picks the standalone loop (bar preset or custom time) that matches a
        timeline length in beats. */
    void applyStandaloneLoopFromTimelinePpq (double ppq) noexcept;

    void setLoopBarsIndex (int presetIndex) noexcept;
    void setCustomLoopMinutes (double minutes) noexcept;
    void setLoopUsesCustomTime (bool custom) noexcept { loopUsesCustomTime.store (custom); }

    //==============================================================================
    /** Copies the loop length for export, its step count (standalone: for
        that loop length; otherwise the engine's step count) and that many
        entries of every timeline into `destination` (lanes shorter than
        maxStepCount are first resized). The copy is taken in chunks, each
        under a short hold of the lock, and chunks the step wrote meanwhile
        are copied again, so the result is the timelines as they were at one
        instant. Message thread only (one snapshot at a time). */
    void copyTimelines (TimelineSet& destination) const;

    /** Puts `replacement` in place of the timelines under the lock and hands
        the old vectors back in it (so they are freed outside the lock). Sets
        each lane's currentValue to its entry 0. Refuses, returning false, a
        set whose lanes are not maxStepCount long. */
    bool swapTimelines (TimelineSet& replacement);

    /** One timeline entry (0 ... maxStepCount - 1), read under the lock. */
    float getTimelineValue (TonvekAutomationLane lane, int step) const;

    /** The output of the last step that played anything, all of it from that
        one step. Any thread but the audio thread. */
    BlockOutput getBlockOutput() const noexcept;
    int getStepCount() const noexcept { return stepCount.load(); }

    //==============================================================================
    std::array<std::atomic<bool>, numLanes> lanePower {};
    std::array<std::atomic<bool>, numLanes> laneRead {};
    std::array<std::atomic<bool>, numLanes> laneWrite {};
    std::array<std::atomic<bool>, numLanes> laneTouched {};
    std::array<std::atomic<int>, numLanes> touchHoldBlocks {};
    std::array<std::atomic<float>, numLanes> lastRecorded {};
    std::array<std::atomic<bool>, numLanes> recordLatched {};
    std::array<std::atomic<float>, numLanes> currentValue {};

    std::atomic<bool> masterPower { false };
    std::atomic<bool> masterRead { false };
    std::atomic<bool> masterWrite { false };

    std::atomic<double> loopLengthPpq { 16.0 };
    std::atomic<int> loopBarsIndex { 2 };
    std::atomic<bool> loopUsesCustomTime { false };
    std::atomic<double> customLoopMinutes { 30.0 };
    std::atomic<double> maxCustomLoopMinutes { 480.0 };

    static constexpr size_t index (TonvekAutomationLane lane) noexcept { return static_cast<size_t> (lane); }
    static constexpr TonvekAutomationLane laneAt (int i) noexcept { return static_cast<TonvekAutomationLane> (i); }

private:
    void fillLaneWithDefault (TonvekAutomationLane lane);
    void publish (const BlockOutput& output) noexcept;

    mutable juce::SpinLock timelineLock;
    std::array<std::vector<float>, numLanes> timelines;   // guarded by timelineLock
    std::atomic<int> stepCount { 384 };                   // written under timelineLock
    mutable std::atomic<std::uint32_t> dirtyChunks { 0 }; // chunks the step wrote, set under timelineLock

    std::atomic<unsigned> clockRestarts { 0 };
    std::atomic<double> standaloneTempo { 0.0 }; // 0: hosted, or no block yet

    // The published output, a sequence lock: the audio thread makes the count
    // odd, writes, and makes it even again; a reader retries until it read one
    // even count on both sides. The writer never waits.
    std::atomic<unsigned> outputSequence { 0 };
    std::array<std::atomic<float>, numLanes> outputValues {};
    std::atomic<std::uint32_t> outputFlags { 0 }; // bit i: lane i valid; bit numLanes: active

    JUCE_DECLARE_NON_COPYABLE (TonvekMotionRecEngine)
};
