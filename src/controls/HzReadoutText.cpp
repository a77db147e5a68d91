/*
 * Formats the shift into a fixed-capacity character buffer and derives from that text what the
 * readout needs: the hertz value of each digit, the count of integer digits, step snapping, range
 * clamping and a spoken form. Texts compare by content, so the readout can tell whether a value
 * shows differently.
 */
#include "controls/HzReadoutText.h"

#include "core/Ranges.h"

#include <cmath>
#include <cstdio>

namespace tonvek::HzReadoutText
{
namespace
{
    // Below half a thousandth the text would read "+0.000" or "-0.000".
    constexpr double zeroThreshold = 0.0005;

    bool isDigit (char c) noexcept
    {
        return c >= '0' && c <= '9';
    }

    int pointIndex (const ShownText& text) noexcept
    {
        for (int i = 0; i < text.length; ++i)
            if (text.chars[static_cast<size_t> (i)] == '.')
                return i;
        return -1;
    }
} // namespace

bool ShownText::operator== (const ShownText& other) const noexcept
{
    if (length != other.length)
        return false;
    for (int i = 0; i < length; ++i)
        if (chars[static_cast<size_t> (i)] != other.chars[static_cast<size_t> (i)])
            return false;
    return true;
}

juce::String ShownText::toString() const
{
    return juce::String (chars.data(), static_cast<size_t> (length));
}

ShownText formatShift (float hz)
{
    auto value = std::isfinite (hz) ? static_cast<double> (hz) : 0.0;
    if (std::abs (value) < zeroThreshold)
        value = 0.0;

    ShownText text;
    // Only positive values get a '+'; negatives take '-' from the format, and zero has no sign.
    const auto written = std::snprintf (text.chars.data(), text.chars.size(), value > 0.0 ? "+%.3f" : "%.3f", value);
    // snprintf returns the length it wanted, which may exceed the buffer, or a negative error; the
    // clamp keeps length within what was stored.
    text.length = juce::jlimit (0, ShownText::capacity - 1, written);
    return text;
}

double stepOfCharacter (const ShownText& text, int index)
{
    if (index < 0 || index >= text.length || ! isDigit (text.chars[static_cast<size_t> (index)]))
        return 0.0;

    const auto point = pointIndex (text);
    if (point < 0)
        return 0.0;

    // Example: in +12.345 the point is at 3, so '1' is worth 10, '2' is worth 1 and '4' at index 5
    // is worth 10^-2 = 0.01.
    const auto exponent = index < point ? point - 1 - index : point - index;
    return std::pow (10.0, static_cast<double> (exponent));
}

int integerDigitCount (const ShownText& text)
{
    int count = 0;
    for (int i = 0; i < text.length && text.chars[static_cast<size_t> (i)] != '.'; ++i)
        if (isDigit (text.chars[static_cast<size_t> (i)]))
            ++count;
    return count;
}

double snapToStep (double value, double step)
{
    // A zero, negative or NaN step leaves the value as it is.
    if (! (step > 0.0))
        return value;
    if (step >= 1.0)
        return std::round (value / step) * step;

    // Small steps divide by a whole count. Example: step 0.01 gives perUnit = 100, so 1.254
    // becomes round(125.4)/100 = 1.25.
    const auto perUnit = std::round (1.0 / step);
    return std::round (value * perUnit) / perUnit;
}

double clampShift (double hz)
{
    const auto limit = static_cast<double> (maxShiftHz);
    return juce::jlimit (-limit, limit, hz);
}

juce::String spokenShift (float hz)
{
    const auto shown = formatShift (hz);
    auto number = shown.toString();
    const auto sign = number[0];
    if (sign == '+' || sign == '-')
        number = number.substring (1);

    // "234.500" is read as "234.5", "12.000" as "12".
    number = number.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    const auto words = sign == '+' ? juce::String ("plus ") : sign == '-' ? juce::String ("minus ")
                                                                          : juce::String();
    return words + number + " hertz";
}
} // namespace tonvek::HzReadoutText
