/*
 * Checks a processor's state and audio against fixed ranges and returns a description of the first
 * violation, or an empty string. findStateViolation runs stored fields, derived values and
 * parameters through one Checker that keeps only the first failure with its name and value.
 * findAudioViolation scans each channel's samples and stops at the first one out of range.
 */
#include "support/ProcessorInvariants.h"

#include "processing/ParameterLayout.h"
#include "targeting/NoteUtils.h"

#include <cmath>
#include <sstream>

namespace ProcessorInvariants
{
namespace
{
    /** Collects the first failed check with its value. */
    class Checker
    {
    public:
        // Once a message is set, later failures are ignored, so the report names the earliest
        // failing check in call order.
        template <typename Value>
        void expect (bool ok, const char* name, Value value)
        {
            if (! ok && message.empty())
            {
                std::ostringstream out;
                out << name << " = " << value;
                message = out.str();
            }
        }

        // A note passes when it lies between TonvekNoteUtils' lowest and highest notes inclusive.
        void note (const char* name, int n)
        {
            expect (n >= TonvekNoteUtils::lowestNote && n <= TonvekNoteUtils::highestNote, name, n);
        }

        // The float form also rejects NaN and infinities, even where the upper limit is the
        // largest float.
        void within (const char* name, float x, float lo, float hi)
        {
            expect (std::isfinite (x) && x >= lo && x <= hi, name, x);
        }

        void within (const char* name, int x, int lo, int hi)
        {
            expect (x >= lo && x <= hi, name, x);
        }

        void finite (const char* name, float x)
        {
            expect (std::isfinite (x), name, x);
        }

        std::string message;
    };
} // namespace

std::string findStateViolation (const TonvekAudioProcessor& processor)
{
    const auto& f = processor.getFields();
    // maxShift bounds the signed shift values symmetrically, and the fine amounts from 0 up.
    constexpr auto maxShift = tonvek::maxShiftHz;
    Checker c;

    c.note ("targetMidi", f.targetMidi.load());
    c.note ("detectedMidi", f.detectedMidi.load());
    c.note ("customCentreMidi", f.customCentreMidi.load());
    c.note ("freezeAnchorTargetMidi", f.freezeAnchorTargetMidi.load());
    c.within ("detectedCents", f.detectedCents.load(), -100.0f, 100.0f);
    c.within ("targetCents", f.targetCents.load(), -100.0f, 100.0f);
    c.finite ("detectedHz", f.detectedHz.load());
    c.finite ("customBaseShiftHz", f.customBaseShiftHz.load());
    c.finite ("freezeAnchorShiftHz", f.freezeAnchorShiftHz.load());
    // freezeSemitoneHz must be finite and at least 0.01; it has no upper bound below the largest
    // float.
    c.within ("freezeSemitoneHz", f.freezeSemitoneHz.load(), 0.01f, std::numeric_limits<float>::max());
    c.within ("customMinHz", f.customMinHz.load(), -maxShift, maxShift);
    c.within ("customMaxHz", f.customMaxHz.load(), -maxShift, maxShift);
    c.within ("customNegCurveAmount", f.customNegCurveAmount.load(), -1.0f, 1.0f);
    c.within ("customPosCurveAmount", f.customPosCurveAmount.load(), -1.0f, 1.0f);
    c.within ("originalFineNegHz", f.originalFineNegHz.load(), 0.0f, maxShift);
    c.within ("originalFinePosHz", f.originalFinePosHz.load(), 0.0f, maxShift);
    // Mode values are cast to int and checked as indexes: e.g. detectLengthKind allows 0 to 3.
    c.within ("midiNoteRangeMode", static_cast<int> (f.midiNoteRangeMode.load()), 0, 1);
    c.within ("detectMaterialMode", static_cast<int> (f.detectMaterialMode.load()), 0, 2);
    c.within ("detectBandMode", static_cast<int> (f.detectBandMode.load()), 0, 2);
    c.within ("detectLengthKind", static_cast<int> (f.detectLengthKind.load()), 0, 3);
    const auto bars = f.detectBars.load();
    // Only 1, 2, 4, 8 or 16 bars pass; 3 reports "detectBars = 3".
    c.expect (bars == 1 || bars == 2 || bars == 4 || bars == 8 || bars == 16, "detectBars", bars);
    c.within ("detectBeats", f.detectBeats.load(), 1, 4);
    c.within ("detectCustomHours", f.detectCustomHours.load(), 0, 10);
    c.within ("detectCustomMinutes", f.detectCustomMinutes.load(), 0, 59);
    c.within ("detectCustomSeconds", f.detectCustomSeconds.load(), 0, 59);
    c.within ("lastSettingsOpenW", f.lastSettingsOpenW.load(), 0, std::numeric_limits<int>::max());
    c.within ("lastSettingsOpenH", f.lastSettingsOpenH.load(), 0, std::numeric_limits<int>::max());
    c.within ("lastSettingsCardH", f.lastSettingsCardH.load(), 0, std::numeric_limits<int>::max());
    // The scale is stored times 1000, so 1000 to 4000 means 1.0 to 4.0.
    c.within ("lastSettingsFontScaleX1000", f.lastSettingsFontScaleX1000.load(), 1000, 4000);

    // Values the processor derives are checked through its getters as well as the stored fields.
    c.within ("freqShift", processor.getFreqShiftValue(), -maxShift, maxShift);
    c.within ("effective shift", processor.getEffectiveShiftHz(), -maxShift, maxShift);
    c.within ("system key frequency", processor.getSystemKeyFrequencyForPitch(), 1.0f, 30000.0f);

    // Every parameter shares one label, so a failure gives the value but not which parameter.
    for (const auto* param : processor.getParameters())
        c.within ("normalised parameter value", param->getValue(), 0.0f, 1.0f);

    // Empty when every check passed.
    return c.message;
}

std::string findAudioViolation (const juce::AudioBuffer<float>& buffer, int numSamples, float maxLevel)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* x = buffer.getReadPointer (ch);
        // Only the first numSamples samples are scanned, capped at the buffer's length.
        for (int j = 0; j < std::min (numSamples, buffer.getNumSamples()); ++j)
        {
            // With a negated <=, NaN, for which every comparison is false, counts as a violation,
            // as does infinity.
            if (! (std::abs (x[j]) <= maxLevel)) // NaN fails too
            {
                std::ostringstream out;
                // e.g. "channel 1 sample 37 = nan (limit 1)".
                out << "channel " << ch << " sample " << j << " = " << x[j] << " (limit " << maxLevel << ")";
                return out.str();
            }
        }
    }
    // A buffer with no channels or no samples to scan also gives an empty string.
    return {};
}
} // namespace ProcessorInvariants
