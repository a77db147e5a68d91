// The persistent state: the parameter tree plus one attribute per field,
// stored as JUCE's binary XML blob ("VC2!", length, UTF-8 text, 0).

#include "processing/PluginProcessor.h"

#include "targeting/NoteUtils.h"

namespace
{
    using Fields = TonvekProcessorFields;

    /** One attribute of the document: how it is written and read back. */
    struct Attribute
    {
        const char* name;
        juce::var (*save) (const Fields&);
        void (*load) (Fields&, const juce::var&);
        const char* fallbackName = nullptr; ///< read instead when `name` is absent
    };

    int clampInt (const juce::var& v, int lo, int hi) { return juce::jlimit (lo, hi, static_cast<int> (v)); }
    float clampFloat (const juce::var& v, double lo, double hi) { return static_cast<float> (juce::jlimit (lo, hi, static_cast<double> (v))); }
    int zeroBelowOne (const juce::var& v) { return static_cast<int> (v) < 1 ? 0 : static_cast<int> (v); }

// Attributes stored as they are, with no clamp on load.
#define TONVEK_PLAIN_INT(f) { #f, [] (const Fields& s) { return juce::var (s.f.load()); }, [] (Fields& s, const juce::var& v) { s.f.store (static_cast<int> (v)); } }
#define TONVEK_PLAIN_FLOAT(f) { #f, [] (const Fields& s) { return juce::var (static_cast<double> (s.f.load())); }, [] (Fields& s, const juce::var& v) { s.f.store (static_cast<float> (static_cast<double> (v))); } }
#define TONVEK_PLAIN_BOOL(f) { #f, [] (const Fields& s) { return juce::var (s.f.load()); }, [] (Fields& s, const juce::var& v) { s.f.store (static_cast<bool> (v)); } }
// Attributes with a clamp on load; `expr` computes the stored value from `v`.
#define TONVEK_CLAMPED(f, saveType, expr) { #f, [] (const Fields& s) { return juce::var (static_cast<saveType> (s.f.load())); }, [] (Fields& s, const juce::var& v) { s.f.store (expr); } }

    // In document order.
    const Attribute kAttributes[] = {
        TONVEK_PLAIN_INT (targetMidi),
        TONVEK_PLAIN_INT (detectedMidi),
        TONVEK_PLAIN_FLOAT (detectedHz),
        TONVEK_PLAIN_BOOL (customKnobMode),
        TONVEK_PLAIN_FLOAT (customBaseShiftHz),
        { "customCentreMidi",
          [] (const Fields& s) { return juce::var (s.customCentreMidi.load()); },
          [] (Fields& s, const juce::var& v) { s.customCentreMidi.store (clampInt (v, TonvekNoteUtils::lowestNote, TonvekNoteUtils::highestNote)); },
          "targetMidi" },
        TONVEK_PLAIN_BOOL (customKeyFrozen),
        TONVEK_CLAMPED (freezeAnchorTargetMidi, int, clampInt (v, TonvekNoteUtils::lowestNote, TonvekNoteUtils::highestNote)),
        TONVEK_PLAIN_FLOAT (freezeAnchorShiftHz),
        TONVEK_CLAMPED (freezeSemitoneHz, double, [&] {
            const auto hz = static_cast<double> (v);
            return static_cast<float> (std::isnan (hz) ? 0.01 : std::max (hz, 0.01)); }()),
        TONVEK_PLAIN_BOOL (tooltipsEnabled),
        TONVEK_PLAIN_BOOL (showDetectCents),
        TONVEK_PLAIN_BOOL (setToKeyCentsEnabled),
        TONVEK_CLAMPED (targetCents, double, clampFloat (v, -100.0, 100.0)),
        TONVEK_CLAMPED (detectedCents, double, clampFloat (v, -100.0, 100.0)),
        TONVEK_PLAIN_BOOL (detectedCentsValid),
        TONVEK_PLAIN_BOOL (showConfidenceKeys),
        TONVEK_CLAMPED (midiNoteRangeMode, int, static_cast<int> (v) > 0 ? 1 : 0),
        TONVEK_PLAIN_BOOL (keyFromBass),
        TONVEK_CLAMPED (detectMaterialMode, int, clampInt (v, 0, 2)),
        TONVEK_CLAMPED (detectBandMode, int, clampInt (v, 0, 2)),
        TONVEK_PLAIN_FLOAT (customMinHz),
        TONVEK_PLAIN_FLOAT (customMaxHz),
        TONVEK_CLAMPED (originalFineNegHz, double, clampFloat (v, 0.0, 5000.0)),
        TONVEK_CLAMPED (originalFinePosHz, double, clampFloat (v, 0.0, 5000.0)),
        { "showMainFreqSplitter",
          [] (const Fields& s) { return juce::var (s.showMainFreqSplitter.load()); },
          [] (Fields& s, const juce::var& v) { s.showMainFreqSplitter.store (static_cast<bool> (v)); },
          "originalSplitUiVisible" },
        TONVEK_PLAIN_BOOL (showCustomCurveWindows),
        TONVEK_CLAMPED (lastSettingsOpenW, int, zeroBelowOne (v)),
        TONVEK_CLAMPED (lastSettingsOpenH, int, zeroBelowOne (v)),
        TONVEK_CLAMPED (lastSettingsCardH, int, zeroBelowOne (v)),
        TONVEK_CLAMPED (lastSettingsFontScaleX1000, int, clampInt (v, 1000, 4000)),
        TONVEK_CLAMPED (customNegCurveAmount, double, clampFloat (v, -1.0, 1.0)),
        TONVEK_CLAMPED (customPosCurveAmount, double, clampFloat (v, -1.0, 1.0)),
        TONVEK_PLAIN_BOOL (pitchRatioMode),
        TONVEK_CLAMPED (detectLengthKind, int, clampInt (v, 0, 3)),
        { "detectBars",
          [] (const Fields& s) { return juce::var (s.detectBars.load()); },
          [] (Fields& s, const juce::var& v) {
              const auto bars = static_cast<int> (v);
              if (bars == 1 || bars == 2 || bars == 4 || bars == 8 || bars == 16)
                  s.detectBars.store (bars); } },
        TONVEK_CLAMPED (detectBeats, int, clampInt (v, 1, 4)),
        TONVEK_CLAMPED (detectCustomHours, int, clampInt (v, 0, 10)),
        TONVEK_CLAMPED (detectCustomMinutes, int, clampInt (v, 0, 59)),
        TONVEK_CLAMPED (detectCustomSeconds, int, clampInt (v, 0, 59)),
    };

#undef TONVEK_PLAIN_INT
#undef TONVEK_PLAIN_FLOAT
#undef TONVEK_PLAIN_BOOL
#undef TONVEK_CLAMPED
} // namespace

void TonvekAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();

    for (const auto& attribute : kAttributes)
        state.setProperty (attribute.name, attribute.save (fields), nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TonvekAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;

    const auto state = juce::ValueTree::fromXml (*xml);
    if (! state.isValid())
        return;

    parameters.replaceState (state);

    const auto loaded = parameters.copyState();
    for (const auto& attribute : kAttributes)
    {
        if (loaded.hasProperty (attribute.name))
            attribute.load (fields, loaded.getProperty (attribute.name));
        else if (attribute.fallbackName != nullptr && loaded.hasProperty (attribute.fallbackName))
            attribute.load (fields, loaded.getProperty (attribute.fallbackName));
    }

    // Loading switches engines at once, without the fade.
    activateRequestedEngineAtOnce();
}
