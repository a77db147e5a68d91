#pragma once

#include "detection/DetectionRunState.h"
#include "detection/KeyDetectTypes.h"
#include "detection/PitchDetector.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <optional>

struct ProcessorTestAccess;

namespace tonvek
{

/** Detect key, processor side: detection runs on a worker thread, hold
    previews on a second one, and the published result.

    Every analysis goes through `PitchDetector::detectKeyFromRecent` on the
    capture ring that the audio thread fills; one analysis runs at a time.
    The message thread starts runs, asks for previews and takes results; it
    never analyses itself, so a long capture never stalls the editor.
*/
class DetectionSession
{
public:
    /** The settings an analysis runs with, taken when it is asked for. */
    struct Analysis
    {
        bool keyFromBass = true;
        TonvekKeyDetect::MaterialMode material = TonvekKeyDetect::MaterialMode::singleNote;
        TonvekKeyDetect::DetectBand band = TonvekKeyDetect::DetectBand::octaves3And4;
        bool untilStable = false; ///< the Auto length: stop once the root is stable
    };

    /** A published result the processor can adopt. */
    struct Found
    {
        float hz = 0.0f;
        float cents = 0.0f;
        bool centsValid = false;
    };

    explicit DetectionSession (PitchDetector& detector);
    ~DetectionSession();

    /** Starts a run of `seconds` (a hold analyses at once); false when a run
        is active or its worker is still alive. */
    bool begin (double seconds, bool hold, const Analysis& analysis, double sampleRate, double tempoBpm);

    /** A press while the worker listens: stop listening and analyse what was heard. */
    bool requestStop();

    /** The audio stops (device restart, host suspend): a listening run stops
        listening, analyses what it heard and publishes it like any run. */
    void finishForRelease();

    /** The processor goes away: a run is abandoned and publishes "nothing found". */
    void abandon();

    /** Takes a published result (each once). Nothing when none was pending;
        a result with hz 0 when the run found nothing. The candidates move
        into the confidence list. */
    std::optional<Found> takeResult();

    /** Asks the preview worker to analyse the last `heldSeconds` of a hold
        for the confidence list; false while a run is active. The list
        changes when the preview is done. */
    bool requestPreview (double heldSeconds, const Analysis& analysis);

    /** The confidence list: the candidate at `index` becomes the selected
        one; its pitch class, or nothing when there is no such candidate. */
    std::optional<int> selectCandidate (int index);

    /** Empties the confidence list (count 0, selected 0). */
    void clearCandidates() noexcept;

    /** A press starts a hold: make room for up to 120 s of capture. */
    void prepareCaptureForHold (double sampleRate);

    /** Replaces the clock of detection runs; only while no run is active. */
    void setClock (TonvekKeyDetect::RunClock clock);

    const TonvekKeyDetect::RunState& getState() const noexcept { return state; }
    bool isWorkerRunning() const { return worker.isThreadRunning(); }

    /** How many previews have been published (for the editor and tests). */
    int getPreviewCount() const noexcept { return previewCount.load(); }

private:
    /** Tests publish made-up results through it. */
    friend struct ::ProcessorTestAccess;

    KeyEstimate analyse (double seconds, const Analysis& analysis);
    void listenAndAnalyse();
    void publish (const KeyEstimate& estimate);
    void runPreview();
    void stopWorker (bool analyseWhatWasHeard);

    PitchDetector& pitchDetector;
    TonvekKeyDetect::RunState state;
    TonvekKeyDetect::RunClock clock;
    Analysis runAnalysis;       ///< written before the worker starts
    double runTempoBpm = 120.0; ///< written before the worker starts

    std::atomic<bool> cancel { false }; ///< abandons an analysis in progress
    std::mutex analysisLock;            ///< one analysis at a time

    std::mutex previewRequestLock; ///< guards the preview request (never the audio thread)
    std::optional<std::pair<double, Analysis>> previewRequest;
    std::atomic<int> previewCount { 0 };

    class KeyDetectThread : public juce::Thread
    {
    public:
        explicit KeyDetectThread (DetectionSession& s)
            : juce::Thread ("TonvekKeyDetect")
            , session (s)
        {
        }
        void run() override { session.listenAndAnalyse(); }

    private:
        DetectionSession& session;
    };

    class PreviewThread : public juce::Thread
    {
    public:
        explicit PreviewThread (DetectionSession& s)
            : juce::Thread ("TonvekKeyPreview")
            , session (s)
        {
        }
        void run() override;

    private:
        DetectionSession& session;
    };

    KeyDetectThread worker { *this };
    PreviewThread previewWorker { *this };
};
} // namespace tonvek
