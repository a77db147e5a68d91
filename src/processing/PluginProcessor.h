#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "detection/DetectionRunState.h"
#include "detection/PitchDetector.h"
#include "motionrec/MotionRecEngine.h"
#include "motionrec/MotionRecTransport.h"
#include "processing/BodeFrequencyShifter.h"
#include "processing/DryDelayPath.h"
#include "processing/PitchHqShifter.h"
#include "processing/ProcessorFields.h"
#include "processing/TempoEstimator.h"

#include <atomic>
#include <mutex>

/** The Tonvek audio processor: owns the parameters, both shifting engines,
    the detection capture, the MotionRec engine and the field record.

    Threads: the audio thread runs the block pipeline; the message thread runs
    the editor, the state document and the key-step dispatch; every shared
    value is an atomic of the field record.
*/
class TonvekAudioProcessor : public juce::AudioProcessor,
                             public juce::AudioProcessorValueTreeState::Listener,
                             public juce::AsyncUpdater
{
public:
    TonvekAudioProcessor();
    ~TonvekAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Tonvek"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    // Set to Key (message thread, and the MIDI path on the audio thread)
    void setTargetMidiNote (int note, bool recentre);
    void applyCustomTargetShift (int note, bool recentre);
    void setShiftHz (float hz);
    void setSystemKeyMidi (int note);
    void pulseKeyStep (int direction);
    void setCustomKnobMode (bool on);
    void setCustomKeyFrozen (bool on);
    void setTargetCentsValue (float cents);
    void setDetectedCentsValue (float cents);
    void setSetToKeyCentsEnabled (bool on);

    /** The Set to Key shift S(note) against the current system key and cents. */
    float getSetToKeyShiftHz (int note) const;

    /** The shift the engines render: the knob, plus the Custom base in Custom mode. */
    float getEffectiveShiftHz() const;

    /** The `freqShift` value (the knob), 0 when the parameter is missing. */
    float getFreqShiftValue() const;

    /** The system-key frequency the pitch engine turns the shift into a ratio around. */
    float getSystemKeyFrequencyForPitch() const;

    //==============================================================================
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }
    TonvekMotionRecEngine& getMotionRec() noexcept { return motionRec; }
    const tonvek::CaptureRing& getCaptureRing() const noexcept { return pitchDetector.getRecent(); }
    BodeFrequencyShifter& getBodeShifter() noexcept { return bodeShifter; }
    PitchHqShifter& getPitchShifter() noexcept { return pitchShifter; }

    bool isPitchEngineActive() const noexcept { return pitchEngineActive.load(); }
    int getModeSwitchState() const noexcept { return modeSwitchState.load(); }
    int getReportedLatency() const noexcept { return reportedLatency.load(); }

    /** The pitch engine's latency in whole milliseconds at the current sample
        rate (what the Pitchshifters mode setting shows). */
    int getPitchModeLatencyMs() const;
    float getBypassMix() const noexcept { return bypassMix.load(); }
    double getCurrentSampleRate() const noexcept { return currentSampleRate.load(); }
    bool isStandalone() const noexcept { return wrapperType == wrapperType_Standalone; }

    tonvek::ProcessorFields fields;

    std::atomic<int> keyChangeCounter { 0 };
    std::atomic<double> displayBpm { 120.0 };
    std::atomic<double> standaloneBpm { 120.0 };

    /** Keeps `standaloneBpm` where it was set: the tempo estimate from the
        input no longer moves it (offline renders at a given tempo). */
    std::atomic<bool> standaloneBpmFixed { false };

    //==============================================================================
    // Key detection (message thread; the worker thread publishes into `detection`)

    /** Starts a detection run of `seconds` (held: analyse at once); false when a
        run is active or the worker is still alive. */
    bool beginKeyDetectSession (double seconds, bool hold);

    /** The end of a press on Detect key: a hold of 0.25 s or more becomes the
        custom length and is analysed at once, a shorter press starts a run of
        the configured length. False when nothing started. */
    bool startKeyDetectFromPress (double heldSeconds);

    /** A press starts a hold: make room for up to 120 s of capture. */
    void prepareCaptureForHold();

    /** A press while the worker listens: stop listening and analyse what was heard. */
    bool requestKeyDetectStop();

    /** Takes a published result: the found pitch class in octave 3 becomes system
        key and target with its cents, the candidates fill the confidence strip and
        the knob is written so that the shift stays at zero. False when nothing was
        pending or nothing was found (then keys and knob stay as they were). The
        caller re-syncs its own view. */
    bool adoptKeyDetectResult();

    /** Analyses the held stretch for the confidence strip during a hold; false when
        a run is analysing or nothing usable was found. */
    bool previewKeyDetectCandidates (double heldSeconds);

    /** Empties the confidence strip data (count 0, selected 0). */
    void clearDetectionCandidates();

    /** The tempo for musical detection lengths: the host's, the estimate (standalone) or 120. */
    double getDetectionTempo() const;

    bool isKeyDetectThreadRunning() const { return keyDetectThread.isThreadRunning(); }

    /** Replaces the clock of detection runs; only while no run is active. */
    void setKeyDetectClock (TonvekKeyDetect::RunClock clock);

    PitchDetector& getPitchDetector() noexcept { return pitchDetector; }

    TonvekKeyDetect::RunState detection;

    /** The detection worker: listens for the run's length, analyses, publishes, ends. */
    class KeyDetectThread : public juce::Thread
    {
    public:
        explicit KeyDetectThread (TonvekAudioProcessor& owner) : juce::Thread ("TonvekKeyDetect"), processor (&owner) {}
        void run() override;

    private:
        TonvekAudioProcessor* processor;
    };

