#include "targeting/NoteUtils.h"

namespace TonvekNoteUtils
{
namespace
{
    const char* const kSharpNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    struct FlatSpelling
    {
        const char* flat;
        const char* sharp;
    };

    const FlatSpelling kFlatSpellings[] = {
        { "DB", "C#" }, { "EB", "D#" }, { "GB", "F#" }, { "AB", "G#" }, { "BB", "A#" }
    };

    int pitchClassOf (int note) noexcept
    {
        return ((note % 12) + 12) % 12;
    }

    /** Trims, applies the case conversion and cuts at the first remaining space. */
    juce::String firstWord (const juce::String& text, bool upper)
    {
        auto t = text.trim();
        t = upper ? t.toUpperCase() : t.toLowerCase();
        const auto space = t.indexOfChar (' ');
        return space >= 0 ? t.substring (0, space) : t;
    }

    /** Reads a signed decimal integer from the start; stops at the first non-digit. */
    int readLeadingInt (const juce::String& text)
    {
        auto p = text.getCharPointer();
        bool negative = false;

        if (*p == '-' || *p == '+')
        {
            negative = (*p == '-');
            ++p;
        }

        long value = 0;
        while (juce::CharacterFunctions::isDigit (*p))
        {
            value = value * 10 + (*p - '0');
            if (value > 100000)
                break; // far outside any octave; stays invalid after the range check
            ++p;
        }

        return static_cast<int> (negative ? -value : value);
    }

    /** Reads an optional sign, digits and one decimal point from the start and
        stops at the first character that does not continue the number ("1.5.2"
        reads 1.5, "+-3" reads 0). The C library's readers are avoided because
        they follow the process locale's decimal separator. */
    double readLeadingNumber (const juce::String& text)
    {
        auto p = text.getCharPointer();
        const auto start = p;

        if (*p == '-' || *p == '+')
            ++p;

        bool seenPoint = false;
        while (juce::CharacterFunctions::isDigit (*p) || (*p == '.' && ! seenPoint))
        {
            seenPoint = seenPoint || *p == '.';
            ++p;
        }

        // JUCE's reader is locale-independent; a lone sign or point reads 0.
        return juce::String (start, p).getDoubleValue();
    }
} // namespace

juce::String pitchClassName (int note)
{
    return kSharpNames[pitchClassOf (note)];
}

juce::String midiToName (int note)
{
    note = clampNote (note);
    const auto pc = pitchClassOf (note);
    const auto octave = (note - pc) / 12 - 1;
    return juce::String (kSharpNames[pc]) + juce::String (octave);
}

int nameToMidi (const juce::String& text)
{
    const auto t = firstWord (text, true);

    if (t.isEmpty())
        return invalidNote;

    const auto first = t[0];
    if (first < 'A' || first > 'G')
        return invalidNote;

    juce::String name = t.substring (0, 1);
    int nameLength = 1;

    if (t.length() >= 2 && t[1] == '#')
    {
        name = t.substring (0, 2);
        nameLength = 2;
    }
    else if (t.length() >= 3 && t[1] == 'B' && juce::CharacterFunctions::isDigit (t[2]))
    {
        const auto flat = t.substring (0, 2);
        for (const auto& spelling : kFlatSpellings)
        {
            if (flat == spelling.flat)
            {
                name = spelling.sharp;
                nameLength = 2;
                break;
            }
        }
    }

    if (t.length() <= nameLength)
        return invalidNote;

    const auto next = t[nameLength];
    if (next != '-' && ! juce::CharacterFunctions::isDigit (next))
        return invalidNote;

    const auto octave = readLeadingInt (t.substring (nameLength));

    int pitchClass = -1;
    for (int i = 0; i < 12; ++i)
        if (name == kSharpNames[i])
            pitchClass = i;

    if (pitchClass < 0)
        return invalidNote;

    const auto value = static_cast<long> (pitchClass) + 12L * octave;
    if (value < -24 || value > 96)
        return invalidNote;

    return static_cast<int> (value) + 12;
}

float parseHzText (const juce::String& text)
{
    auto t = firstWord (text, false);

    if (t.endsWith ("hz"))
        t = t.length() < 3 ? juce::String() : t.dropLastCharacters (2);

    double multiplier = 1.0;
    if (t.endsWith ("k"))
    {
        t = t.length() < 2 ? juce::String() : t.dropLastCharacters (1);
        multiplier = 1000.0;
    }

    t = t.retainCharacters ("0123456789.+-");
    if (t.isEmpty())
        return 0.0f;

    return static_cast<float> (multiplier * readLeadingNumber (t));
}
} // namespace TonvekNoteUtils
