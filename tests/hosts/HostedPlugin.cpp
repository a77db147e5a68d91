/*
 * Loads the built plug-in bundle through JUCE's VST3 or LV2 hosting code, prepares it and runs
 * audio through it in host-sized blocks, and reads or rewrites the plug-in's own XML state inside
 * each host's saved state. `HostedPlugin::load` builds the format, the description and the
 * instance in that order, and the destructor tears them down in reverse. The `HostState` helpers
 * all rest on `findBlob`, which locates the "VC2!" binary wrapper. For VST3 that wrapper is
 * reached through the Base64 "IComponent" child of the host's outer XML. For LV2 it is reached
 * through a Base64 string literal in the host's Turtle text.
 */
#include "HostedPlugin.h"

#include <algorithm>
#include <cstring>
#include <optional>

std::string toString (PluginKind kind)
{
    return kind == PluginKind::vst3 ? "VST3" : "LV2";
}

std::unique_ptr<HostedPlugin> HostedPlugin::load (PluginKind kind, double sampleRate, int blockSize, juce::String& error)
{
    // The constructor is private, so `new` is used here in place of `make_unique`.
    std::unique_ptr<HostedPlugin> hosted (new HostedPlugin());
    hosted->kind = kind;

    juce::OwnedArray<juce::PluginDescription> types;
    if (kind == PluginKind::vst3)
    {
        hosted->format = std::make_unique<juce::VST3PluginFormat>();
        hosted->format->findAllTypesForFile (types, TONVEK_VST3_BUNDLE);
    }
    else
    {
        // Only the build's own LV2 folder is added to what the host scans.
        hosted->format = std::make_unique<juce::LV2PluginFormat>();
        const auto folder = juce::File (TONVEK_LV2_BUNDLE).getParentDirectory();
        // The search path must be set before `findAllTypesForFile`, which then looks the plug-in
        // up by its URI among the scanned bundles.
        hosted->format->searchPathsForPlugins (juce::FileSearchPath (folder.getFullPathName()), false, false);
        hosted->format->findAllTypesForFile (types, TONVEK_LV2_URI);
    }

    if (types.isEmpty())
    {
        error = "no plug-in found in the " + juce::String (toString (kind)) + " bundle";
        return nullptr;
    }

    // When the bundle declares several types, only the first is hosted.
    hosted->description = *types.getFirst();
    // On failure `createInstanceFromDescription` leaves its reason in `error`, and that reason
    // reaches the caller unchanged.
    hosted->instance = hosted->format->createInstanceFromDescription (hosted->description, sampleRate, blockSize, error);
    if (hosted->instance == nullptr)
        return nullptr;

    // Buses are enabled before `prepare` so that the channel counts `process` later reads from the
    // instance include every bus.
    hosted->instance->enableAllBuses();
    hosted->prepare (sampleRate, blockSize);
    return hosted;
}

HostedPlugin::~HostedPlugin()
{
    // A load that failed part way can leave the instance null, so only a created instance is
    // released.
    if (instance != nullptr)
        instance->releaseResources();
    // The instance goes before the format that made it.
    instance = nullptr;
    // The instance was made by this format object, so it is destroyed first; reversing the two
    // resets could leave it relying on a format that is already gone.
    format = nullptr;
}

juce::AudioProcessorParameter* HostedPlugin::parameter (const juce::String& name) const
{
    // This is a linear search that returns the first parameter whose name, cut to 128 characters,
    // matches; if two parameters share a name, the later one is never found.
    for (auto* p : instance->getParameters())
        if (p->getName (128) == name)
            return p;
    return nullptr;
}

void HostedPlugin::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    // Releasing first lets this also re-prepare an instance that is already running at a new rate
    // or block size.
    instance->releaseResources();
    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
}