private:
    //==============================================================================
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;

    void processAudioWithSoftBypass (juce::AudioBuffer<float>& buffer, bool bypassed);
    void applyMidiNoteTargets (juce::MidiBuffer& midi);
    void runMotionRecStep (int numSamples);
    void applyMotionRecPlayback (const TonvekMotionRecEngine::BlockOutput& output);
    void renderWithActiveEngine (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);
    void applyEngineFade (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);
    void applySoftBypassBlend (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, bool bypassed);
    void advanceBypassMix (int numSamples, bool bypassed);
    void updateStandaloneBpmFromAutocorrelation (const juce::AudioBuffer<float>& buffer, double sampleRate, int numSamples);
    void resetTempoEstimator() noexcept { tempoEstimator.reset(); }

    int getActiveEngineLatency() const;
    int getRequestedEngineLatency() const;
    void reportActiveEngineLatency();
    void activateRequestedEngineAtOnce();
    void resetActiveEngine();

    void writeShift (float hz);
    void reapplyTarget();
    void stopDetectionWorker();

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;
    BodeFrequencyShifter bodeShifter;
    PitchHqShifter pitchShifter;
    PitchDetector pitchDetector; // owns the capture ring the audio thread fills
    TonvekMotionRecEngine motionRec;
    tonvek::MotionRecTransport motionRecTransport { motionRec };
    tonvek::TempoEstimator tempoEstimator;

    // Engine switch: 0 idle, 1 fading out, 2 fading in
    std::atomic<float> modeFadeGain { 1.0f };
    std::atomic<bool> pitchEngineActive { false };
    std::atomic<int> modeSwitchState { 0 };
    std::atomic<int> reportedLatency { -1 };
    std::atomic<bool> activeEngineResetPending { false };

    // Latency-aligned dry signal for soft bypass
    tonvek::DryDelayPath dryPath;
    std::atomic<float> bypassMix { 0.0f };
    float bypassSmoothing = 0.001f;
    bool enginesIdle = false;      ///< audio thread: the full bypass stopped the engines
    int engineRefillSamples = 0;   ///< audio thread: samples to stay dry after the engines restart

    juce::AudioParameterFloat* freqShiftParam = nullptr;
    juce::AudioProcessorParameter* keyStepUpParam = nullptr;
    juce::AudioProcessorParameter* keyStepDownParam = nullptr;

    std::atomic<int> pendingKeySteps { 0 };
    std::atomic<bool> resettingKeyStepParams { false };

    std::atomic<double> currentSampleRate { 44100.0 };

    // Detection run
    void publishKeyEstimate (const KeyEstimate& estimate);

    std::atomic<double> lastHostBpm { 0.0 };       ///< the play head's tempo in the last block, 0 when none
    std::atomic<bool> detectionCancel { false };   ///< abandons an analysis when the worker must stop
    std::mutex analysisLock;                       ///< one analysis at a time (worker or hold preview)
    TonvekKeyDetect::RunClock detectionClock;
    KeyDetectThread keyDetectThread { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonvekAudioProcessor)
};
