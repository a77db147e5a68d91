#pragma once

#include <juce_core/juce_core.h>

/** Note numbers on the MIDI scale (69 = A4 = 440 Hz, 60 = C4) and the only
    conversions between them and text. Names use sharps only, with the octave
    floor(note / 12) - 1.
*/
namespace TonvekNoteUtils
{
inline constexpr int lowestNote = -12;  ///< "C-2"
inline constexpr int highestNote = 108; ///< "C8"
inline constexpr int invalidNote = -13; ///< "no note"

/** Picker item id of a note (ids 1 ... 121); 0 or less means nothing selected. */
inline constexpr int pickerIdOffset = 13;

/** Clamps a note into the system's range. */
inline constexpr int clampNote (int note) noexcept
{
    return note < lowestNote ? lowestNote : (note > highestNote ? highestNote : note);
}

/** "C4", "F#3", "A#-1"; notes outside the range are clamped first. */
juce::String midiToName (int note);

/** Reads a typed note name ("c4", "Eb3", "C#-1"); invalidNote when it is not one. */
int nameToMidi (const juce::String& text);

/** Reads a typed frequency ("440", "1.5k", "+12.5Hz"); 0 when nothing numeric is left. */
float parseHzText (const juce::String& text);

/** The pitch-class name of a note ("C", "C#", ...). */
juce::String pitchClassName (int note);
}
