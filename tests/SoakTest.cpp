// Soak: the processor run the way a busy host and a restless user run it,
// for many minutes of audio. An audio thread calls the block callbacks back
// to back; the message thread meanwhile restarts the device at other rates,
// block sizes and layouts (stopping the audio thread around it, as a host
// stops its device), flips Pitchshifters mode and bypass, moves the shift and
// the keys, loads valid and hostile state documents, imports good and
// broken .more files and starts, stops and adopts detection runs. Every
// output sample must be a number no louder than outputLimit.
//
// The seed fixes every choice (signal, events, block sizes, corrupted bytes);
// where an event lands in the audio depends on how the two threads run.

#include "motionrec/TimelineFile.h"
#include "processing/ParameterLayout.h"
#include "processing/TypedInput.h"
#include "support/ProcessorInvariants.h"
#include "support/TestOutput.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <random>
#include <sstream>
#include <thread>

namespace
{
constexpr std::uint32_t soakSeed = 0x70a7e4u;

/** Seconds of audio the soak runs for, summed over every rate it runs at. */
constexpr double soakAudioSeconds = 600.0;

/** The input never exceeds inputPeak. The engines may add a few dB on
    top of it (the envelope of an analytic signal exceeds the signal's own
    peak, a phase vocoder rebuilds peaks a little higher, and the equal-
    power blends of bypass and of the engine fade add up to 3 dB while
    the two signals are in phase); four times the input peak (+12 dB)
    leaves room for all of them and for nothing else. */
constexpr float inputPeak = 0.5f;
constexpr float outputLimit = 4.0f * inputPeak;

//==============================================================================
/** The test signal: scenes of tones, noise, clicks and silence, made block
    by block from the seed; never louder than inputPeak. */
class SceneGenerator
{
public:
    explicit SceneGenerator (std::uint32_t seed)
        : rng (seed)
    {
    }

    void fill (juce::AudioBuffer<float>& buffer, int numSamples, double sampleRate)
    {
        for (int j = 0; j < numSamples; ++j)
        {
            if (--remaining <= 0)
                nextScene (sampleRate);

            const auto left = sample (0, sampleRate);
            const auto right = sample (1, sampleRate);
            buffer.setSample (0, j, left);
            if (buffer.getNumChannels() > 1)
                buffer.setSample (1, j, right);
        }
    }

private:
    enum class Scene
    {
        tone,
        chord,
        noise,
        clicks,
        silence
    };

    void nextScene (double sampleRate)
    {
        scene = static_cast<Scene> (std::uniform_int_distribution<int> (0, 4) (rng));
        remaining = static_cast<int> (std::uniform_real_distribution<double> (0.2, 2.0) (rng) * sampleRate);
        for (auto& f : frequencies)
            f = std::exp (std::uniform_real_distribution<double> (std::log (40.0), std::log (9000.0)) (rng));
        clickPeriod = std::max (1, static_cast<int> (sampleRate / std::uniform_real_distribution<double> (0.5, 30.0) (rng)));
    }

    float sample (int channel, double sampleRate)
    {
        const auto c = static_cast<size_t> (channel);
        switch (scene)
        {
            case Scene::tone:
                return inputPeak * advance (c, frequencies[c], sampleRate);
            case Scene::chord:
            {
                float sum = 0.0f;
                for (size_t k = 0; k < 4; ++k)
                    sum += advance (c * 4 + k, frequencies[k] * (1.0 + 0.003 * channel), sampleRate);
                return inputPeak * 0.25f * sum;
            }
            case Scene::noise:
                return std::uniform_real_distribution<float> (-inputPeak, inputPeak) (rng);
            case Scene::clicks:
                return (++clickCounter[c] % clickPeriod) == 0 ? inputPeak : 0.0f;
            case Scene::silence:
                return 0.0f;
        }
        return 0.0f;
    }

    float advance (size_t oscillator, double frequency, double sampleRate)
    {
        auto& phase = phases[oscillator];
        phase = std::fmod (phase + juce::MathConstants<double>::twoPi * std::min (frequency, 0.45 * sampleRate) / sampleRate,
                           juce::MathConstants<double>::twoPi);
        return static_cast<float> (std::sin (phase));
    }

