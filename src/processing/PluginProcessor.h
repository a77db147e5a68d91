#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "detection/PitchDetector.h"
#include "motionrec/MotionRecEngine.h"
#include "motionrec/MotionRecTransport.h"
#include "processing/DetectionSession.h"
#include "processing/EngineSwitch.h"
#include "processing/ProcessorFields.h"
#include "processing/ShiftParameter.h"
#include "processing/TempoEstimator.h"
#include "targeting/SetToKey.h"

#include <atomic>

/** The Tonvek audio processor: owns the parameters, both shifting engines
    (behind the engine switch), the detection capture and session, the
    MotionRec engine and the field record.

    Its public surface is the plug-in interface, a read-only view of its
    state for the editor, and named operations. The operations are meant for
    the message thread (they assert it); the audio thread only runs the
    block callbacks. What the audio thread changes on its own - a MIDI note
    target, MotionRec playback - it writes into atomics; a message-thread
    timer of the processor hands those to the host a few milliseconds later,
    so the audio thread never takes JUCE's parameter lock or posts a message.
*/
class TonvekAudioProcessor : public juce::AudioProcessor,
                             public juce::AudioProcessorValueTreeState::Listener,
                             public juce::AsyncUpdater,
                             private juce::Timer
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
    // Read-only view for the editor

    const tonvek::ProcessorFields& getFields() const noexcept { return fields; }
    const TonvekKeyDetect::RunState& getDetectionState() const noexcept { return detection.getState(); }

    /** Counts changes of system key, target, cents, freeze or knob mode made
        outside the editor's own handlers (MIDI, host key steps, playback). */
    int getKeyChangeCounter() const noexcept { return keyChangeCounter.load(); }

    /** Counts the states loaded (presets, sessions): everything the editor
        shows may have changed at once. */
    int getStateLoadCounter() const noexcept { return stateLoadCounter.load(); }

    /** The tempo the editor shows; standalone, the estimate from the input. */
    double getDisplayBpm() const noexcept { return displayBpm.load(); }
    double getStandaloneBpm() const noexcept { return standaloneBpm.load(); }

    /** The `freqShift` value (the knob), including a value the audio thread
        wrote that the host has not heard of yet; 0 without the parameter. */
    float getFreqShiftValue() const noexcept { return shift.get(); }

    /** The shift the engines render: the knob, plus the Custom base in Custom mode. */
    float getEffectiveShiftHz() const noexcept;

    /** The Set to Key shift S(note) against the current system key and cents. */
    float getSetToKeyShiftHz (int note) const noexcept;

    /** The system-key frequency the pitch engine turns the shift into a ratio around. */
    float getSystemKeyFrequencyForPitch() const noexcept;

    /** The tempo for musical detection lengths: the host's, the estimate (standalone) or 120. */
    double getDetectionTempo() const noexcept;

    bool isPitchEngineActive() const noexcept { return engines.isPitchEngineActive(); }
    tonvek::EngineSwitch::State getEngineSwitchState() const noexcept { return engines.getState(); }
    float getBypassMix() const noexcept { return engines.getBypassMix(); }
    int getDryLineLength() const noexcept { return engines.getDryLineLength(); }

    /** The pitch engine's latency in whole milliseconds at the current sample
        rate (what the Pitchshifters mode setting shows). */
    int getPitchModeLatencyMs() const noexcept;

    double getCurrentSampleRate() const noexcept { return currentSampleRate.load(); }
    bool isStandalone() const noexcept { return wrapperType == wrapperType_Standalone; }
    bool isKeyDetectThreadRunning() const { return detection.isWorkerRunning(); }

    const tonvek::EngineSwitch& getEngines() const noexcept { return engines; }
    const tonvek::CaptureRing& getCaptureRing() const noexcept { return pitchDetector.getRecent(); }

    /** The detector and its capture ring, for tools and tests that drive the
        analysis directly. */
    PitchDetector& getPitchDetector() noexcept { return pitchDetector; }
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }

    /** The MotionRec engine: the editor arms, clears and reads its lanes and
        exports and imports its timelines. */
    TonvekMotionRecEngine& getMotionRec() noexcept { return motionRec; }
    const TonvekMotionRecEngine& getMotionRec() const noexcept { return motionRec; }

    //==============================================================================
    // Set to Key, the system key and the knob (message thread)

    void setTargetMidiNote (int note, bool recentre);

    /** Custom mode only: moves knob and base for `note` without storing it as the target. */
    void applyCustomTargetShift (int note, bool recentre);

    void setShiftHz (float hz);
    void setSystemKeyMidi (int note);
    void pulseKeyStep (int direction);
    void setCustomKnobMode (bool on);
    void setCustomKeyFrozen (bool on);
    void setTargetCentsValue (float cents);
    void setDetectedCentsValue (float cents);
    void setSetToKeyCentsEnabled (bool on);

    /** Puts back a knob value and Custom base saved before other operations,
        for tools that change the key without changing the sound. */
    void restoreShift (float knobHz, float customBaseHz);

    /** "Set Key" (the knob's double-click): the system key becomes the
        target with its cents, and the shift goes to 0 (into the Custom range). */
    void setTargetToSystemKey();

    /** Key - / Key + from the editor: holds the target lane against playback, then steps. */
    void stepTargetFromEditor (int direction);

    /** A knob move or an Hz glass edit: holds its lane against playback,
        keeps Custom mode inside its range, then writes the shift. */
    void setShiftFromKnob (float hz);
    void setShiftFromHzGlass (float hz);

    /** Custom mode: pulls a shift that lies outside the Custom range inside it. */
    void clampShiftToCustomRange();

    // The knob's range controls; each holds its lane against playback and clamps.
    void setCustomMinHz (float hz);              ///< -5000 ... -1
    void setCustomMaxHz (float hz);              ///< 1 ... 5000
    void setOriginalFineNegHz (float hz);        ///< |hz| up to 5000
    void setOriginalFinePosHz (float hz);        ///< |hz| up to 5000
    void setCustomNegCurveAmount (float amount); ///< -1 ... 1
    void setCustomPosCurveAmount (float amount); ///< -1 ... 1

    //==============================================================================
    // Key detection (message thread)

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
        key and target with its cents, the candidates fill the confidence list and
        the knob is written so that the shift stays at zero. False when nothing was
        pending or nothing was found (then keys and knob stay as they were). */
    bool adoptKeyDetectResult();

    /** During a hold: asks for an analysis of the held stretch for the
        confidence list, which changes when it is done (never on this thread).
        False while a run is active. */
    bool previewKeyDetectCandidates (double heldSeconds);

    /** A click on a candidate: it becomes the system key and the target. */
    bool chooseDetectionCandidate (int index);

    /** The accept button: the candidates are done with. */
    void acceptDetectionCandidates();

    /** Empties the confidence list (count 0, selected 0). */
    void clearDetectionCandidates();

    /** Replaces the clock of detection runs; only while no run is active. */
    void setKeyDetectClock (TonvekKeyDetect::RunClock clock);

    //==============================================================================
    // MotionRec (message thread)

    /** The master strip: power, read and write for every lane. Switching
        Power off leaves every played control at its last played value. */
    void setMasterAutomation (bool power, bool read, bool write);

    //==============================================================================
    // Settings (message thread); each clamps as the state document does

    void setPitchRatioMode (bool on);
    void setDetectMaterial (TonvekKeyDetect::MaterialMode material);
    void setDetectBand (TonvekKeyDetect::DetectBand band);
    void setKeyFromBass (bool on);
    void setMidiNoteRange (tonvek::MidiNoteRange range);
    void setDetectLengthBars (int bars);   ///< 1, 2, 4, 8 or 16, else 2
    void setDetectLengthBeats (int beats); ///< 1 ... 4
    void setDetectCustomTime (int hours, int minutes, int seconds);
    void setDetectLengthAuto();

    void setTooltipsEnabled (bool on);
    void setShowDetectCents (bool on);
    void setShowConfidenceKeys (bool on); ///< off also empties the confidence list
    void setShowMainFreqSplitter (bool on);
    void setShowCustomCurveWindows (bool on);
    void setLastSettingsOpenSize (int width, int height);
    void setLastSettingsCardHeight (int height);
    void setLastSettingsFontScaleX1000 (int scale);

    /** Standalone tempo; `fixed` stops the estimate from moving it (offline
        renders at a given tempo). */
    void setStandaloneTempo (double bpm, bool fixed);

    //==============================================================================
    /** Message thread: hands what the audio thread changed to the host (the
        shift it wrote, host key steps, the latency). The processor's timer
        calls it; tests without a message loop may call it directly. */
    void dispatchAudioThreadChanges();

