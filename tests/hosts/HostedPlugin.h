#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

enum class PluginKind
{
    vst3,
    lv2
};

std::string toString (PluginKind kind);

/** The built Tonvek bundle of one format, loaded through JUCE's hosting code
    exactly as a host would load it, with the few calls a host makes. */
class HostedPlugin
{
public:
    using Channels = std::vector<std::vector<float>>;

    /** Loads the bundle; null (with the reason in `error`) when it fails. */
    static std::unique_ptr<HostedPlugin> load (PluginKind kind, double sampleRate, int blockSize, juce::String& error);

    ~HostedPlugin();

    juce::AudioPluginInstance& plugin() noexcept { return *instance; }
    const juce::PluginDescription& getDescription() const noexcept { return description; }
    PluginKind getKind() const noexcept { return kind; }

    /** The parameter whose name is `name`, or null. */
    juce::AudioProcessorParameter* parameter (const juce::String& name) const;

    /** releaseResources + prepareToPlay with stereo in and out. */
    void prepare (double sampleRate, int blockSize);
    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }

    /** Runs `input` through processBlock in blocks of `blockSize` (the prepared
        size when -1); `beforeBlock (start, length, midi)` runs before each block. */
    Channels process (const Channels& input, int blockSize = -1,
                      const std::function<void (int, int, juce::MidiBuffer&)>& beforeBlock = {});

    /** The same mono signal on both channels. */
    static Channels stereo (const std::vector<float>& mono) { return { mono, mono }; }

    /** Lets queued messages and the plug-in's asynchronous work run. */
    static void pumpMessages (int milliseconds);

private:
    HostedPlugin() = default;

    PluginKind kind {};
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    double sampleRate = 44100.0;
    int blockSize = 512;
};

/** The `freqShift` range as hosts see it: normalised 0 … 1 over −5000 … 5000 Hz. */
inline float normalisedShift (double hz) { return static_cast<float> ((hz + 5000.0) / 10000.0); }
inline double shiftFromNormalised (float value) { return value * 10000.0 - 5000.0; }

/** Reads and rewrites the plug-in's own state document (the XML in JUCE's
    "VC2!" binary wrapper) where each format's host keeps it: inside the
    VST3 host's "IComponent" chunk, or as the state string property in the
    LV2 host's Turtle. */
namespace HostState
{
std::unique_ptr<juce::XmlElement> readDocument (PluginKind kind, const juce::MemoryBlock& hostState);

/** False when no document was found. */
bool editDocument (PluginKind kind, juce::MemoryBlock& hostState, const std::function<void (juce::XmlElement&)>& edit);

/** The plug-in's own state blob holding only its parameters (the given
    shift, both key steps off), as the plug-in writes them; every
    setting left out keeps its default when loaded. */
juce::MemoryBlock blobWithShift (double shiftHz);
} // namespace HostState
