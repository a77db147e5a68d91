#pragma once

#include <array>
#include <atomic>

/** MotionRec: records and replays control movements on a musical timeline
    (beats), following the host position or, standalone, an internal looping
    clock. This holds the transport state the block pipeline advances; the
    lanes and timelines live beside it.
*/
class TonvekMotionRecEngine
{
public:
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

    /** The step: records and plays lanes for one block. Audio thread. */
    void processBlock (const StepContext& context) noexcept;

    /** Turning master Power on restarts the standalone clock. */
    void setMasterPower (bool on) noexcept;

    std::atomic<bool> masterPower { false };
    std::atomic<double> loopLengthPpq { 16.0 };
    std::atomic<double> internalPpq { 0.0 };
    std::atomic<int> loopBarsIndex { 2 };
    std::atomic<bool> loopUsesCustomTime { false };
    std::atomic<double> customLoopMinutes { 30.0 };
    std::atomic<double> maxCustomLoopMinutes { 480.0 };
    std::atomic<double> lastHostPpq { 0.0 };
    std::atomic<bool> hasLastHostPpq { false };
};