HostedPlugin::Channels HostedPlugin::process (const Channels& input, int size,
                                              const std::function<void (int, int, juce::MidiBuffer&)>& beforeBlock)
{
    // A `size` of -1 or 0 falls back to the prepared block size.
    if (size <= 0)
        size = blockSize;

    const auto numInputs = instance->getTotalNumInputChannels();
    const auto numOutputs = instance->getTotalNumOutputChannels();
    // The working buffer holds the larger of the input and output counts, because `processBlock`
    // works in place on one buffer.
    const auto numChannels = std::max (numInputs, numOutputs);
    // The signal length comes from the first input channel alone. With empty input no block runs,
    // and the result is `numOutputs` empty channels.
    const auto numSamples = input.empty() ? 0 : static_cast<int> (input.front().size());

    Channels output (static_cast<size_t> (numOutputs), std::vector<float> (static_cast<size_t> (numSamples)));
    // The storage is allocated once for a full block. Each pass wraps its pointers in a view of
    // `length` samples, so a short final block reuses the same memory.
    juce::AudioBuffer<float> storage (numChannels, size);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += size)
    {
        // For example, 1000 samples with a size of 512 give one block at 0 of 512 samples and one
        // at 512 of 488 samples.
        const auto length = std::min (size, numSamples - start);
        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), numChannels, length);
        // The view is cleared first, so input channels the plug-in has but `input` lacks are fed
        // silence, and no earlier output is left behind.
        block.clear();
        for (int ch = 0; ch < std::min (numInputs, static_cast<int> (input.size())); ++ch)
            block.copyFrom (ch, 0, input[static_cast<size_t> (ch)].data() + start, length);

        // MIDI is cleared before each block, so events the callback adds apply to that block only.
        midi.clear();
        if (beforeBlock)
            beforeBlock (start, length, midi);

        instance->processBlock (block, midi);

        for (int ch = 0; ch < numOutputs; ++ch)
            std::copy_n (block.getReadPointer (ch), length, output[static_cast<size_t> (ch)].begin() + start);
    }
    return output;
}

void HostedPlugin::pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

//==============================================================================
namespace HostState
{
namespace
{
    /** Where a "VC2!" blob sits in a byte block: offset and total size. */
    std::optional<std::pair<size_t, size_t>> findBlob (const juce::MemoryBlock& bytes)
    {
        const auto* data = static_cast<const char*> (bytes.getData());
        const auto size = bytes.getSize();
        // A header needs at least 9 bytes: 4 for the magic text, 4 for the length, and the byte
        // after the text.
        for (size_t offset = 0; offset + 9 <= size; ++offset)
        {
            if (std::memcmp (data + offset, "VC2!", 4) != 0)
                continue;

            // The 4 bytes after the magic hold the XML text's length as a little-endian integer.
            const auto length = static_cast<size_t> (juce::ByteOrder::littleEndianInt (data + offset + 4));
            // A match counts only when the whole blob fits in `bytes`. For example, a length of
            // 100 at offset 10 needs at least 119 bytes and yields the pair (10, 109). A magic
            // whose length runs past the end is skipped, and the scan goes on.
            if (offset + 8 + length + 1 <= size)
                return std::make_pair (offset, 8 + length + 1);
        }
        return std::nullopt;
    }

    std::unique_ptr<juce::XmlElement> readBlob (const juce::MemoryBlock& bytes)
    {
        const auto where = findBlob (bytes);
        if (! where)
            return nullptr;
        return juce::AudioProcessor::getXmlFromBinary (static_cast<const char*> (bytes.getData()) + where->first,
                                                       static_cast<int> (where->second));
    }

    bool editBlob (juce::MemoryBlock& bytes, const std::function<void (juce::XmlElement&)>& edit)
    {
        const auto where = findBlob (bytes);
        // The blob is located twice, once for its position and once inside `readBlob`, and both
        // give the same result on the same bytes.
        auto document = readBlob (bytes);
        if (! where || document == nullptr)
            return false;

        edit (*document);
        juce::MemoryBlock replacement;
        juce::AudioProcessor::copyXmlToBinary (*document, replacement);

        // The bytes before and after the blob are kept as they are. The new blob can differ in
        // size from the old one, so the result is rebuilt rather than overwritten in place.
        juce::MemoryBlock result;
        result.append (bytes.getData(), where->first);
        result.append (replacement.getData(), replacement.getSize());
        result.append (static_cast<const char*> (bytes.getData()) + where->first + where->second,
                       bytes.getSize() - where->first - where->second);
        bytes = std::move (result);
        return true;
    }