private:
    /** Tests set up arbitrary field states through it. */
    friend struct ProcessorTestAccess;

    //==============================================================================
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    enum class Writer
    {
        messageThread,
        audioThread
    };

    tonvek::SetToKey::Tuning tuning() const noexcept;
    tonvek::SetToKey::KnobState knobState() const noexcept;
    void writeKnob (float hz, Writer writer);
    void applyTarget (int note, bool recentre, Writer writer);
    void moveKnobToTarget (int note, bool recentre, Writer writer);
    void reapplyTarget();
    void runHostKeySteps();
    void publishLatency();
    void commitLastPlayback();
    bool writeHeldField (TonvekAutomationLane lane, std::atomic<float>& field, float value);

    // The block pipeline (audio thread)
    void processAudio (juce::AudioBuffer<float>& buffer, bool bypassed);
    void applyMidiNoteTargets (juce::MidiBuffer& midi);
    void runMotionRecStep (int numSamples);
    void applyMotionRecPlayback (const TonvekMotionRecEngine::BlockOutput& output);
    void updateStandaloneTempo (const juce::AudioBuffer<float>& buffer);

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;
    tonvek::EngineSwitch engines;
    PitchDetector pitchDetector; // owns the capture ring the audio thread fills
    TonvekMotionRecEngine motionRec;
    tonvek::MotionRecTransport motionRecTransport { motionRec };
    tonvek::TempoEstimator tempoEstimator;
    tonvek::ProcessorFields fields;
    tonvek::DetectionSession detection { pitchDetector };

    tonvek::ShiftParameter shift;
    juce::AudioProcessorParameter* keyStepUpParam = nullptr;
    juce::AudioProcessorParameter* keyStepDownParam = nullptr;

    std::atomic<int> pendingKeySteps { 0 };
    std::atomic<int> keyChangeCounter { 0 };
    std::atomic<int> stateLoadCounter { 0 };
    std::atomic<bool> resettingKeyStepParams { false };

    std::atomic<double> currentSampleRate { 44100.0 };
    std::atomic<double> displayBpm { 120.0 };
    std::atomic<double> standaloneBpm { 120.0 };
    std::atomic<bool> standaloneBpmFixed { false };
    std::atomic<double> lastHostBpm { 0.0 }; ///< the play head's tempo in the last block, 0 when none

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonvekAudioProcessor)
};