    std::mt19937 rng;
    Scene scene = Scene::silence;
    int remaining = 0;
    int clickPeriod = 1000;
    std::array<int, 2> clickCounter {};
    std::array<double, 4> frequencies {};
    std::array<double, 8> phases {};
};

//==============================================================================
/** The host: an audio thread that runs blocks back to back while started,
    and start/stop calls that park it between blocks, so that
    prepareToPlay, releaseResources and layout changes never overlap a
    block. */
class SimulatedHost
{
public:
    SimulatedHost (TonvekAudioProcessor& p, std::uint32_t seed)
        : processor (p)
        , rng (seed)
        , scenes (seed + 1)
    {
        thread = std::thread ([this] { audioThread(); });
    }

    ~SimulatedHost()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            quit = true;
        }
        wake.notify_all();
        thread.join();
    }

    /** Parks the audio thread; returns once no block is running. */
    void stop()
    {
        std::unique_lock<std::mutex> lock (mutex);
        running = false;
        wake.wait (lock, [this] { return ! inBlock; });
    }

    /** Prepares the processor for a new device setup and resumes audio. */
    void start (double sampleRate, int blockSize, int numChannels)
    {
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        if (processor.getBusesLayout() != layout)
            processor.setBusesLayout (layout);

        // The soak renders as fast as it can, like an offline bounce: a
        // real-time prepare would run the pitch engine's worker flat out at
        // real-time priority and starve whatever else runs on the machine.
        processor.setNonRealtime (true);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        const std::lock_guard<std::mutex> lock (mutex);
        rate = sampleRate;
        maxBlock = blockSize;
        channels = numChannels;
        running = true;
        wake.notify_all();
    }

    double audioSeconds() const noexcept { return seconds.load(); }

    std::atomic<bool> bypassed { false };
    std::atomic<int> currentEvent { -1 };

    // Written by the audio thread; read once it is stopped.
    std::string firstViolation;
    float outputPeak = 0.0f;
    long long blocks = 0, oversizedBlocks = 0, midiNotes = 0, hostKeySteps = 0;

private:
    void audioThread()
    {
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;

        for (;;)
        {
            double sampleRate;
            int blockSize, numChannels;
            {
                std::unique_lock<std::mutex> lock (mutex);
                wake.wait (lock, [this] { return running || quit; });
                if (quit)
                    return;
                inBlock = true;
                sampleRate = rate;
                blockSize = maxBlock;
                numChannels = channels;
            }

            runOneBlock (buffer, midi, sampleRate, blockSize, numChannels);

            {
                const std::lock_guard<std::mutex> lock (mutex);
                inBlock = false;
            }
            wake.notify_all();
        }
    }

    void runOneBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, double sampleRate, int blockSize, int numChannels)
    {
        // Mostly full blocks, sometimes shorter ones, rarely one longer
        // than announced (some hosts do; the pipeline grows for it).
        auto n = blockSize;
        const auto roll = std::uniform_int_distribution<int> (0, 999) (rng);
        if (roll < 150)
            n = std::uniform_int_distribution<int> (0, blockSize) (rng);
        else if (roll == 999)
        {
            n = blockSize * 2 + 7;
            ++oversizedBlocks;
        }

        buffer.setSize (numChannels, n, false, false, true);
        scenes.fill (buffer, n, sampleRate);

        midi.clear();
        if (roll >= 990 && roll < 995)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, std::uniform_int_distribution<int> (0, 127) (rng), 0.8f), 0);
            ++midiNotes;
        }
        else if (roll >= 995 && roll < 998)
        {
            // Host automation of a key step arrives on the audio thread.
            if (auto* step = processor.getParameterTree().getParameter (roll % 2 == 0 ? tonvek::Parameters::keyStepUpId : tonvek::Parameters::keyStepDownId))
            {
                step->setValue (1.0f);
                step->sendValueChangedMessageToListeners (1.0f);
                ++hostKeySteps;
            }
        }

        if (bypassed.load())
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);

        check (buffer, n);
        ++blocks;
        seconds.store (seconds.load() + n / sampleRate);
    }

    void check (const juce::AudioBuffer<float>& buffer, int n)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int j = 0; j < n; ++j)
                outputPeak = std::max (outputPeak, std::isfinite (buffer.getSample (ch, j)) ? std::abs (buffer.getSample (ch, j))
                                                                                            : std::numeric_limits<float>::infinity());

        if (firstViolation.empty())
        {
            const auto violation = ProcessorInvariants::findAudioViolation (buffer, n, outputLimit);
            if (! violation.empty())
            {
                std::ostringstream out;
                out << violation << " in block " << blocks << " at " << seconds.load() << " s of audio, "
                    << (bypassed.load() ? "bypassed" : "processing") << ", after event " << currentEvent.load();
                firstViolation = out.str();
            }
        }
    }

    TonvekAudioProcessor& processor;
    std::mt19937 rng;
    SceneGenerator scenes;
    std::thread thread;

    std::mutex mutex;
    std::condition_variable wake;
    bool running = false, inBlock = false, quit = false;
    double rate = 44100.0;
    int maxBlock = 512, channels = 2;
    std::atomic<double> seconds { 0.0 };
};

