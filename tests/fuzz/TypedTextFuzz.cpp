// libFuzzer target: any text typed where a note, a frequency or cents are
// read. Note names either read as no note or as a note in range that prints
// back to itself; hertz text never reads as NaN; the typed-input operations
// keep the processor within its limits; the tool's number options accept
// only finite values inside their range.

#include "FuzzSupport.h"

#include "cli/CliArguments.h"
#include "processing/ParameterLayout.h"
#include "processing/TypedInput.h"
#include "targeting/NoteUtils.h"

#include <cstring>

using TonvekFuzz::require;

namespace
{
void checkNoteName (const juce::String& text)
{
    const auto note = TonvekNoteUtils::nameToMidi (text);
    if (note == TonvekNoteUtils::invalidNote)
        return;

    require (note >= TonvekNoteUtils::lowestNote && note <= TonvekNoteUtils::highestNote);
    require (TonvekNoteUtils::nameToMidi (TonvekNoteUtils::midiToName (note)) == note);
}

void checkHzText (TonvekAudioProcessor& processor, const juce::String& text)
{
    require (! std::isnan (TonvekNoteUtils::parseHzText (text)));

    // The host's text entry for the shift parameter goes through the same reader.
    if (auto* param = processor.getParameterTree().getParameter (tonvek::Parameters::freqShiftId))
    {
        const auto normalised = param->getValueForText (text);
        require (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f);
    }
}

void checkTypedInput (TonvekAudioProcessor& processor, const juce::String& text, bool customMode)
{
    processor.setCustomKnobMode (customMode);

    const auto typed = tonvek::TypedInput::applyTypedInput (processor, text);
    require (typed.setToKeyPickerId == 0 || (typed.setToKeyPickerId >= 1 && typed.setToKeyPickerId <= 121));
    require (std::isfinite (typed.knobHz));
    TonvekFuzz::requireSaneState (processor);

    const auto key = tonvek::TypedInput::applyDetectedKeyText (processor, text);
    require (key.setToKeyPickerId == 0 || (key.setToKeyPickerId >= 1 && key.setToKeyPickerId <= 121));
    require (std::isfinite (key.knobHz));
    TonvekFuzz::requireSaneState (processor);
}

void checkCliNumbers (const juce::String& text)
{
    int cents = 1000;
    if (tonvek::cli::CliValues::parseInteger ("--key-cents", text, -100, 100, cents).isOk())
        require (cents >= -100 && cents <= 100);

    double hz = 1.0e9;
    if (tonvek::cli::CliValues::parseNumber ("--shift", text, -5000.0, 5000.0, hz).isOk())
        require (std::isfinite (hz) && hz >= -5000.0 && hz <= 5000.0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;

    auto& processor = TonvekFuzz::processor();

    // A text field hands over valid UTF-8 up to its end; other bytes are not
    // text anyone can type (JUCE's strings must not be made from them).
    const auto* bytes = reinterpret_cast<const char*> (data);
    const auto length = size > 0 ? static_cast<int> (strnlen (bytes, size)) : 0;
    if (! juce::CharPointer_UTF8::isValidString (bytes, length))
        return 0;

    const auto text = juce::String::fromUTF8 (bytes, length);

    checkNoteName (text);
    checkHzText (processor, text);
    checkTypedInput (processor, text, size % 2 == 1);
    checkCliNumbers (text);
    return 0;
}
