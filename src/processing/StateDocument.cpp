#include "processing/StateDocument.h"

#include "core/Ranges.h"
#include "processing/ParameterLayout.h"
#include "targeting/NoteUtils.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <variant>
#include <vector>

namespace tonvek::StateDocument
{
namespace
{
    using Fields = ProcessorFields;
    using IntField = std::atomic<int> Fields::*;
    using FloatField = std::atomic<float> Fields::*;
    using BoolField = std::atomic<bool> Fields::*;
    using MaterialField = std::atomic<TonvekKeyDetect::MaterialMode> Fields::*;
    using BandField = std::atomic<TonvekKeyDetect::DetectBand> Fields::*;
    using LengthKindField = std::atomic<TonvekKeyDetect::LengthKind> Fields::*;
    using MidiRangeField = std::atomic<MidiNoteRange> Fields::*;

    /** What happens to a stored number before it becomes a field. */
    enum class LoadRule
    {
        asStored,     ///< no clamp
        within,       ///< clamped to lo ... hi
        atLeast,      ///< at least lo
        flag,         ///< 1 when above 0, else 0
        zeroBelowOne, ///< values below 1 become 0
        barChoice     ///< accepted only when it is 1, 2, 4, 8 or 16; otherwise ignored
    };

    /** One attribute of the document, named like its field. */
    struct Attribute
    {
        const char* name;
        std::variant<IntField, FloatField, BoolField, MaterialField, BandField, LengthKindField, MidiRangeField> field;
        LoadRule rule = LoadRule::asStored;
        double lo = 0.0;
        double hi = 0.0;
        const char* fallbackName = nullptr; ///< read instead when `name` is absent
    };

    constexpr double lowestNote = TonvekNoteUtils::lowestNote;
    constexpr double highestNote = TonvekNoteUtils::highestNote;

