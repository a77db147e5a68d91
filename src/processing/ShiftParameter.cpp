#include "processing/ShiftParameter.h"

#include "core/ShiftMath.h"
#include "targeting/SetToKey.h"

#include <cmath>
#include <cstring>

namespace tonvek
{
ShiftParameter::~ShiftParameter()
{
    if (param != nullptr)
        param->removeListener (this);
}

void ShiftParameter::attach (juce::AudioParameterFloat* parameter)
{
    if (param != nullptr)
        param->removeListener (this);

    param = parameter;
    if (param != nullptr)
        param->addListener (this);
}

std::uint64_t ShiftParameter::pack (float hz) noexcept
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &hz, sizeof (bits));
    return presentBit | bits;
}

float ShiftParameter::unpack (std::uint64_t word) noexcept
{
    const auto bits = static_cast<std::uint32_t> (word & 0xffffffffu);
    float hz = 0.0f;
    std::memcpy (&hz, &bits, sizeof (hz));
    return hz;
}

float ShiftParameter::limited (float hz, float lo, float hi) const noexcept
{
    // The parameter keeps values on its 0.001 Hz grid; an audio-thread value
    // takes the same grid, so the sound does not move when it is handed on.
    return param->getNormalisableRange().snapToLegalValue (SetToKey::clampToRange (hz, lo, hi));
}

float ShiftParameter::get() const noexcept
{
    if (const auto word = pending.load(); (word & presentBit) != 0)
        return unpack (word);
    return param != nullptr ? param->get() : 0.0f;
}

void ShiftParameter::write (float hz, float lo, float hi)
{
    // A NaN would pass every clamp and reach the engines.
    if (param == nullptr || std::isnan (hz))
        return;

    const auto value = limited (hz, lo, hi);
    const auto superseded = pending.load();

    param->beginChangeGesture();
    if (! ShiftMath::approximatelyEqual (param->get(), value))
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    param->endChangeGesture();

    // This write is newer than the audio thread's unless the audio thread
    // wrote again meanwhile; then its value stays and is handed on later.
    auto expected = superseded;
    if ((expected & presentBit) != 0)
        pending.compare_exchange_strong (expected, 0);
}

void ShiftParameter::writeFromAudioThread (float hz, float lo, float hi) noexcept
{
    if (param == nullptr || std::isnan (hz))
        return;

    const auto value = limited (hz, lo, hi);
    if (ShiftMath::approximatelyEqual (get(), value))
        return;

    pending.store (pack (value));
}

bool ShiftParameter::publishAudioWrite()
{
    const auto word = pending.load();
    if ((word & presentBit) == 0 || param == nullptr)
        return false;

    const auto value = unpack (word);
    param->beginChangeGesture();
    if (! ShiftMath::approximatelyEqual (param->get(), value))
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    param->endChangeGesture();

    auto expected = word;
    pending.compare_exchange_strong (expected, 0);
    return true;
}
} // namespace tonvek
