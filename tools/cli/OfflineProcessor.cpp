/*
 * Hosts the processor for an offline render: create builds it with a mono or stereo layout,
 * readStateFile checks a saved state before it is applied, and prepare readies it after every
 * setting.
 */
#include "cli/OfflineProcessor.h"

#include "cli/AudioFiles.h"

#include "processing/ParameterLayout.h"

namespace tonvek::cli
{

namespace OfflineProcessor
{
    namespace
    {
        /** Far above any saved state; guards against reading a whole audio file by mistake. */
        constexpr juce::int64 maxStateFileBytes = 16 * 1024 * 1024;
    } // namespace

    std::unique_ptr<TonvekAudioProcessor> create (int numChannels, bool standalone)
    {
        // The wrapper type is read when the processor is constructed, so it is set just before
        // make_unique and reset at once so that later processors are not affected.
        juce::AudioProcessor::setTypeOfNextNewPlugin (standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                                 : juce::AudioProcessor::wrapperType_Undefined);
        auto processor = std::make_unique<TonvekAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        // Any count other than 1 gets stereo; input and output buses share the same set.
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);

        if (! processor->setBusesLayout (layout))
            return nullptr;

        return processor;
    }

    CliStatus readStateFile (const juce::String& typed, juce::MemoryBlock& blob)
    {
        const auto file = CliPaths::resolve (typed);
        // A size check before reading, only for an existing file; a missing one is left to
        // readWholeFile to report.
        if (file.existsAsFile() && file.getSize() > maxStateFileBytes)
            return CliStatus::ioError ("--state: " + CliOutput::quoted (typed) + " is not a Tonvek state file");

        if (auto status = CliPaths::readWholeFile (typed, blob); status.failed())
            return CliStatus::ioError ("--state: " + status.getMessage());

        // getXmlFromBinary gives null for bytes not in JUCE's binary XML form; the root tag must
        // then be the processor's state type.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
        if (xml == nullptr || ! xml->hasTagName (tonvek::Parameters::stateType))
            return CliStatus::ioError ("--state: " + CliOutput::quoted (typed) + " is not a Tonvek state file");

        return CliStatus::ok();
    }

    void prepare (TonvekAudioProcessor& processor, double sampleRate, int blockSize)
    {
        // Non-realtime and the rate details are set before prepareToPlay, so the processor
        // prepares knowing it renders offline.
        processor.setNonRealtime (true);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }
} // namespace OfflineProcessor
} // namespace tonvek::cli