    // In document order. The two notes and the Custom range are clamped on
    // load as every setter clamps them: an out-of-range system key would turn
    // into an infinite frequency and a NaN pitch ratio.
    const Attribute kAttributes[] = {
        { "targetMidi", &Fields::targetMidi, LoadRule::within, lowestNote, highestNote },
        { "detectedMidi", &Fields::detectedMidi, LoadRule::within, lowestNote, highestNote },
        { "detectedHz", &Fields::detectedHz },
        { "customKnobMode", &Fields::customKnobMode },
        { "customBaseShiftHz", &Fields::customBaseShiftHz },
        { "customCentreMidi", &Fields::customCentreMidi, LoadRule::within, lowestNote, highestNote, "targetMidi" },
        { "customKeyFrozen", &Fields::customKeyFrozen },
        { "freezeAnchorTargetMidi", &Fields::freezeAnchorTargetMidi, LoadRule::within, lowestNote, highestNote },
        { "freezeAnchorShiftHz", &Fields::freezeAnchorShiftHz },
        { "freezeSemitoneHz", &Fields::freezeSemitoneHz, LoadRule::atLeast, 0.01 },
        { "tooltipsEnabled", &Fields::tooltipsEnabled },
        { "showDetectCents", &Fields::showDetectCents },
        { "setToKeyCentsEnabled", &Fields::setToKeyCentsEnabled },
        { "targetCents", &Fields::targetCents, LoadRule::within, -centsLimit, centsLimit },
        { "detectedCents", &Fields::detectedCents, LoadRule::within, -centsLimit, centsLimit },
        { "detectedCentsValid", &Fields::detectedCentsValid },
        { "showConfidenceKeys", &Fields::showConfidenceKeys },
        { "midiNoteRangeMode", &Fields::midiNoteRangeMode, LoadRule::flag },
        { "keyFromBass", &Fields::keyFromBass },
        { "detectMaterialMode", &Fields::detectMaterialMode, LoadRule::within, 0.0, 2.0 },
        { "detectBandMode", &Fields::detectBandMode, LoadRule::within, 0.0, 2.0 },
        { "customMinHz", &Fields::customMinHz, LoadRule::within, customMinLowestHz, customMinHighestHz },
        { "customMaxHz", &Fields::customMaxHz, LoadRule::within, customMaxLowestHz, customMaxHighestHz },
        { "originalFineNegHz", &Fields::originalFineNegHz, LoadRule::within, 0.0, maxFineSplitHz },
        { "originalFinePosHz", &Fields::originalFinePosHz, LoadRule::within, 0.0, maxFineSplitHz },
        { "showMainFreqSplitter", &Fields::showMainFreqSplitter, LoadRule::asStored, 0.0, 0.0, "originalSplitUiVisible" },
        { "showCustomCurveWindows", &Fields::showCustomCurveWindows },
        { "lastSettingsOpenW", &Fields::lastSettingsOpenW, LoadRule::zeroBelowOne },
        { "lastSettingsOpenH", &Fields::lastSettingsOpenH, LoadRule::zeroBelowOne },
        { "lastSettingsCardH", &Fields::lastSettingsCardH, LoadRule::zeroBelowOne },
        { "lastSettingsFontScaleX1000", &Fields::lastSettingsFontScaleX1000, LoadRule::within, 1000.0, 4000.0 },
        { "customNegCurveAmount", &Fields::customNegCurveAmount, LoadRule::within, -curveAmountLimit, curveAmountLimit },
        { "customPosCurveAmount", &Fields::customPosCurveAmount, LoadRule::within, -curveAmountLimit, curveAmountLimit },
        { "pitchRatioMode", &Fields::pitchRatioMode },
        { "detectLengthKind", &Fields::detectLengthKind, LoadRule::within, 0.0, 3.0 },
        { "detectBars", &Fields::detectBars, LoadRule::barChoice },
        { "detectBeats", &Fields::detectBeats, LoadRule::within, 1.0, 4.0 },
        { "detectCustomHours", &Fields::detectCustomHours, LoadRule::within, 0.0, 10.0 },
        { "detectCustomMinutes", &Fields::detectCustomMinutes, LoadRule::within, 0.0, 59.0 },
        { "detectCustomSeconds", &Fields::detectCustomSeconds, LoadRule::within, 0.0, 59.0 },
    };

    /** A stored number as a double; text that is not a finite float ("nan",
        "inf", 1e300) reads as 0, like any other text that is not a number. */
    double readNumber (const juce::var& v)
    {
        const auto x = static_cast<double> (v);
        const auto largest = static_cast<double> (std::numeric_limits<float>::max());
        return std::isfinite (x) && std::abs (x) <= largest ? x : 0.0;
    }

    /** Applies the attribute's rule; false when the value is to be ignored. */
    bool applyRule (const Attribute& attribute, double& x)
    {
        switch (attribute.rule)
        {
            case LoadRule::asStored: return true;
            case LoadRule::within: x = juce::jlimit (attribute.lo, attribute.hi, x); return true;
            case LoadRule::atLeast: x = std::max (x, attribute.lo); return true;
            case LoadRule::flag: x = x > 0.0 ? 1.0 : 0.0; return true;
            case LoadRule::zeroBelowOne: x = x < 1.0 ? 0.0 : x; return true;
            case LoadRule::barChoice: return x == 1.0 || x == 2.0 || x == 4.0 || x == 8.0 || x == 16.0;
        }
        return false;
    }

    juce::var saveAttribute (const Attribute& attribute, const Fields& fields)
    {
        return std::visit ([&] (auto member) -> juce::var {
            using Value = decltype ((fields.*member).load());
            const auto value = (fields.*member).load();
            if constexpr (std::is_same_v<Value, float>)
                return static_cast<double> (value);
            else if constexpr (std::is_enum_v<Value>)
                return static_cast<int> (value); // the document keeps the integers
            else
                return value;
        },
                           attribute.field);
    }

