#include "processing/PitchHqShifter.h"

#include <juce_core/juce_core.h>
#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <system_error>

#include <pthread.h>
#include <sched.h>

namespace
{
using Stretcher = RubberBand::RubberBandStretcher;

constexpr double minRatio = 0.25;
constexpr double maxRatio = 4.0;

/** Real-time finer engine (R3): every interval from -24 to +24 semitones
    lands within 0.01 cent. The faster engine (R2) wobbles by tens of cents
    on sustained tones.

    Standard window, not OptionWindowShort. Measured at 44.1 kHz, pitch is
    exact with both; the short window runs twice as fast (10.7x instead
    of 5.3x realtime for the processor at +7 semitones) with 166 ms of
    latency instead of 255 ms, but a click shifted down an octave spreads
    over 12 ms instead of 2 ms (39 ms instead of 20 ms two octaves down,
    8 ms instead of none an octave up), and its lag strays further from
    the reported latency (18 ms on average two octaves down, not 1 ms).

    High consistency because the ratio moves while audio runs; channels
    analysed together keep the stereo image; formants move with the pitch;
    no threads of its own on the audio thread. */
constexpr Stretcher::Options stretcherOptions = Stretcher::OptionProcessRealTime
                                                | Stretcher::OptionEngineFiner
                                                | Stretcher::OptionWindowStandard
                                                | Stretcher::OptionPitchHighConsistency
                                                | Stretcher::OptionChannelsTogether
                                                | Stretcher::OptionFormantShifted
                                                | Stretcher::OptionThreadingNever;

/** The stretcher's warnings would be written to the console from the
    audio thread; they go nowhere instead. */
struct SilentLogger final : Stretcher::Logger
{
    void log (const char*) override {}
    void log (const char*, double) override {}
    void log (const char*, double, double) override {}
};
} // namespace

PitchHqShifter::PitchHqShifter() = default;

PitchHqShifter::~PitchHqShifter()
{
    stopWorker();
    if (semaphoresMade)
    {
        sem_destroy (&wakeWorker);
        sem_destroy (&workerDone);
    }
}

float PitchHqShifter::computeRatio (float shiftHz, float systemKeyHz) noexcept
{
    const auto s = std::max (systemKeyHz, 20.0f);
    const auto r = std::max (shiftHz + s, 20.0f) / s;
    return std::clamp (r, static_cast<float> (minRatio), static_cast<float> (maxRatio));
}

double PitchHqShifter::representableScale (double r) const noexcept
{
    // The stretcher resamples by 1 / scale and turns that factor into a
    // fraction num / den whose phase table holds num entries, reserved for
    // up to twice the sample rate. A scale whose fraction has num and den no
    // larger than fractionLimit (1.5 times the rate) never grows the table on
    // the audio thread; rounding to it moves the pitch by at most
    // 1 / (2 num) <= 2 / fractionLimit, 0.05 cents at 44.1 kHz.
    r = std::clamp (r, minRatio, maxRatio);
    const auto limit = static_cast<double> (fractionLimit);

    if (r >= 1.0)
        return limit / std::max (1.0, std::round (limit / r));

    return std::max (1.0, std::round (limit * r)) / limit;
}

int PitchHqShifter::stretcherLag() const noexcept
{
    // After the start pad that reset() feeds, material leaves the
    // stretcher's analysis and synthesis getStartDelay() samples later in
    // its output stream than it entered the input stream: half a window at
    // scale 1, two windows at 0.25, an eighth at 4. Its resampler then adds
    // a delay of its own (measured at scale 1) that scales with 1 / scale.
    return static_cast<int> (stretcher->getStartDelay()) + static_cast<int> (std::lround (resamplerLagAtUnity / appliedScale));
}

int PitchHqShifter::fifoDelayForAppliedScale() const noexcept
{
    return engineLatency - stretcherLag();
}

