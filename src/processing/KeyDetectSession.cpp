// Detect key, processor side: starting a run, the worker that listens and
// analyses, and taking the published result.

#include "processing/PluginProcessor.h"

#include "core/Index.h"
#include "detection/DetectionLength.h"

#include <algorithm>
#include <cmath>

using tonvek::idx;

//==============================================================================
bool TonvekAudioProcessor::beginKeyDetectSession (double seconds, bool hold)
{
    using namespace TonvekKeyDetect;

    // A new run is refused while one is flagged running or the previous worker thread has not yet
    // exited, so the shared detection state is never reset under a live worker.
    if (detection.running.load() || keyDetectThread.isThreadRunning())
        return false;

    // A NaN or infinite length falls back to the minimum, because std::clamp would pass a NaN
    // straight through.
    const auto length = std::isfinite (seconds) ? std::clamp (seconds, minimumRunSeconds, maximumRunSeconds) : minimumRunSeconds;

    // Grown before the worker starts: it then finds at least the run's length plus a second.
    pitchDetector.getRecent().ensureSize (captureSamplesForRun (length, currentSampleRate.load()));

    // All result fields are cleared before running is set last, so nothing that sees running true
    // pairs it with an earlier run's result.
    detection.resultReady.store (false);
    detection.progress.store (0.0f);
    detection.resultHz.store (0.0f);
    detection.resultCents.store (0.0f);
    detection.resultCentsValid.store (false);
    detection.resultCandidateCount.store (0);
    detection.holdRun.store (hold);
    detection.listening.store (false);
    detection.stopRequested.store (false);
    detection.seconds.store (length);
    detection.startMs.store (detectionClock.nowMs());
    detectionCancel.store (false);
    detection.running.store (true);

    // If no thread can be started, running is dropped again so a later press can retry; the result
    // fields stay cleared.
    if (! keyDetectThread.startThread (juce::Thread::Priority::background))
    {
        detection.running.store (false);
        return false;
    }

    return true;
}

bool TonvekAudioProcessor::startKeyDetectFromPress (double heldSeconds)
{
    using namespace TonvekKeyDetect;

    // An unadopted result blocks a new run, so a finished estimate is not overwritten before
    // adoptKeyDetectResult takes it.
    if (detection.running.load() || detection.resultReady.load())
        return false;

    if (heldSeconds >= holdThresholdSeconds)
    {
        // A hold becomes the new custom recording length.
        const auto time = holdCustomTime (heldSeconds);
        fields.detectCustomHours.store (time.hours);
        fields.detectCustomMinutes.store (time.minutes);
        fields.detectCustomSeconds.store (time.seconds);
        // Switching the length kind to custom time makes later clicks reuse the held length.
        fields.detectLengthKind.store (static_cast<int> (LengthKind::customTime));
        return beginKeyDetectSession (holdLengthSeconds (heldSeconds), true);
    }

    // A click rebuilds the length from the stored settings, with the current detection tempo
    // passed along for them.
    LengthSettings settings;
    settings.kind = fields.detectLengthKind.load();
    settings.bars = fields.detectBars.load();
    settings.beats = fields.detectBeats.load();
    settings.customHours = fields.detectCustomHours.load();
    settings.customMinutes = fields.detectCustomMinutes.load();
    settings.customSeconds = fields.detectCustomSeconds.load();
    return beginKeyDetectSession (clickLengthSeconds (settings, getDetectionTempo()), false);
}

void TonvekAudioProcessor::prepareCaptureForHold()
{
    // Skipped while a run or an unadopted result is pending; otherwise the capture grows during
    // the press, before the worker needs it.
    if (detection.running.load() || detection.resultReady.load())
        return;

    pitchDetector.getRecent().ensureSize (TonvekKeyDetect::captureSamplesForHold (currentSampleRate.load()));
}

bool TonvekAudioProcessor::requestKeyDetectStop()
{
    // Stops are only honoured while the worker is listening. notify wakes it from its wait, so the
    // stop acts without waiting out the check interval.
    if (! detection.listening.load())
        return false;

    detection.stopRequested.store (true);
    keyDetectThread.notify();
    return true;
}

double TonvekAudioProcessor::getDetectionTempo() const
{
    // A host tempo above 1 is clamped to 20 ... 300, e.g. 400 gives 300. A host reporting 0 falls
    // back to the standalone tempo when standalone, else 120.
    const auto host = lastHostBpm.load();
    if (host > 1.0)
        return juce::jlimit (20.0, 300.0, host);
    if (isStandalone())
        return juce::jlimit (20.0, 300.0, standaloneBpm.load());
    return 120.0;
}