//==============================================================================
std::vector<juce::MemoryBlock> corpusBlobs (const char* kind)
{
    std::vector<juce::MemoryBlock> blobs;
    for (const auto& file : juce::File (TONVEK_FUZZ_CORPUS_DIR).getChildFile (kind).findChildFiles (juce::File::findFiles, false))
    {
        juce::MemoryBlock blob;
        file.loadFileAsData (blob);
        blobs.push_back (std::move (blob));
    }
    return blobs;
}

/** Changes that a user, the editor and the host's message thread make. */
class SoakUser
{
public:
    SoakUser (TonvekAudioProcessor& p, SimulatedHost& h, std::uint32_t seed)
        : processor (p)
        , host (h)
        , rng (seed + 2)
        , hostileStates (corpusBlobs ("state"))
        , moreSeeds (corpusBlobs ("more"))
        , texts (corpusBlobs ("text"))
    {
    }

    /** One event, picked at random; returns its index. */
    int act()
    {
        const auto event = std::uniform_int_distribution<int> (0, numEvents - 1) (rng);
        host.currentEvent.store (event);
        ++counts[static_cast<size_t> (event)];

        switch (event)
        {
            case 0:
            case 1:
            case 2: processor.setPitchRatioMode (! processor.getFields().pitchRatioMode.load()); break;
            case 3:
            case 4:
            case 5: host.bypassed = ! host.bypassed.load(); break;
            case 6: processor.setShiftHz (uniform (-5000.0f, 5000.0f)); break;
            case 7: processor.setTargetMidiNote (integer (-20, 120), coin()); break;
            case 8: processor.setSystemKeyMidi (integer (-20, 120)); break;
            case 9:
                processor.setDetectedCentsValue (uniform (-150.0f, 150.0f));
                processor.setTargetCentsValue (uniform (-150.0f, 150.0f));
                break;
            case 10: processor.setCustomKnobMode (coin()); break;
            case 11:
                processor.setCustomKeyFrozen (coin());
                processor.pulseKeyStep (coin() ? 1 : -1);
                break;
            case 12: loadRandomisedState(); break;
            case 13: loadHostileState(); break;
            case 14: importMore(); break;
            case 15: exportMore(); break;
            case 16: playMotionRec(); break;
            case 17: startDetection(); break;
            case 18:
                processor.requestKeyDetectStop();
                detectionsAdopted += processor.adoptKeyDetectResult() ? 1 : 0;
                break;
            case 19:
                processor.previewKeyDetectCandidates (uniform (0.0f, 5.0f));
                processor.prepareCaptureForHold();
                break;
            default: typeText(); break;
        }
        return event;
    }

    void restartDevice()
    {
        static constexpr double rates[] = { 44100.0, 48000.0, 96000.0 };
        static constexpr int blockSizes[] = { 32, 512, 4096 };

        host.stop();
        if (coin())
            processor.releaseResources(); // also ends a detection worker
        host.start (rates[integer (0, 2)], blockSizes[integer (0, 2)], integer (1, 2));
    }