void PitchHqShifter::prepare (double newSampleRate, int blockSize, int numChannels, bool threaded)
{
    stopWorker();
    threadedMode = false;

    sampleRate = newSampleRate;
    capacity = std::max (blockSize, 64);
    numStretchChannels = std::max (numChannels, 1);

    const auto stretchRate = static_cast<size_t> (std::clamp (std::round (sampleRate), 8000.0, 768000.0));
    fractionLimit = 4 * static_cast<int> (std::round (0.375 * static_cast<double> (stretchRate)));

    stretcher = std::make_unique<Stretcher> (stretchRate, static_cast<size_t> (numStretchChannels),
                                             std::make_shared<SilentLogger>(), stretcherOptions, 1.0, 1.0);
    stretcher->setMaxProcessSize (static_cast<size_t> (capacity));

    silence.assign (static_cast<size_t> (capacity), 0.0f);
    inputPointers.assign (static_cast<size_t> (numStretchChannels), nullptr);
    outputPointers.assign (static_cast<size_t> (numStretchChannels), nullptr);
    writePointers.assign (static_cast<size_t> (numStretchChannels), nullptr);

    // A passage that starts after reset() starts wherever its waveform is;
    // the pad before it is silence, so the stretcher would see (and sharpen)
    // a step. A 10 ms raised-cosine fade-in on the input avoids that.
    onsetRamp.resize (static_cast<size_t> (std::max (1, static_cast<int> (std::lround (0.01 * sampleRate)))));
    for (size_t i = 0; i < onsetRamp.size(); ++i)
        onsetRamp[i] = static_cast<float> (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (static_cast<double> (i) + 0.5) / static_cast<double> (onsetRamp.size())));

    // The stretcher holds one analysis window of input before a hop comes
    // out (half of it the start pad), and a little more depending on its hop
    // and resampler: up to 163 samples more were measured at 22.05 ... 96 kHz
    // over block sizes 1 ... 4096 and ratio jumps and sweeps. Its own lag is
    // largest at the lowest ratio. The latency covers both there, so the
    // FIFO delay (latency - lag) never drops below what the stretcher holds.
    const auto startPad = static_cast<int> (stretcher->getPreferredStartPad());
    const auto window = 2 * startPad;
    const auto margin = window / 16 + 256;

    warmUp();
    resamplerLagAtUnity = measureLagAtUnity();

    applyScaleForPrepare (representableScale (minRatio));
    engineLatency = stretcherLag() + window - startPad + margin;
    const auto minDelay = fifoDelayForAppliedScale();

    applyScaleForPrepare (representableScale (maxRatio));
    const auto maxDelay = fifoDelayForAppliedScale();

    fifo.prepare (numStretchChannels,
                  maxDelay + (maxDelay - minDelay) + 2 * capacity + window,
                  std::max (1, static_cast<int> (std::lround (0.01 * sampleRate))),
                  std::max (1, static_cast<int> (std::lround (0.002 * sampleRate))));

    applyScaleForPrepare (representableScale (ratio));
    prepared = true;
    resetEngine();

    // The worker gets the block's input a block period before its output is
    // due, plus this margin: room for one hop (up to about 4 ms measured) and
    // for the scheduler, about 23 ms.
    handoffDelay = static_cast<int> (std::ceil (sampleRate * 1024.0 / 44100.0));
    latency = engineLatency;

    if (threaded)
    {
        // Input waiting for a stalled worker: half a second before the
        // engine starts the passage afresh. The output ring holds the delay,
        // a block and whatever the worker made before a reset reached it.
        const auto inputSize = std::max (static_cast<int> (0.5 * sampleRate), 4 * capacity);
        inputRing.prepare (numStretchChannels, inputSize);
        outputRing.prepare (numStretchChannels, inputSize + handoffDelay + 2 * capacity);
        workerScratch.assign (static_cast<size_t> (capacity * numStretchChannels), 0.0f);
        workerPointers.assign (static_cast<size_t> (numStretchChannels), nullptr);
        handoffPointers.assign (static_cast<size_t> (numStretchChannels), nullptr);
        audioPointers.assign (static_cast<size_t> (numStretchChannels), nullptr);
        for (int ch = 0; ch < numStretchChannels; ++ch)
            workerPointers[static_cast<size_t> (ch)] = workerScratch.data() + static_cast<size_t> (ch * capacity);

        requestedRatio.store (ratio);
        resetMark.store (0);
        handledMark.store (0);
        outputMark.store (0);
        processedInput.store (0);
        engineUnderruns.store (0);
        handoffUnderruns.store (0);
        workerHandledMark = 0;
        awaitedMark = 0;
        outputSynced = true;
        silenceToPlay = handoffDelay;
        owedSamples = 0;

        threadedMode = startWorker();
        if (threadedMode)
            latency = engineLatency + handoffDelay;
    }
}