void TonvekAudioProcessor::setKeyDetectClock (TonvekKeyDetect::RunClock clock)
{
    // The clock is only replaced while idle and when nowMs is callable. The interval is raised to
    // at least 1 ms, so each loop pass waits a positive time.
    if (detection.running.load() || keyDetectThread.isThreadRunning() || ! clock.nowMs)
        return;

    clock.checkIntervalMs = std::max (clock.checkIntervalMs, 1);
    detectionClock = std::move (clock);
}

//==============================================================================
void TonvekAudioProcessor::KeyDetectThread::run()
{
    using namespace TonvekKeyDetect;

    auto& owner = *processor;
    auto& state = owner.detection;
    const auto& clock = owner.detectionClock;

    // Settings are read once, so changes made during the run do not affect it.
    const auto keyFromBass = owner.fields.keyFromBass.load();
    const auto material = materialFromInt (owner.fields.detectMaterialMode.load());
    const auto band = bandFromInt (owner.fields.detectBandMode.load());
    const auto untilStable = owner.fields.detectLengthKind.load() == static_cast<int> (LengthKind::automatic);
    const auto length = std::clamp (state.seconds.load(), minimumRunSeconds, maximumRunSeconds);

    // The lock keeps a preview from using the detector's buffers during analysis.
    const auto analyse = [&] (double seconds)
    {
        const std::lock_guard<std::mutex> lock (owner.analysisLock);
        return owner.pitchDetector.detectKeyFromRecent (seconds, keyFromBass, material, band);
    };

    auto duration = length;

    // Hold runs skip listening, since their audio is already in the capture, and analyse the whole
    // length.
    if (! state.holdRun.load())
    {
        // Cleared before listening is announced, so a stop pressed from then on counts.
        state.stopRequested.store (false);
        state.listening.store (true);

        const auto startMs = state.startMs.load();
        const auto heard = [&] { return (clock.nowMs() - startMs) / 1000.0; };
        const auto minimumListen = untilStable ? autoMinimumListenSeconds (material, owner.getDetectionTempo()) : 0.0;

        // Starting far in the past lets the first check run as soon as the minimum listen time is
        // reached. A reference of -1 matches no result, so the first valid check only sets it;
        // e.g. 7 at 4 s, 9 at 5 s, 9 at 6 s stops at 6 s.
        auto lastCheck = -1.0e9;
        auto referencePitchClass = -1;

        for (;;)
        {
            const auto p = heard();
            if (threadShouldExit() || state.stopRequested.load() || p >= length)
                break;

            state.progress.store (static_cast<float> (std::clamp (p / length, 0.0, 1.0)));

            // Auto length: stop once two checks a second apart agree on the root.
            if (untilStable && p >= minimumListen && p - lastCheck >= 1.0)
            {
                lastCheck = p;
                const auto check = analyse (p);
                if (check.valid)
                {
                    if (check.pitchClass == referencePitchClass)
                        break;
                    referencePitchClass = check.pitchClass;
                }
            }

            // The wait returns early when requestKeyDetectStop notifies the thread.
            wait (clock.checkIntervalMs);
        }

        state.listening.store (false);
        // Only what was actually heard is analysed, at least 0.15 s and at most the run length.
        duration = std::clamp (heard(), 0.15, length);
    }

    // A fixed 0.92 marks listening as done while the analysis runs.
    state.progress.store (0.92f);

    // A worker told to exit publishes "nothing found" instead of starting a long analysis.
    owner.publishKeyEstimate (threadShouldExit() ? KeyEstimate {} : analyse (duration));
}

void TonvekAudioProcessor::publishKeyEstimate (const KeyEstimate& estimate)
{
    const auto valid = estimate.valid;
    // An invalid estimate publishes no candidates and 0 Hz, which adoptKeyDetectResult rejects;
    // counts above 3 are capped.
    const auto count = valid ? std::clamp (estimate.candidateCount, 0, 3) : 0;

    detection.resultHz.store (valid ? estimate.hz : 0.0f);
    detection.resultCents.store (estimate.cents);
    detection.resultCentsValid.store (valid && estimate.centsValid);
    detection.resultCandidateCount.store (count);
    for (int i = 0; i < 3; ++i)
    {
        // Slots past the count get -1 and 0, so no earlier run's candidates remain.
        const auto present = i < count;
        detection.resultCandidatePitchClasses[idx (i)].store (present ? estimate.candidates[idx (i)].pitchClass : -1);
        detection.resultCandidateConfidences[idx (i)].store (present ? estimate.candidates[idx (i)].confidence : 0.0f);
    }

    detection.progress.store (1.0f);
    detection.resultReady.store (true);
    detection.running.store (false);
    detection.holdRun.store (false);
    detection.listening.store (false);
    detection.stopRequested.store (false);
}

