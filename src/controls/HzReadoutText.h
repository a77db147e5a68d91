#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** The numbers behind the Hz glass: the text it shows for a shift, what one
    unit of each digit is worth, the grid a stepped value lands on and the
    words a screen reader says. Pure functions, no component. */
namespace tonvek::HzReadoutText
{
/** The shown text of a shift, kept in place so that comparing it with the
    text of the last layout costs no allocation. */
struct ShownText
{
    static constexpr int capacity = 24;

    std::array<char, capacity> chars {};
    int length = 0;

    bool operator== (const ShownText& other) const noexcept;
    bool operator!= (const ShownText& other) const noexcept { return ! (*this == other); }
    juce::String toString() const;
};

/** Three decimals; "+" before a positive value, no sign on values that
    round to zero. Non-finite values show as zero. */
ShownText formatShift (float hz);

/** Hertz per unit of the character at index (1 for the units digit, 10 for
    the tens, 0.1 for the first decimal); 0 for the sign, the point and
    anything else that cannot be stepped. */
double stepOfCharacter (const ShownText& text, int index);

/** Digits before the decimal point, sign not counted. */
int integerDigitCount (const ShownText& text);

/** The multiple of step nearest to value, halves away from zero; value
    itself when step is not positive. Decimal steps are applied as whole
    multiples of 1 / step so that 0.001 lands exactly on the grid. */
double snapToStep (double value, double step);

/** The value limited to the shift range. */
double clampShift (double hz);

/** The shift as a screen reader says it: "plus 234.5 hertz", "minus 12 hertz",
    "0 hertz" (three decimals at most, trailing zeros dropped). */
juce::String spokenShift (float hz);
} // namespace tonvek::HzReadoutText