void PitchHqShifter::applyScaleForPrepare (double scale)
{
    appliedScale = scale;
    stretcher->setPitchScale (scale);
}

int PitchHqShifter::measureLagAtUnity()
{
    // An impulse at the centre of the first analysis frame (the preferred
    // start pad), at scale 1: how much later than its input position it
    // comes out of the output stream. The resampler's delay is far below a
    // quarter window, so the search stops there.
    applyScaleForPrepare (1.0);
    stretcher->reset();

    const auto impulseAt = static_cast<int> (stretcher->getPreferredStartPad());
    const auto searchEnd = impulseAt + impulseAt / 2;
    const auto piece = std::min (capacity, 128);
    std::vector<float> input (static_cast<size_t> (piece)), output (static_cast<size_t> (capacity));
    std::vector<const float*> in (static_cast<size_t> (numStretchChannels), input.data());
    std::vector<float*> out (static_cast<size_t> (numStretchChannels), output.data());

    int fed = 0, produced = 0, peakAt = impulseAt;
    float peak = 0.0f;

    while (produced < searchEnd && fed < 16 * impulseAt)
    {
        std::fill (input.begin(), input.end(), 0.0f);
        if (impulseAt >= fed && impulseAt < fed + piece)
            input[static_cast<size_t> (impulseAt - fed)] = 1.0f;

        stretcher->process (in.data(), static_cast<size_t> (piece), false);
        fed += piece;

        for (auto available = stretcher->available(); available > 0; available = stretcher->available())
        {
            const auto got = static_cast<int> (stretcher->retrieve (out.data(), static_cast<size_t> (std::min (available, capacity))));
            for (int i = 0; i < got; ++i)
            {
                if (std::abs (output[static_cast<size_t> (i)]) > peak)
                {
                    peak = std::abs (output[static_cast<size_t> (i)]);
                    peakAt = produced + i;
                }
            }
            produced += got;
        }
    }

    stretcher->reset();
    return peakAt - impulseAt;
}

void PitchHqShifter::warmUp()
{
    // The stretcher's resampler sizes its interpolation buffers for the
    // largest up-shift it has met, separately in each of its two ratio
    // states, and sets some of them up at its first hop. Running both states
    // through a hop at the top ratio (and one at the bottom) does that here
    // rather than at the first such ratio on the audio thread.
    std::vector<float> discard (static_cast<size_t> (capacity * numStretchChannels));
    std::vector<float*> discardPointers (static_cast<size_t> (numStretchChannels));
    for (int ch = 0; ch < numStretchChannels; ++ch)
    {
        discardPointers[static_cast<size_t> (ch)] = discard.data() + static_cast<size_t> (ch * capacity);
        inputPointers[static_cast<size_t> (ch)] = silence.data();
    }

    // Small pieces, so that each step runs one hop and no more.
    const auto piece = std::min (capacity, 128);
    const auto top = representableScale (maxRatio);
    for (const auto scale : { top, representableScale (maxRatio * 0.999), representableScale (minRatio), top })
    {
        stretcher->setPitchScale (scale);

        for (int feeds = 0; feeds < 4096 && stretcher->available() <= 0; ++feeds)
            stretcher->process (inputPointers.data(), static_cast<size_t> (piece), false);

        for (auto available = stretcher->available(); available > 0; available = stretcher->available())
            stretcher->retrieve (discardPointers.data(), static_cast<size_t> (std::min (available, capacity)));
    }
}

