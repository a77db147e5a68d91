// libFuzzer target: any bytes given to setStateInformation either change
// nothing or load a state whose every value lies within its limits, that
// saves and loads again byte for byte, and that renders finite audio.

#include "FuzzSupport.h"

#include <cstring>

using TonvekFuzz::require;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size > static_cast<size_t> (std::numeric_limits<int>::max()))
        return 0;

    auto& processor = TonvekFuzz::processor();

    juce::MemoryBlock before;
    processor.getStateInformation (before);

    processor.setStateInformation (data, static_cast<int> (size));

    juce::MemoryBlock loaded;
    processor.getStateInformation (loaded);

    // Without the magic of a state blob nothing may change at all.
    if (size < 9 || std::memcmp (data, "VC2!", 4) != 0)
        require (loaded == before);

    TonvekFuzz::requireSaneState (processor);
    require (processor.getLatencySamples() >= 0);
    require (processor.getEngineSwitchState() == tonvek::EngineSwitch::State::idle);

    // What was loaded saves and loads back to the same document.
    processor.setStateInformation (loaded.getData(), static_cast<int> (loaded.getSize()));
    juce::MemoryBlock again;
    processor.getStateInformation (again);
    require (again == loaded);

    TonvekFuzz::requireFiniteAudio (processor);
    return 0;
}
