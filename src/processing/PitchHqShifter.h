#pragma once

#include "processing/RetimedOutputFifo.h"
#include "processing/SpscSampleRing.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <semaphore.h>

namespace RubberBand
{
class RubberBandStretcher;
}

/** Pitch engine of Pitchshifters mode: multiplies every frequency by one
    ratio, r = max(T + S, 20) / S with S = max(f0, 20), clamped to 0.25 ... 4,
    so that the system key f0 lands where a shift of T hertz would put it.

    The spectral work is Rubber Band's finer (R3) engine in real-time mode.
    Its output per call varies and its own lag depends on the ratio (and
    drifts a little with the history of ratio changes), so a tonvek::RetimedOutputFifo
    sits behind it: primed in reset() so that it never runs dry at any ratio
    and block size, and re-timed whenever the ratio changes, so that the
    total lag stays at one constant latency, the one the pipeline reports.

    After reset() the stretcher starts with its preferred start pad and a
    10 ms fade-in of the new passage, so a passage neither loses its first
    half window nor starts with a step.

    Threaded mode: the stretcher does a whole hop's work (several
    milliseconds) in one call, which at small blocks is longer than a block
    lasts. Prepared with `threaded`, the engine runs on a worker thread of
    its own; the audio thread only copies its input into one lock-free ring,
    wakes the worker with a semaphore post, and copies its output from
    another ring that the worker keeps getHandoffDelay() samples ahead. The
    latency grows by that delay and stays constant. Output the worker has not
    delivered in time plays as silence and is counted as underrun; the stream
    stays aligned. With `mayWait`, process() waits for the worker instead
    (offline rendering of a processor prepared for real time); otherwise the
    audio thread never waits. Without `threaded` everything runs in
    process(), deterministically, as offline rendering wants.

    Until it is prepared the engine passes audio through unchanged and
    reports no latency. Allocates only in prepare(); blocks longer than the
    prepared size are processed in pieces of that size.
*/
class PitchHqShifter
{
public:
    PitchHqShifter();
    ~PitchHqShifter();

    PitchHqShifter (const PitchHqShifter&) = delete;
    PitchHqShifter& operator= (const PitchHqShifter&) = delete;

    /** Configures the engine for a sample rate, block size and channel count;
        with `threaded`, on a worker thread (see above). Must not overlap
        process(). */
    void prepare (double sampleRate, int blockSize, int numChannels, bool threaded = false);

    /** Turns exactly m input samples into m output samples, in place. In
        threaded mode, `mayWait` lets the call wait for the worker. */
    void process (float* const* channels, int numChannels, int numSamples, float shiftHz, float systemKeyHz, bool mayWait = false);

    /** Clears the engine's history; used when the pipeline switches to it. */
    void reset();

    int getLatency() const noexcept { return latency; }
    float getRatio() const noexcept { return ratio; }
    bool isPrepared() const noexcept { return prepared; }
    bool isThreaded() const noexcept { return threadedMode; }

    /** Extra latency of threaded mode: how far the worker runs ahead. */
    int getHandoffDelay() const noexcept { return threadedMode ? handoffDelay : 0; }

    /** Samples that had to be filled with silence since the last reset (0 in
        correct operation). */
    long long getUnderrunCount() const noexcept;

    /** The pitch ratio for a shift of shiftHz around a system key at systemKeyHz. */
    static float computeRatio (float shiftHz, float systemKeyHz) noexcept;

private:
    void runEngine (float* const* channels, int numChannels, int numSamples, float engineRatio) noexcept;
    void resetEngine();
    void applyRatio (float engineRatio) noexcept;
    void drainStretcher() noexcept;
    void applyOnsetRamp (float* const* channels, int numChannels, int offset, int numSamples) noexcept;
    void warmUp();
    int measureLagAtUnity();
    void applyScaleForPrepare (double scale);

    /** How much later material comes out of the stretcher's output stream
        than it went into its input stream, at the applied scale. */
    int stretcherLag() const noexcept;

    /** FIFO delay that, added to the stretcher's lag at the applied scale,
        makes the constant latency. */
    int fifoDelayForAppliedScale() const noexcept;

    /** The pitch scale closest to r that the stretcher can take without
        growing its resampler tables. */
    double representableScale (double r) const noexcept;

    bool startWorker();
    void stopWorker();
    void workerLoop();
    void workerDrain() noexcept;
    void processThreaded (float* const* channels, int numChannels, int numSamples, bool mayWait) noexcept;
    void requestReset (int extraSilence) noexcept;
    void readHandoff (float* const* channels, int numChannels, int numSamples) noexcept;
    void waitForWorker() noexcept;

    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;
    tonvek::RetimedOutputFifo fifo;

    std::vector<float> silence;
    std::vector<float> onsetRamp;
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
    std::vector<float*> writePointers;

    double sampleRate = 44100.0;
    float ratio = 1.0f;
    double appliedScale = 1.0;
    int numStretchChannels = 2;
    int capacity = 512;
    int latency = 0;       // reported: the engine's plus the handoff delay
    int engineLatency = 0; // what the FIFO keeps constant
    int fractionLimit = 66152;
    int resamplerLagAtUnity = 0;
    int samplesSinceReset = 0;
    bool prepared = false;

    // Threaded mode. The worker owns the stretcher, the FIFO and everything
    // above; the audio thread only touches the rings and the atomics, and
    // the members marked "audio thread".
    bool threadedMode = false;
    int handoffDelay = 0;
    tonvek::SpscSampleRing inputRing, outputRing;
    std::vector<float> workerScratch;
    std::vector<float*> workerPointers;
    std::vector<float*> audioPointers;   // audio thread: the block's channels
    std::vector<float*> handoffPointers; // audio thread: where the ring's output goes
    std::thread worker;
    sem_t wakeWorker {};
    sem_t workerDone {};
    bool semaphoresMade = false;
    std::atomic<bool> workerRunning { false };
    std::atomic<float> requestedRatio { 1.0f };
    std::atomic<std::int64_t> resetMark { 0 };      // input position where the newest passage starts
    std::atomic<std::int64_t> handledMark { 0 };    // the newest such position the worker has acted on
    std::atomic<std::int64_t> outputMark { 0 };     // output position where that passage's output starts
    std::atomic<std::int64_t> processedInput { 0 }; // input whose output is in outputRing
    std::atomic<long long> engineUnderruns { 0 };
    std::atomic<long long> handoffUnderruns { 0 };
    std::int64_t workerHandledMark = 0; // worker thread
    std::int64_t awaitedMark = 0;       // audio thread
    bool outputSynced = true;           // audio thread
    int silenceToPlay = 0;              // audio thread
    long long owedSamples = 0;          // audio thread: output played as silence, to drop once it arrives
};