void PitchHqShifter::reset()
{
    if (! prepared)
        return;

    if (threadedMode)
        requestReset (0);
    else
        resetEngine();
}

void PitchHqShifter::resetEngine()
{
    stretcher->reset();

    // The start pad puts the first input sample at the centre of the first
    // analysis frame; without it the first half window of a new passage
    // would come out faded in from silence.
    const auto startPad = static_cast<int> (stretcher->getPreferredStartPad());
    for (auto i = 0; i < numStretchChannels; ++i)
        inputPointers[static_cast<size_t> (i)] = silence.data();
    for (int fed = 0; fed < startPad; fed += capacity)
        stretcher->process (inputPointers.data(), static_cast<size_t> (std::min (capacity, startPad - fed)), false);

    fifo.reset (fifoDelayForAppliedScale());
    samplesSinceReset = 0;
}

void PitchHqShifter::applyOnsetRamp (float* const* channels, int numChannels, int offset, int numSamples) noexcept
{
    const auto rampLength = static_cast<int> (onsetRamp.size());
    const auto n = std::min (numSamples, rampLength - samplesSinceReset);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < n; ++i)
            channels[ch][offset + i] *= onsetRamp[static_cast<size_t> (samplesSinceReset + i)];
}

void PitchHqShifter::applyRatio (float engineRatio) noexcept
{
    const auto scale = representableScale (engineRatio);
    if (scale == appliedScale)
        return;

    appliedScale = scale;
    stretcher->setPitchScale (scale);

    // Output written from here on comes with the new ratio's lag.
    fifo.announceDelay (fifoDelayForAppliedScale());
}

void PitchHqShifter::drainStretcher() noexcept
{
    for (;;)
    {
        const auto available = stretcher->available();
        if (available <= 0)
            return;

        const auto room = fifo.beginWrite (writePointers.data(), available);
        if (room <= 0)
            return; // the rest waits in the stretcher until the reader has moved on

        const auto got = static_cast<int> (stretcher->retrieve (writePointers.data(), static_cast<size_t> (room)));
        fifo.endWrite (got);

        if (got < room)
            return;
    }
}

void PitchHqShifter::process (float* const* channels, int numChannels, int numSamples, float shiftHz, float systemKeyHz, bool mayWait)
{
    ratio = computeRatio (shiftHz, systemKeyHz);

    if (! prepared || channels == nullptr || numChannels < 1 || numSamples < 1)
        return;

    if (threadedMode)
        processThreaded (channels, numChannels, numSamples, mayWait);
    else
        runEngine (channels, numChannels, numSamples, ratio);
}

void PitchHqShifter::runEngine (float* const* channels, int numChannels, int numSamples, float engineRatio) noexcept
{
    applyRatio (engineRatio);

    const auto used = std::min (numChannels, numStretchChannels);

    // Pieces of at most the prepared size: the stretcher's input buffer is
    // sized for that, and a longer block then needs no allocation either.
    for (int offset = 0; offset < numSamples; offset += capacity)
    {
        const auto n = std::min (capacity, numSamples - offset);

        // The input samples are about to be replaced by output: fading them
        // in place costs no buffer.
        if (samplesSinceReset < static_cast<int> (onsetRamp.size()))
            applyOnsetRamp (channels, used, offset, n);
        samplesSinceReset = static_cast<int> (std::min<long long> (static_cast<long long> (samplesSinceReset) + n, 1 << 30));

        for (int ch = 0; ch < numStretchChannels; ++ch)
            inputPointers[static_cast<size_t> (ch)] = ch < used ? channels[ch] + offset : silence.data();

        stretcher->process (inputPointers.data(), static_cast<size_t> (n), false);
        drainStretcher();

        for (int ch = 0; ch < used; ++ch)
            outputPointers[static_cast<size_t> (ch)] = channels[ch] + offset;

        fifo.read (outputPointers.data(), used, n);
    }

    for (int ch = numStretchChannels; ch < numChannels; ++ch)
        std::fill (channels[ch], channels[ch] + numSamples, 0.0f);
}