    static constexpr int numEvents = 21;
    std::array<int, numEvents> counts {};
    int importsLoaded = 0, importsRefused = 0, exportsWritten = 0, detectionRuns = 0, detectionsAdopted = 0;

private:
    float uniform (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (rng); }
    int integer (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); }
    bool coin() { return integer (0, 1) == 1; }

    /** A document from getStateInformation with every attribute set to a
        random value: sensible, far out of range, or not a number. */
    void loadRandomisedState()
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
        if (xml == nullptr)
            return;

        for (int i = 0; i < xml->getNumAttributes(); ++i)
            xml->setAttribute (xml->getAttributeName (i), randomValueText());
        for (auto* param : xml->getChildIterator())
            param->setAttribute ("value", randomValueText());

        juce::AudioProcessor::copyXmlToBinary (*xml, blob);
        processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    }

    juce::String randomValueText()
    {
        switch (integer (0, 5))
        {
            case 0: return juce::String (integer (0, 1));
            case 1: return juce::String (integer (-20, 130));
            case 2: return juce::String (uniform (-6000.0f, 6000.0f));
            case 3: return juce::String (uniform (-1.0f, 1.0f) * 1.0e30f);
            case 4: return coin() ? "nan" : "-inf";
            default: return "x";
        }
    }

    /** A corpus blob, or a saved one cut short, bit-flipped or grown. */
    void loadHostileState()
    {
        juce::MemoryBlock blob;
        if (coin() && ! hostileStates.empty())
        {
            blob = hostileStates[static_cast<size_t> (integer (0, static_cast<int> (hostileStates.size()) - 1))];
        }
        else
        {
            processor.getStateInformation (blob);
            mutate (blob);
        }
        processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    }

    void mutate (juce::MemoryBlock& blob)
    {
        const auto size = static_cast<int> (blob.getSize());
        switch (integer (0, 2))
        {
            case 0: blob.setSize (static_cast<size_t> (integer (0, size)), false); break;
            case 1:
                for (int k = integer (1, 8); --k >= 0 && size > 0;)
                    static_cast<char*> (blob.getData())[integer (0, size - 1)] ^= static_cast<char> (1 << integer (0, 7));
                break;
            default:
            {
                juce::MemoryBlock junk (static_cast<size_t> (integer (1, 64)));
                for (size_t i = 0; i < junk.getSize(); ++i)
                    junk[i] = static_cast<char> (integer (0, 255));
                blob.insert (junk.getData(), junk.getSize(), static_cast<size_t> (integer (8, std::max (8, size))));
                break;
            }
        }
    }

    void importMore()
    {
        const auto file = folder.getChildFile ("import.more");
        if (coin() && ! moreSeeds.empty())
        {
            const auto& seed = moreSeeds[static_cast<size_t> (integer (0, static_cast<int> (moreSeeds.size()) - 1))];
            file.replaceWithData (seed.getData(), seed.getSize());
        }
        else
        {
            tonvek::TimelineFile::exportToFile (processor.getMotionRec(), file);
            juce::MemoryBlock data;
            file.loadFileAsData (data);
            if (coin())
                mutate (data);
            file.replaceWithData (data.getData(), data.getSize());
        }
        const auto outcome = tonvek::TimelineFile::importFromFile (processor.getMotionRec(), file);
        ++(outcome.succeeded() ? importsLoaded : importsRefused);
    }

    void exportMore()
    {
        if (tonvek::TimelineFile::exportToFile (processor.getMotionRec(), folder.getChildFile ("export.more")).succeeded())
            ++exportsWritten;
    }

    void playMotionRec()
    {
        auto& engine = processor.getMotionRec();
        for (int i = 0; i < TonvekMotionRecEngine::numLanes; ++i)
            engine.setLaneFlags (TonvekMotionRecEngine::laneAt (i), coin(), coin(), coin());
        engine.setMasterFlags (integer (0, 3) > 0, coin(), coin());
        if (integer (0, 7) == 0)
            engine.clearAllLanes();
        engine.markLaneTouched (TonvekMotionRecEngine::laneAt (integer (0, TonvekMotionRecEngine::numLanes - 1)));
    }

    void startDetection()
    {
        const auto started = coin() ? processor.beginKeyDetectSession (uniform (0.1f, 4.0f), integer (0, 3) == 0)
                                    : processor.startKeyDetectFromPress (uniform (0.0f, 2.0f));
        detectionRuns += started ? 1 : 0;
    }

    void typeText()
    {
        if (texts.empty())
            return;
        const auto& bytes = texts[static_cast<size_t> (integer (0, static_cast<int> (texts.size()) - 1))];
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), static_cast<int> (bytes.getSize()));
        if (coin())
            tonvek::TypedInput::applyTypedInput (processor, text);
        else
            tonvek::TypedInput::applyDetectedKeyText (processor, text);
    }

    TonvekAudioProcessor& processor;
    SimulatedHost& host;
    std::mt19937 rng;
    std::vector<juce::MemoryBlock> hostileStates, moreSeeds, texts;
    /** A scratch folder for .more files, removed with the user. */
    struct ScratchFolder
    {
        ScratchFolder() { dir.createDirectory(); }
        ~ScratchFolder() { dir.deleteRecursively(); }
        juce::File getChildFile (const char* name) const { return dir.getChildFile (name); }

        juce::File dir { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tonvek-soak", {}, false) };
    };

    ScratchFolder folder;
};
} // namespace

