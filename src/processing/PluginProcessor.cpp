#include "processing/PluginProcessor.h"

#include "processing/ParameterLayout.h"
#include "core/ShiftMath.h"

TonvekAudioProcessor::TonvekAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, tonvek::Parameters::stateType, tonvek::Parameters::createLayout())
{
    freqShiftParam = dynamic_cast<juce::AudioParameterFloat*> (parameters.getParameter (tonvek::Parameters::freqShiftId));
    keyStepUpParam = parameters.getParameter (tonvek::Parameters::keyStepUpId);
    keyStepDownParam = parameters.getParameter (tonvek::Parameters::keyStepDownId);
    pitchDetector.setCancelFlag (&detectionCancel);

    parameters.addParameterListener (tonvek::Parameters::keyStepUpId, this);
    parameters.addParameterListener (tonvek::Parameters::keyStepDownId, this);
}

TonvekAudioProcessor::~TonvekAudioProcessor()
{
    parameters.removeParameterListener (tonvek::Parameters::keyStepUpId, this);
    parameters.removeParameterListener (tonvek::Parameters::keyStepDownId, this);
    cancelPendingUpdate();
    stopDetectionWorker();
}

juce::AudioProcessorEditor* TonvekAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool TonvekAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

void TonvekAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    currentSampleRate.store (sampleRate);
    const auto sr = std::max (sampleRate, 1.0);
    const auto channels = std::max (getTotalNumOutputChannels(), 1);

    bodeShifter.setTargetShift (getEffectiveShiftHz());
    bodeShifter.prepare (sr, channels);

    pitchShifter.prepare (sampleRate, std::max (samplesPerBlock, 64), channels);
    pitchShifter.reset();

    pitchDetector.getRecent().prepare (sampleRate, std::max (juce::roundToInt (3.0 * sampleRate), 16384));

    dryPath.prepare (channels, juce::roundToInt (0.35 * sampleRate) + 4096, samplesPerBlock);
    bypassSmoothing = static_cast<float> (tonvek::ShiftMath::onePoleCoefficient (0.045, sr));
    bypassMix.store (0.0f);
    enginesIdle = false;
    engineRefillSamples = 0;

    activateRequestedEngineAtOnce();

    if (isStandalone())
        resetTempoEstimator();
}

void TonvekAudioProcessor::releaseResources()
{
    stopDetectionWorker();
}

void TonvekAudioProcessor::stopDetectionWorker()
{
    if (! keyDetectThread.isThreadRunning())
        return;

    // The cancel flag cuts a long analysis short, so the worker ends well
    // within the timeout instead of being killed in the middle of it.
    keyDetectThread.signalThreadShouldExit();
    detectionCancel.store (true);
    keyDetectThread.stopThread (1000);
    detectionCancel.store (false);
}

//==============================================================================
int TonvekAudioProcessor::getActiveEngineLatency() const
{
    return pitchEngineActive.load() ? pitchShifter.getLatency() : bodeShifter.getLatency();
}

int TonvekAudioProcessor::getRequestedEngineLatency() const
{
    return fields.pitchRatioMode.load() ? pitchShifter.getLatency() : bodeShifter.getLatency();
}

int TonvekAudioProcessor::getPitchModeLatencyMs() const
{
    const auto sampleRate = currentSampleRate.load();
    if (sampleRate <= 0.0)
        return 0;

    return juce::roundToInt (1000.0 * pitchShifter.getLatency() / sampleRate);
}

void TonvekAudioProcessor::reportActiveEngineLatency()
{
    const auto latency = getActiveEngineLatency();
    if (latency != reportedLatency.load (std::memory_order_acquire))
    {
        reportedLatency.store (latency, std::memory_order_release);
        setLatencySamples (latency);
    }
}

void TonvekAudioProcessor::activateRequestedEngineAtOnce()
{
    pitchEngineActive.store (fields.pitchRatioMode.load());
    modeFadeGain.store (1.0f);
    modeSwitchState.store (0, std::memory_order_release);
    reportedLatency.store (-1, std::memory_order_release);
    reportActiveEngineLatency();

    // The engine that takes over may hold a passage from the last time it
    // ran; it is cleared on the audio thread before its next block, since a
    // state load arrives on the message thread while audio may be running.
    activeEngineResetPending.store (true);
}

void TonvekAudioProcessor::resetActiveEngine()
{
    if (pitchEngineActive.load())
        pitchShifter.reset();
    else
        bodeShifter.reset();
}

//==============================================================================
void TonvekAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // May arrive on any thread, the audio thread included: only atomics here,
    // the steps themselves run on the message thread.
    if (newValue < 0.5f || resettingKeyStepParams.load())
        return;

    if (parameterID == tonvek::Parameters::keyStepUpId)
        pendingKeySteps.fetch_add (1);
    else if (parameterID == tonvek::Parameters::keyStepDownId)
        pendingKeySteps.fetch_sub (1);
    else
        return;

    triggerAsyncUpdate();
}

void TonvekAudioProcessor::handleAsyncUpdate()
{
    const auto steps = pendingKeySteps.exchange (0);

    for (int i = 0; i < steps; ++i)
    {
        setTargetMidiNote (std::min (std::max (fields.targetMidi.load(), -13), 107) + 1, false);
        ++keyChangeCounter;
    }

    for (int i = 0; i < -steps; ++i)
    {
        setTargetMidiNote (std::max (std::min (fields.targetMidi.load(), 109), -11) - 1, false);
        ++keyChangeCounter;
    }

    resettingKeyStepParams.store (true);
    for (auto* param : { keyStepUpParam, keyStepDownParam })
    {
        if (param != nullptr && param->getValue() >= 0.5f)
        {
            param->beginChangeGesture();
            param->setValueNotifyingHost (0.0f);
            param->endChangeGesture();
        }
    }
    resettingKeyStepParams.store (false);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TonvekAudioProcessor();
}