    /** The LV2 host's state is Turtle text; the plug-in's state is one
        string literal holding JUCE's Base64 text of the blob. Calls
        `visit (start, end, decoded)` for the literal that holds it. */
    bool findLv2Literal (const juce::String& turtle, const std::function<void (int, int, juce::MemoryBlock&)>& visit)
    {
        // Quotes are paired in order: each literal runs from one quote to the next, and the search
        // resumes after its closing quote. Only the first literal that decodes to bytes holding a
        // blob is visited.
        for (int open = turtle.indexOfChar ('"'); open >= 0;)
        {
            const auto close = turtle.indexOfChar (open + 1, '"');
            if (close < 0)
                return false;

            const auto literal = turtle.substring (open + 1, close);
            juce::MemoryBlock decoded;
            // The character test runs before decoding, so literals such as URIs or plain strings
            // are rejected cheaply and never decoded.
            if (literal.containsOnly ("0123456789.+ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")
                && decoded.fromBase64Encoding (literal) && findBlob (decoded))
            {
                visit (open + 1, close, decoded);
                return true;
            }
            open = turtle.indexOfChar (close + 1, '"');
        }
        return false;
    }
} // namespace

std::unique_ptr<juce::XmlElement> readDocument (PluginKind kind, const juce::MemoryBlock& hostState)
{
    if (kind == PluginKind::vst3)
    {
        const auto outer = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
        const auto* chunk = outer != nullptr ? outer->getChildByName ("IComponent") : nullptr;
        juce::MemoryBlock component;
        // The Base64 text is trimmed because the chunk's text can carry whitespace around it,
        // which would make the decoding fail.
        if (chunk == nullptr || ! component.fromBase64Encoding (chunk->getAllSubText().trim()))
            return nullptr;
        return readBlob (component);
    }

    std::unique_ptr<juce::XmlElement> document;
    // When no literal holds a blob, the callback never runs and the result stays null.
    findLv2Literal (hostState.toString(), [&] (int, int, juce::MemoryBlock& decoded) { document = readBlob (decoded); });
    return document;
}

bool editDocument (PluginKind kind, juce::MemoryBlock& hostState, const std::function<void (juce::XmlElement&)>& edit)
{
    if (kind == PluginKind::vst3)
    {
        auto outer = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
        auto* chunk = outer != nullptr ? outer->getChildByName ("IComponent") : nullptr;
        juce::MemoryBlock component;
        if (chunk == nullptr || ! component.fromBase64Encoding (chunk->getAllSubText().trim()) || ! editBlob (component, edit))
            return false;

        // The chunk's old Base64 text is replaced by the new one, and the outer XML is written
        // back over the whole of `hostState`.
        chunk->deleteAllTextElements();
        chunk->addTextElement (component.toBase64Encoding());
        hostState.reset();
        juce::AudioProcessor::copyXmlToBinary (*outer, hostState);
        return true;
    }

    auto turtle = hostState.toString();
    bool edited = false;
    findLv2Literal (turtle, [&] (int start, int end, juce::MemoryBlock& decoded) {
        if (! editBlob (decoded, edit))
            return;
        // `start` and `end` index into the unchanged text, and they stay valid because this is the
        // only replacement made.
        turtle = turtle.replaceSection (start, end - start, decoded.toBase64Encoding());
        edited = true;
    });

    if (edited)
        hostState.replaceAll (turtle.toRawUTF8(), turtle.getNumBytesAsUTF8());
    return edited;
}
juce::MemoryBlock blobWithShift (double shiftHz)
{
    juce::XmlElement document ("PARAMS");
    // All three parameters are written: the shift takes the given value, and both key steps are
    // set to 0.
    for (const auto& [id, value] : { std::pair<const char*, double> { "freqShift", shiftHz }, { "keyStepUp", 0.0 }, { "keyStepDown", 0.0 } })
    {
        auto* param = document.createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", value);
    }
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (document, blob);
    return blob;
}
} // namespace HostState