    void loadAttribute (const Attribute& attribute, Fields& fields, const juce::var& value)
    {
        std::visit ([&] (auto member) {
            using Value = decltype ((fields.*member).load());
            if constexpr (std::is_same_v<Value, bool>)
            {
                (fields.*member).store (static_cast<bool> (value));
            }
            else if constexpr (std::is_same_v<Value, float>)
            {
                auto x = readNumber (value);
                if (applyRule (attribute, x))
                    (fields.*member).store (static_cast<float> (x));
            }
            else
            {
                auto x = static_cast<double> (static_cast<int> (value));
                if (applyRule (attribute, x))
                    (fields.*member).store (static_cast<Value> (static_cast<int> (x)));
            }
        },
                    attribute.field);
    }

    /** True when no element repeats an attribute. JUCE's parser keeps both
        copies, reads the first and writes the last, so such a document
        would load one value and save another. */
    bool hasUniqueAttributes (const juce::XmlElement& element)
    {
        std::vector<juce::String> names;
        names.reserve (static_cast<size_t> (element.getNumAttributes()));
        for (int i = 0; i < element.getNumAttributes(); ++i)
            names.push_back (element.getAttributeName (i));

        std::sort (names.begin(), names.end());
        if (std::adjacent_find (names.begin(), names.end()) != names.end())
            return false;

        for (const auto* child : element.getChildIterator())
            if (! hasUniqueAttributes (*child))
                return false;

        return true;
    }

    /** True when every '&' in the text starts one of XML's five named
        entities or a numeric character reference. Our writer escapes
        nothing else; JUCE's parser takes anything up to the next ';' as an
        entity name (scanning the rest of the text for each '&', so a run of
        bare ampersands costs quadratic time) and re-parses a name that
        starts with '<' as elements. */
    bool hasOnlyWellFormedEntities (const char* text, int length)
    {
        const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
        const auto isHexDigit = [&] (char c) { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };

        for (int i = 0; i < length; ++i)
        {
            if (text[i] != '&')
                continue;

            const auto rest = std::string_view (text + i + 1, static_cast<size_t> (length - i - 1));
            const auto named = { std::string_view ("amp;"), std::string_view ("quot;"), std::string_view ("apos;"), std::string_view ("lt;"), std::string_view ("gt;") };
            if (std::any_of (named.begin(), named.end(), [&] (auto name) { return rest.substr (0, name.size()) == name; }))
                continue;

            // &#digits; or &#xhex; with at most eight digits, as JUCE reads them.
            if (rest.size() < 3 || rest[0] != '#')
                return false;

            const auto hex = rest[1] == 'x' || rest[1] == 'X';
            size_t digits = 0;
            for (auto k = hex ? size_t { 2 } : size_t { 1 }; k < rest.size() && (hex ? isHexDigit (rest[k]) : isDigit (rest[k])); ++k)
                ++digits;

            const auto semicolonAt = (hex ? 2 : 1) + digits;
            if (digits == 0 || digits > 8 || semicolonAt >= rest.size() || rest[semicolonAt] != ';')
                return false;
        }
        return true;
    }

    /** The document inside a blob, or nothing when the blob is not a complete
        one: too short, wrong magic, zero length, text cut off before its
        end, or an attribute given twice (not well-formed XML). JUCE's parser accepts a document that stops between two
        attributes, so a truncated blob would otherwise load half a state. */
    std::unique_ptr<juce::XmlElement> readDocument (const void* data, int sizeInBytes)
    {
        static constexpr char kMagic[] = { 'V', 'C', '2', '!' };

        if (data == nullptr || sizeInBytes < 9)
            return {};

        const auto* bytes = static_cast<const char*> (data);
        if (std::memcmp (bytes, kMagic, sizeof (kMagic)) != 0)
            return {};

        const auto storedLength = juce::ByteOrder::littleEndianInt (bytes + 4);
        if (storedLength == 0 || storedLength > static_cast<juce::uint32> (std::numeric_limits<int>::max()))
            return {};

        // JUCE's string and XML code trust their input: broken UTF-8 makes
        // them read past the text, and a DTD's self-referencing entity or
        // tens of thousands of nested elements recurse until the stack runs
        // out. Our documents are valid UTF-8 without a DTD, two levels deep.
        const auto length = static_cast<int> (strnlen (bytes + 8, static_cast<size_t> (std::min (static_cast<int> (storedLength), sizeInBytes - 8))));
        if (! juce::CharPointer_UTF8::isValidString (bytes + 8, length) || ! hasOnlyWellFormedEntities (bytes + 8, length))
            return {};

        const auto text = juce::String::fromUTF8 (bytes + 8, length);
        constexpr int maxElements = 1024; // bounds the nesting depth
        if (! text.trimEnd().endsWithChar ('>') || text.contains ("<!DOCTYPE") || text.retainCharacters ("<").length() > maxElements)
            return {};

        auto document = juce::parseXML (text);
        if (document == nullptr || ! hasUniqueAttributes (*document))
            return {};

        return document;
    }