//==============================================================================
// Threaded mode

long long PitchHqShifter::getUnderrunCount() const noexcept
{
    if (threadedMode)
        return engineUnderruns.load (std::memory_order_relaxed) + handoffUnderruns.load (std::memory_order_relaxed);

    return fifo.getUnderrunCount();
}

bool PitchHqShifter::startWorker()
{
    if (! semaphoresMade)
    {
        sem_init (&wakeWorker, 0, 0);
        sem_init (&workerDone, 0, 0);
        semaphoresMade = true;
    }

    workerRunning.store (true);
    try
    {
        worker = std::thread ([this] { workerLoop(); });
    }
    catch (const std::system_error&)
    {
        // No thread to be had: the engine runs in process() instead.
        workerRunning.store (false);
        return false;
    }

    // A real-time class keeps the worker ahead while the machine is busy;
    // without the right to it, the normal class has the margin to cope.
    sched_param param {};
    param.sched_priority = std::max (sched_get_priority_min (SCHED_FIFO), sched_get_priority_max (SCHED_FIFO) / 2 - 1);
    pthread_setschedparam (worker.native_handle(), SCHED_FIFO, &param);
    return true;
}

void PitchHqShifter::stopWorker()
{
    if (! worker.joinable())
        return;

    workerRunning.store (false, std::memory_order_release);
    sem_post (&wakeWorker);
    worker.join();
}

void PitchHqShifter::workerLoop()
{
    for (;;)
    {
        if (sem_wait (&wakeWorker) != 0)
            continue; // interrupted by a signal

        if (! workerRunning.load (std::memory_order_acquire))
            return;

        workerDrain();
    }
}

void PitchHqShifter::workerDrain() noexcept
{
    for (;;)
    {
        // The input available is read before the passage mark: input the
        // audio thread wrote after a reset is then never taken for the old
        // passage (it stores the mark before it writes more).
        const auto pending = inputRing.available();
        const auto mark = resetMark.load (std::memory_order_acquire);

        if (mark > workerHandledMark)
        {
            inputRing.discardUntil (mark);
            resetEngine();
            workerHandledMark = mark;
            engineUnderruns.store (0, std::memory_order_relaxed);
            outputMark.store (outputRing.getWriteIndex(), std::memory_order_relaxed);
            processedInput.store (inputRing.getReadIndex(), std::memory_order_relaxed);
            handledMark.store (mark, std::memory_order_release);
            sem_post (&workerDone);
            continue;
        }

        const auto n = std::min ({ pending, outputRing.freeSpace(), capacity });
        if (n <= 0)
            return;

        inputRing.read (workerPointers.data(), numStretchChannels, n);
        runEngine (workerPointers.data(), numStretchChannels, n, requestedRatio.load (std::memory_order_relaxed));
        outputRing.write (workerPointers.data(), numStretchChannels, n);

        engineUnderruns.store (fifo.getUnderrunCount(), std::memory_order_relaxed);
        processedInput.store (inputRing.getReadIndex(), std::memory_order_release);
        sem_post (&workerDone);
    }
}

void PitchHqShifter::requestReset (int extraSilence) noexcept
{
    // The worker starts the engine afresh from this input position on; the
    // output plays the handoff delay's silence (what a fresh FIFO holds)
    // and then the new passage, once the worker reports where its output
    // starts.
    awaitedMark = inputRing.getWriteIndex();
    resetMark.store (awaitedMark, std::memory_order_release);
    outputSynced = false;
    silenceToPlay = handoffDelay + extraSilence;
    owedSamples = 0;
    handoffUnderruns.store (0, std::memory_order_relaxed);
    sem_post (&wakeWorker);
}

