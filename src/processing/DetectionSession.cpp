/*
 * Runs one key-detection session on a background worker, plus a lighter preview thread, both
 * reading the pitch detector's recent-audio buffer. begin() resets the shared atomic state and
 * starts the worker, whose listenAndAnalyse() listens until the chosen length, a stop request or a
 * stable root, then analyses and calls publish(). The caller polls takeResult(), which moves the
 * result's candidates into the confidence slots that selectCandidate() reads. requestPreview()
 * passes the latest request to the preview thread, which analyses only when no run is active and
 * the analysis mutex is free. One cancel flag, given to the detector at construction, lets
 * stopWorker() and the destructor cut an analysis short.
 */
#include "processing/DetectionSession.h"

#include "core/Index.h"
#include "detection/DetectionLength.h"

#include <algorithm>
#include <cmath>

namespace tonvek
{
using namespace TonvekKeyDetect;

namespace
{
    /** How long a stop may wait for the analysis of what was heard: the
        longest capture (120 s) takes about a second on a loaded machine. */
    constexpr int analysisWaitMs = 10000;

    /** The worker's exit wait when the session goes away. */
    constexpr int exitWaitMs = 1000;

    /** The first `count` candidates of an estimate into three slots; the
        rest read as absent (pitch class -1, confidence 0). */
    void storeCandidates (const KeyEstimate& estimate, int count, std::array<std::atomic<int>, 3>& pitchClasses,
                          std::array<std::atomic<float>, 3>& confidences) noexcept
    {
        // Every slot is written, so candidates left over from an earlier estimate are cleared
        // rather than kept.
        for (int i = 0; i < 3; ++i)
        {
            const auto present = i < count;
            pitchClasses[idx (i)].store (present ? estimate.candidates[idx (i)].pitchClass : -1);
            confidences[idx (i)].store (present ? estimate.candidates[idx (i)].confidence : 0.0f);
        }
    }
} // namespace

DetectionSession::DetectionSession (PitchDetector& detector)
    : pitchDetector (detector)
{
    // The detector is given this flag's address; stopWorker() and the destructor raise it to cut a
    // running analysis short.
    pitchDetector.setCancelFlag (&cancel);
}

DetectionSession::~DetectionSession()
{
    // The main worker is stopped without analysing. The preview thread then gets the exit signal
    // and the cancel flag, and the notify wakes it from its indefinite wait so stopThread need not
    // time out.
    abandon();
    previewWorker.signalThreadShouldExit();
    cancel.store (true);
    previewWorker.notify();
    previewWorker.stopThread (exitWaitMs);
}

//==============================================================================
bool DetectionSession::begin (double seconds, bool hold, const Analysis& analysis, double sampleRate, double tempoBpm)
{
    // A run in progress, or a worker thread still finishing after it published, makes begin()
    // refuse the new run.
    if (state.running.load() || worker.isThreadRunning())
        return false;

    // A non-finite length such as NaN falls back to the shortest run instead of reaching clamp.
    const auto length = std::isfinite (seconds) ? std::clamp (seconds, minimumRunSeconds, maximumRunSeconds) : minimumRunSeconds;

    // Grown before the worker starts: it then finds at least the run's length plus a second.
    pitchDetector.getRecent().ensureSize (captureSamplesForRun (length, sampleRate));

    runAnalysis = analysis;
    runTempoBpm = tempoBpm;

    state.resultReady.store (false);
    state.progress.store (0.0f);
    state.resultHz.store (0.0f);
    state.resultCents.store (0.0f);
    state.resultCentsValid.store (false);
    state.resultCandidateCount.store (0);
    state.holdRun.store (hold);
    state.listening.store (false);
    state.stopRequested.store (false);
    state.seconds.store (length);
    state.startMs.store (clock.nowMs());
    cancel.store (false);
    // running is raised only after every other field is reset, so a poller that sees it also sees
    // the cleared result.
    state.running.store (true);

    if (! worker.startThread (juce::Thread::Priority::background))
    {
        // A thread that failed to start leaves no run behind, so begin() can be tried again.
        state.running.store (false);
        return false;
    }

    return true;
}

bool DetectionSession::requestStop()
{
    // Only a run inside its listening loop can be stopped; a hold run, or one already analysing,
    // returns false.
    if (! state.listening.load())
        return false;

    state.stopRequested.store (true);
    worker.notify();
    return true;
}

void DetectionSession::finishForRelease()
{
    stopWorker (true);
}

void DetectionSession::abandon()
{
    stopWorker (false);
}

void DetectionSession::stopWorker (bool analyseWhatWasHeard)
{
    if (! worker.isThreadRunning())
        return;

    if (analyseWhatWasHeard)
    {
        // Like a stop pressed by the user: the worker leaves its listening
        // loop at once and analyses what it heard.
        state.stopRequested.store (true);
        worker.notify();
        // A worker that ends within the wait has published its result; otherwise control falls
        // through to the forced stop.
        if (worker.waitForThreadToExit (analysisWaitMs))
            return;
    }

    // The cancel flag cuts a long analysis short, so the worker ends well
    // within the timeout instead of being killed in the middle of it.
    worker.signalThreadShouldExit();
    cancel.store (true);
    worker.notify();
    worker.stopThread (exitWaitMs);
    // Lowered again so the next run's analysis is not cancelled at once.
    cancel.store (false);
}

void DetectionSession::setClock (RunClock newClock)
{
    // The clock is swapped only while no worker can be reading it, and an empty nowMs function is
    // refused.
    if (state.running.load() || worker.isThreadRunning() || ! newClock.nowMs)
        return;

    // With at least 1 ms, worker.wait never gets zero, which returns at once, or -1, which blocks
    // until notified.
    newClock.checkIntervalMs = std::max (newClock.checkIntervalMs, 1);
    clock = std::move (newClock);
}

void DetectionSession::prepareCaptureForHold (double sampleRate)
{
    // A running session or a result not yet taken leaves the capture buffer untouched.
    if (state.running.load() || state.resultReady.load())
        return;

    pitchDetector.getRecent().ensureSize (captureSamplesForHold (sampleRate));
}

//==============================================================================
KeyEstimate DetectionSession::analyse (double seconds, const Analysis& analysis)
{
    // Keeps run analyses apart from runPreview(), which only try-locks this mutex and skips when
    // it is held.
    const std::lock_guard<std::mutex> lock (analysisLock);
    return pitchDetector.detectKeyFromRecent (seconds, analysis.keyFromBass, analysis.material, analysis.band);
}

void DetectionSession::listenAndAnalyse()
{
    const auto analysis = runAnalysis;
    const auto length = std::clamp (state.seconds.load(), minimumRunSeconds, maximumRunSeconds);
    auto duration = length;

    if (! state.holdRun.load())
    {
        const auto startMs = state.startMs.load();
        const auto heard = [&] { return (clock.nowMs() - startMs) / 1000.0; };
        const auto minimumListen = analysis.untilStable ? autoMinimumListenSeconds (analysis.material, runTempoBpm) : 0.0;

        state.listening.store (true);

        // A last check far in the past makes the first stability check happen as soon as the
        // minimum listen is reached.
        auto lastCheck = -1.0e9;
        auto referencePitchClass = -1;

        for (;;)
        {
            const auto p = heard();
            if (worker.threadShouldExit() || state.stopRequested.load() || p >= length)
                break;

            state.progress.store (static_cast<float> (std::clamp (p / length, 0.0, 1.0)));

            // Auto length: stop once two checks a second apart agree on the root.
            if (analysis.untilStable && p >= minimumListen && p - lastCheck >= 1.0)
            {
                lastCheck = p;
                const auto check = analyse (p, analysis);
                // Invalid checks neither break the loop nor reset the reference, so two valid
                // checks with the same pitch class stop the loop even with an invalid one between
                // them.
                if (check.valid)
                {
                    if (check.pitchClass == referencePitchClass)
                        break;
                    referencePitchClass = check.pitchClass;
                }
            }

            worker.wait (clock.checkIntervalMs);
        }

        state.listening.store (false);
        // Example: a stop after 0.05 s still analyses 0.15 s, and a wake-up past the run's length
        // is cut back to that length.
        duration = std::clamp (heard(), 0.15, length);
    }

    state.progress.store (0.92f);

    // A worker told to exit publishes "nothing found" instead of starting a long analysis.
    publish (worker.threadShouldExit() ? KeyEstimate {} : analyse (duration, analysis));
}

void DetectionSession::publish (const KeyEstimate& estimate)
{
    const auto valid = estimate.valid;
    // An invalid estimate publishes no candidates, whatever its count says.
    const auto count = valid ? std::clamp (estimate.candidateCount, 0, 3) : 0;

    state.resultHz.store (valid ? estimate.hz : 0.0f);
    state.resultCents.store (estimate.cents);
    state.resultCentsValid.store (valid && estimate.centsValid);
    state.resultCandidateCount.store (count);
    storeCandidates (estimate, count, state.resultCandidatePitchClasses, state.resultCandidateConfidences);

    state.progress.store (1.0f);
    // resultReady is set before running drops, so once running reads false the finished result is
    // already flagged.
    state.resultReady.store (true);
    state.running.store (false);
    state.holdRun.store (false);
    state.listening.store (false);
    state.stopRequested.store (false);
}

std::optional<DetectionSession::Found> DetectionSession::takeResult()
{
    // exchange hands each published result to one caller only.
    if (! state.resultReady.exchange (false))
        return std::nullopt;

    Found found;
    found.hz = state.resultHz.load();
    // A finished run without a usable pitch returns an empty Found rather than nullopt, which
    // tells "done, nothing found" apart from "not done yet". NaN fails this test as well.
    if (! (found.hz > 1.0f))
        return Found {};

    const auto cents = state.resultCents.load();
    found.centsValid = state.resultCentsValid.load() && std::isfinite (cents);
    found.cents = found.centsValid ? std::clamp (cents, -100.0f, 100.0f) : 0.0f;

    const auto count = std::clamp (state.resultCandidateCount.load(), 0, 3);
    // All three slots are copied, absent ones included, so candidates from an earlier preview are
    // overwritten.
    for (size_t i = 0; i < 3; ++i)
    {
        state.confidencePitchClasses[i].store (state.resultCandidatePitchClasses[i].load());
        state.confidenceScores[i].store (state.resultCandidateConfidences[i].load());
    }
    state.confidenceSelected.store (0);
    state.confidenceCount.store (count);
    return found;
}

//==============================================================================
bool DetectionSession::requestPreview (double heldSeconds, const Analysis& analysis)
{
    if (state.running.load())
        return false;

    // Example: 0.1 s becomes 0.25 s, and NaN or infinity also becomes 0.25 s.
    const auto seconds = std::isfinite (heldSeconds) ? std::clamp (heldSeconds, 0.25, maximumRunSeconds) : 0.25;
    {
        const std::lock_guard<std::mutex> lock (previewRequestLock);
        // A newer request replaces one not yet taken, so only the latest is analysed.
        previewRequest = std::make_pair (seconds, analysis);
    }

    if (! previewWorker.isThreadRunning())
        previewWorker.startThread (juce::Thread::Priority::background);
    previewWorker.notify();
    return true;
}

void DetectionSession::PreviewThread::run()
{
    while (! threadShouldExit())
    {
        session.runPreview();
        // Sleeps until the next notify from requestPreview() or the destructor.
        wait (-1);
    }
}

void DetectionSession::runPreview()
{
    std::optional<std::pair<double, Analysis>> request;
    {
        const std::lock_guard<std::mutex> lock (previewRequestLock);
        // The swap empties the pending request, so each request is analysed at most once.
        request.swap (previewRequest);
    }

    if (! request || state.running.load())
        return;

    // A run owns the detector while it analyses; a preview then simply skips.
    const std::unique_lock<std::mutex> lock (analysisLock, std::try_to_lock);
    if (! lock.owns_lock())
        return;

    const auto& [seconds, analysis] = *request;
    const auto estimate = pitchDetector.detectKeyFromRecent (seconds, analysis.keyFromBass, analysis.material, analysis.band);
    // running is checked again after the analysis, so a preview that ends after a run began writes
    // no candidates.
    if (! estimate.valid || estimate.candidateCount <= 0 || state.running.load())
        return;

    const auto count = std::min (estimate.candidateCount, 3);
    storeCandidates (estimate, count, state.confidencePitchClasses, state.confidenceScores);
    state.confidenceSelected.store (0);
    state.confidenceCount.store (count);
    ++previewCount;
}

//==============================================================================
std::optional<int> DetectionSession::selectCandidate (int index)
{
    const auto count = state.confidenceCount.load();
    if (index < 0 || index >= count)
        return std::nullopt;

    // index is already below count, at most 3, so the min only keeps the slot in range.
    const auto i = std::min (index, 2);
    const auto pitchClass = state.confidencePitchClasses[idx (i)].load();
    if (pitchClass < 0)
        return std::nullopt;

    state.confidenceSelected.store (i);
    // Folds the pitch class into 0 to 11, so 14 becomes 2.
    return ((pitchClass % 12) + 12) % 12;
}

void DetectionSession::clearCandidates() noexcept
{
    // Only the count and selection are cleared; the slots keep their values, but selectCandidate()
    // rejects every index while the count is zero.
    state.confidenceCount.store (0);
    state.confidenceSelected.store (0);
}
} // namespace tonvek