//==============================================================================
bool TonvekAudioProcessor::adoptKeyDetectResult()
{
    // The exchange clears the flag in the same step, so each result is adopted once, even if its
    // frequency is then rejected, NaN included.
    if (! detection.resultReady.exchange (false))
        return false;

    const auto hz = detection.resultHz.load();
    if (! (hz > 1.0f))
        return false;

    // The note is MIDI 48 plus the pitch class, e.g. pitch class 9 gives 57.
    const auto note = 48 + TonvekKeyDetect::pitchClassOfFrequency (hz);
    fields.detectedHz.store (hz);
    fields.detectedMidi.store (note);
    fields.targetMidi.store (note);

    // Cents are limited to ±100 and become 0 when invalid or non-finite; either way they are
    // marked valid afterwards.
    const auto cents = detection.resultCentsValid.load() ? juce::jlimit (-100.0f, 100.0f, detection.resultCents.load()) : 0.0f;
    fields.detectedCents.store (std::isfinite (cents) ? cents : 0.0f);
    fields.detectedCentsValid.store (true);

    const auto centsOn = fields.setToKeyCentsEnabled.load();
    const auto custom = fields.customKnobMode.load();
    // Target cents follow the detection only with set-to-key cents on and no frozen custom key.
    // Half-even rounding turns 12.5 into 12.
    if (centsOn && ! (custom && fields.customKeyFrozen.load()))
        fields.targetCents.store (static_cast<float> (TonvekKeyDetect::roundHalfEven (fields.detectedCents.load())));

    const auto count = juce::jlimit (0, 3, detection.resultCandidateCount.load());
    detection.confidenceCount.store (count);
    detection.confidenceSelected.store (0);
    for (size_t i = 0; i < 3; ++i)
    {
        detection.confidencePitchClasses[i].store (detection.resultCandidatePitchClasses[i].load());
        detection.confidenceScores[i].store (detection.resultCandidateConfidences[i].load());
    }

    // The target follows the new system key, so the shift returns to zero.
    const auto shift = getSetToKeyShiftHz (note);
    fields.customCentreMidi.store (note);
    fields.customBaseShiftHz.store (centsOn ? shift : 0.0f);
    // In custom mode the live shift goes to 0 and the base shift keeps the value.
    writeShift (! custom && centsOn ? shift : 0.0f);
    return true;
}

bool TonvekAudioProcessor::previewKeyDetectCandidates (double heldSeconds)
{
    if (detection.running.load())
        return false;

    // The worker owns the detector's buffers while it analyses; a preview then simply skips.
    const std::unique_lock<std::mutex> lock (analysisLock, std::try_to_lock);
    // The preview gives up rather than blocking when the worker holds the lock.
    if (! lock.owns_lock())
        return false;

    const auto seconds = std::isfinite (heldSeconds) ? std::clamp (heldSeconds, 0.25, TonvekKeyDetect::maximumRunSeconds) : 0.25;
    const auto estimate = pitchDetector.detectKeyFromRecent (seconds, fields.keyFromBass.load(),
                                                             TonvekKeyDetect::materialFromInt (fields.detectMaterialMode.load()),
                                                             TonvekKeyDetect::bandFromInt (fields.detectBandMode.load()));
    // A failed preview leaves the earlier candidates in place.
    if (! estimate.valid || estimate.candidateCount <= 0)
        return false;

    const auto count = std::min (estimate.candidateCount, 3);
    for (int i = 0; i < 3; ++i)
    {
        const auto present = i < count;
        detection.confidencePitchClasses[idx (i)].store (present ? estimate.candidates[idx (i)].pitchClass : -1);
        detection.confidenceScores[idx (i)].store (present ? estimate.candidates[idx (i)].confidence : 0.0f);
    }
    detection.confidenceCount.store (count);
    detection.confidenceSelected.store (0);
    return true;
}

void TonvekAudioProcessor::clearDetectionCandidates()
{
    // The slot contents are left as they are; a count of 0 marks none present.
    detection.confidenceCount.store (0);
    detection.confidenceSelected.store (0);
}