void PitchHqShifter::processThreaded (float* const* channels, int numChannels, int numSamples, bool mayWait) noexcept
{
    requestedRatio.store (ratio, std::memory_order_relaxed);
    const auto used = std::min (numChannels, numStretchChannels);

    for (int offset = 0; offset < numSamples; offset += capacity)
    {
        const auto n = std::min (capacity, numSamples - offset);

        for (int ch = 0; ch < used; ++ch)
            audioPointers[static_cast<size_t> (ch)] = channels[ch] + offset;

        if (inputRing.freeSpace() >= n)
        {
            inputRing.write (audioPointers.data(), used, n);
        }
        else
        {
            // The worker has stalled for half a second: start afresh rather
            // than play a passage that no longer lines up. This piece of
            // input is lost, so the new passage starts one piece later.
            requestReset (n);
        }
        sem_post (&wakeWorker);

        if (mayWait)
            waitForWorker();

        readHandoff (audioPointers.data(), used, n);
    }

    for (int ch = numStretchChannels; ch < numChannels; ++ch)
        std::fill (channels[ch], channels[ch] + numSamples, 0.0f);
}

void PitchHqShifter::waitForWorker() noexcept
{
    // Offline only: until the worker has handled the newest passage mark
    // and turned all input into output. A worker that stops responding
    // (it never should) costs a few seconds and underruns, not a hang.
    const auto target = inputRing.getWriteIndex();
    for (int attempts = 0; attempts < 5; ++attempts)
    {
        while (handledMark.load (std::memory_order_acquire) < awaitedMark
               || processedInput.load (std::memory_order_acquire) < target)
        {
            timespec deadline {};
            clock_gettime (CLOCK_REALTIME, &deadline);
            deadline.tv_sec += 1;
            if (sem_timedwait (&workerDone, &deadline) != 0 && errno == ETIMEDOUT)
                break;
        }

        if (handledMark.load (std::memory_order_acquire) >= awaitedMark
            && processedInput.load (std::memory_order_acquire) >= target)
            return;
    }
}

void PitchHqShifter::readHandoff (float* const* channels, int numChannels, int numSamples) noexcept
{
    auto done = 0;

    const auto silenceNow = std::min (numSamples, silenceToPlay);
    for (int ch = 0; ch < numChannels; ++ch)
        std::fill (channels[ch], channels[ch] + silenceNow, 0.0f);
    silenceToPlay -= silenceNow;
    done += silenceNow;

    if (! outputSynced && handledMark.load (std::memory_order_acquire) >= awaitedMark)
    {
        // What the worker made before it reached the mark belongs to the
        // old passage.
        outputRing.discardUntil (outputMark.load (std::memory_order_relaxed));
        outputSynced = true;
    }

    if (outputSynced && owedSamples > 0)
    {
        // Output that came too late and was played as silence: dropping it
        // keeps the latency constant.
        const auto drop = static_cast<int> (std::min<long long> (owedSamples, outputRing.available()));
        outputRing.discard (drop);
        owedSamples -= drop;
    }

    if (outputSynced && owedSamples == 0 && done < numSamples)
    {
        const auto got = std::min (numSamples - done, outputRing.available());
        for (int ch = 0; ch < numChannels; ++ch)
            handoffPointers[static_cast<size_t> (ch)] = channels[ch] + done;
        outputRing.read (handoffPointers.data(), numChannels, got);
        done += got;
    }

    if (done < numSamples)
    {
        const auto missing = numSamples - done;
        for (int ch = 0; ch < numChannels; ++ch)
            std::fill (channels[ch] + done, channels[ch] + numSamples, 0.0f);

        owedSamples += missing;
        handoffUnderruns.store (handoffUnderruns.load (std::memory_order_relaxed) + missing, std::memory_order_relaxed);

        // More owed than the rings can hold: the worker is not coming back
        // in time for this passage.
        if (owedSamples > static_cast<long long> (outputRing.freeSpace()) + outputRing.available())
            requestReset (0);
    }
}
