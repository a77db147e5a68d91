#pragma once

#include "detection/DetectionRunState.h"
#include "detection/KeyDetectTypes.h"

#include <atomic>

namespace tonvek
{
/** Where incoming MIDI notes put the Set to Key target. */
enum class MidiNoteRange
{
    targetOctave = 0, ///< the played pitch class in the octave of the current target
    fullRange = 1     ///< the note as played
};

/** The processor's field record: every setting and state value that the
    editor, the state document and the audio thread share.

    Each field is its own atomic, written with sequentially consistent stores
    and read with plain loads; no lock ties two fields together, so a reader
    may see a mix of old and new fields but never a torn value. Each field is
    named like its attribute in the state document.
*/
struct ProcessorFields
{
    // Set to Key and the system key
    std::atomic<int> targetMidi { 60 };              ///< Set to Key target note, -12 ... 108
    std::atomic<int> detectedMidi { 60 };            ///< system key note
    std::atomic<float> detectedHz { 0.0f };          ///< frequency of the system key (no cents)
    std::atomic<float> detectedCents { 0.0f };       ///< cents of the system key, -100 ... 100
    std::atomic<bool> detectedCentsValid { false };  ///< whether detectedCents applies
    std::atomic<float> targetCents { 0.0f };         ///< cents of the target, -100 ... 100
    std::atomic<bool> setToKeyCentsEnabled { true }; ///< cents take part in the Set to Key shift

    // Knob modes
    std::atomic<bool> customKnobMode { false };       ///< Custom knob mode
    std::atomic<float> customBaseShiftHz { 0.0f };    ///< Custom mode: part of the shift outside the knob
    std::atomic<int> customCentreMidi { 60 };         ///< Custom mode: note at which the knob was centred
    std::atomic<bool> customKeyFrozen { false };      ///< freeze of the semitone step
    std::atomic<int> freezeAnchorTargetMidi { 60 };   ///< freeze anchor note
    std::atomic<float> freezeAnchorShiftHz { 0.0f };  ///< shift at the freeze anchor
    std::atomic<float> freezeSemitoneHz { 7.0f };     ///< hertz per semitone while frozen
    std::atomic<float> customMinHz { -5000.0f };      ///< Custom knob range, lower end
    std::atomic<float> customMaxHz { 5000.0f };       ///< Custom knob range, upper end
    std::atomic<float> customNegCurveAmount { 0.0f }; ///< Custom curve below centre, -1 ... 1
    std::atomic<float> customPosCurveAmount { 0.0f }; ///< Custom curve above centre, -1 ... 1
    std::atomic<float> originalFineNegHz { 250.0f };  ///< Original mode fine zone below centre, 0 ... 5000
    std::atomic<float> originalFinePosHz { 250.0f };  ///< Original mode fine zone above centre, 0 ... 5000

    // Processing
    std::atomic<MidiNoteRange> midiNoteRangeMode { MidiNoteRange::targetOctave };
    std::atomic<bool> pitchRatioMode { false }; ///< render with the pitch shifter

    // Detection settings
    std::atomic<TonvekKeyDetect::MaterialMode> detectMaterialMode { TonvekKeyDetect::MaterialMode::singleNote };
    std::atomic<TonvekKeyDetect::DetectBand> detectBandMode { TonvekKeyDetect::DetectBand::octaves3And4 };
    std::atomic<bool> keyFromBass { true }; ///< key from the bass
    std::atomic<TonvekKeyDetect::LengthKind> detectLengthKind { TonvekKeyDetect::LengthKind::bars };
    std::atomic<int> detectBars { 2 };          ///< 1, 2, 4, 8 or 16 bars
    std::atomic<int> detectBeats { 4 };         ///< 1 ... 4 beats
    std::atomic<int> detectCustomHours { 0 };   ///< 0 ... 10
    std::atomic<int> detectCustomMinutes { 0 }; ///< 0 ... 59
    std::atomic<int> detectCustomSeconds { 2 }; ///< 0 ... 59

    // Editor view settings
    std::atomic<bool> tooltipsEnabled { false };
    std::atomic<bool> showDetectCents { true };
    std::atomic<bool> showConfidenceKeys { true };
    std::atomic<bool> showMainFreqSplitter { false };
    std::atomic<bool> showCustomCurveWindows { false };
    std::atomic<int> lastSettingsOpenW { 0 }; ///< 0 = none
    std::atomic<int> lastSettingsOpenH { 0 };
    std::atomic<int> lastSettingsCardH { 0 };
    std::atomic<int> lastSettingsFontScaleX1000 { 1000 }; ///< 1000 ... 4000
};
} // namespace tonvek