    /** Gives every parameter a readable value before the tree takes the
        document: a parameter the document lacks keeps its current value (JUCE
        would reset it to its default), and a value that is not a finite
        number reads as 0 instead of reaching the engines. */
    void completeParameterValues (juce::ValueTree& state, juce::AudioProcessorValueTreeState& tree)
    {
        static const juce::Identifier paramType ("PARAM"), idKey ("id"), valueKey ("value");

        for (const auto* id : { tonvek::Parameters::freqShiftId, tonvek::Parameters::keyStepUpId, tonvek::Parameters::keyStepDownId })
        {
            auto* param = tree.getParameter (id);
            if (param == nullptr)
                continue;

            if (! state.getChildWithProperty (idKey, juce::String (id)).isValid())
            {
                juce::ValueTree child (paramType);
                child.setProperty (idKey, juce::String (id), nullptr);
                state.appendChild (child, nullptr);
            }

            // JUCE reads a parameter from every child that carries its id,
            // whatever its type, and the last one wins: each must be usable.
            for (auto child : state)
            {
                if (child.getProperty (idKey).toString() != id)
                    continue;

                if (! child.hasProperty (valueKey))
                    child.setProperty (valueKey, param->convertFrom0to1 (param->getValue()), nullptr);
                else if (! std::isfinite (static_cast<double> (child.getProperty (valueKey))))
                    child.setProperty (valueKey, 0.0, nullptr);
            }
        }
    }
} // namespace

void writeFields (const ProcessorFields& fields, juce::ValueTree& state)
{
    // Only the table's attributes, in its order: a loaded document may have
    // carried others (the old "originalSplitUiVisible") that are never written.
    state.removeAllProperties (nullptr);
    for (const auto& attribute : kAttributes)
        state.setProperty (attribute.name, saveAttribute (attribute, fields), nullptr);
}

void readFields (const juce::ValueTree& state, ProcessorFields& fields)
{
    for (const auto& attribute : kAttributes)
    {
        if (state.hasProperty (attribute.name))
            loadAttribute (attribute, fields, state.getProperty (attribute.name));
        else if (attribute.fallbackName != nullptr && state.hasProperty (attribute.fallbackName))
            loadAttribute (attribute, fields, state.getProperty (attribute.fallbackName));
    }
}

juce::ValueTree readParameterState (const void* data, int sizeInBytes, juce::AudioProcessorValueTreeState& tree)
{
    const auto xml = readDocument (data, sizeInBytes);
    if (xml == nullptr)
        return {};

    auto state = juce::ValueTree::fromXml (*xml);
    if (! state.isValid())
        return {};

    // Whatever root a document came with, the tree keeps and saves "PARAMS".
    if (! state.hasType (tree.state.getType()))
    {
        juce::ValueTree renamed (tree.state.getType());
        renamed.copyPropertiesAndChildrenFrom (state, nullptr);
        state = renamed;
    }

    completeParameterValues (state, tree);
    return state;
}
} // namespace tonvek::StateDocument