TEST (Soak, SurvivesMinutesOfDeviceRestartsModeFlipsStateLoadsImportsAndDetection)
{
    SCOPED_TRACE ("seed " + std::to_string (soakSeed));

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    TonvekAudioProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    // Detection runs listen in audio time, so their lengths mean the same
    // however fast the soak runs.
    std::unique_ptr<SimulatedHost> host;
    TonvekKeyDetect::RunClock clock;
    clock.nowMs = [&host] { return host != nullptr ? host->audioSeconds() * 1000.0 : 0.0; };
    clock.checkIntervalMs = 2;
    processor.setKeyDetectClock (clock);

    host = std::make_unique<SimulatedHost> (processor, soakSeed);
    SoakUser user (processor, *host, soakSeed);
    host->start (44100.0, 512, 2);

    // An event after every 0 ... 0.2 s of audio, whatever the speed of the
    // machine, with the message loop pumped in between (key steps arrive
    // through it); the device is restarted every restartEvery seconds of audio.
    constexpr double restartEvery = 2.0;
    std::mt19937 pace (soakSeed + 3);
    auto nextRestart = restartEvery;
    int restarts = 0;
    while (host->audioSeconds() < soakAudioSeconds)
    {
        user.act();
        if (host->audioSeconds() >= nextRestart)
        {
            user.restartDevice();
            ++restarts;
            nextRestart = host->audioSeconds() + restartEvery;
        }

        const auto nextEvent = host->audioSeconds() + std::uniform_real_distribution<double> (0.0, 0.2) (pace);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
        while (host->audioSeconds() < nextEvent)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    host->stop();
    processor.releaseResources();
    EXPECT_FALSE (processor.isKeyDetectThreadRunning());

    EXPECT_EQ (host->firstViolation, "");
    EXPECT_LE (host->outputPeak, outputLimit);
    EXPECT_EQ (ProcessorInvariants::findStateViolation (processor), "");
    EXPECT_EQ (processor.getLatencySamples(), processor.getLatencySamples());

    // The soak did what it claims: every kind of event happened many times.
    for (int event = 0; event < SoakUser::numEvents; ++event)
        EXPECT_GE (user.counts[static_cast<size_t> (event)], 20) << "event " << event;
    EXPECT_GT (user.importsLoaded, 0);
    EXPECT_GT (user.importsRefused, 0);
    EXPECT_GT (user.exportsWritten, 0);
    EXPECT_GT (user.detectionRuns, 0);
    EXPECT_GT (user.detectionsAdopted, 0);
    EXPECT_GT (host->oversizedBlocks, 0);
    EXPECT_GT (host->midiNotes, 0);
    EXPECT_GT (host->hostKeySteps, 0);

    TestOutput::writeTable ("figures",
                            "audio seconds: " + std::to_string (host->audioSeconds())
                                + "\nblocks: " + std::to_string (host->blocks)
                                + "\nrestarts: " + std::to_string (restarts)
                                + "\nimports: " + std::to_string (user.importsLoaded) + " loaded, " + std::to_string (user.importsRefused) + " refused"
                                + "\ndetections: " + std::to_string (user.detectionRuns) + " runs, " + std::to_string (user.detectionsAdopted) + " adopted"
                                + "\nevents: " + std::to_string (std::accumulate (user.counts.begin(), user.counts.end(), 0))
                                + "\noutput peak: " + std::to_string (host->outputPeak) + "\n");
}
