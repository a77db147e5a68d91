/*
 * Checks how the processor writes and reads its saved state: a four-byte magic, a little-endian
 * 32-bit text length, one line of UTF-8 XML and a closing zero byte. The helpers take a snapshot
 * of every stored field (fieldValues), move each field off its default (moveEveryField) and build
 * blobs by hand (blobOf, documentWith, firstBytes). Tests feed these through setStateInformation
 * and compare the results through getStateInformation. The checks cover the exact layout, a
 * lossless round trip, load clamps and fallbacks, absent attributes, malformed input that must
 * change nothing, parameter values, step parameters and engine switching.
 */
#include "processing/ParameterLayout.h"
#include "support/ProcessorHarness.h"
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
using FieldValues = std::vector<std::pair<std::string, double>>;

/** Every stored field by its attribute name, in document order. */
FieldValues fieldValues (const tonvek::ProcessorFields& f)
{
    // Every value is widened to double so bools, ints, floats and enums compare the same way. The
    // order must match the attribute order the writer emits, because the layout test compares
    // names index by index, so a new stored field goes here in its document position.
    return {
        { "targetMidi", f.targetMidi.load() },
        { "detectedMidi", f.detectedMidi.load() },
        { "detectedHz", f.detectedHz.load() },
        { "customKnobMode", f.customKnobMode.load() },
        { "customBaseShiftHz", f.customBaseShiftHz.load() },
        { "customCentreMidi", f.customCentreMidi.load() },
        { "customKeyFrozen", f.customKeyFrozen.load() },
        { "freezeAnchorTargetMidi", f.freezeAnchorTargetMidi.load() },
        { "freezeAnchorShiftHz", f.freezeAnchorShiftHz.load() },
        { "freezeSemitoneHz", f.freezeSemitoneHz.load() },
        { "tooltipsEnabled", f.tooltipsEnabled.load() },
        { "showDetectCents", f.showDetectCents.load() },
        { "setToKeyCentsEnabled", f.setToKeyCentsEnabled.load() },
        { "targetCents", f.targetCents.load() },
        { "detectedCents", f.detectedCents.load() },
        { "detectedCentsValid", f.detectedCentsValid.load() },
        { "showConfidenceKeys", f.showConfidenceKeys.load() },
        { "midiNoteRangeMode", static_cast<int> (f.midiNoteRangeMode.load()) },
        { "keyFromBass", f.keyFromBass.load() },
        { "detectMaterialMode", static_cast<int> (f.detectMaterialMode.load()) },
        { "detectBandMode", static_cast<int> (f.detectBandMode.load()) },
        { "customMinHz", f.customMinHz.load() },
        { "customMaxHz", f.customMaxHz.load() },
        { "originalFineNegHz", f.originalFineNegHz.load() },
        { "originalFinePosHz", f.originalFinePosHz.load() },
        { "showMainFreqSplitter", f.showMainFreqSplitter.load() },
        { "showCustomCurveWindows", f.showCustomCurveWindows.load() },
        { "lastSettingsOpenW", f.lastSettingsOpenW.load() },
        { "lastSettingsOpenH", f.lastSettingsOpenH.load() },
        { "lastSettingsCardH", f.lastSettingsCardH.load() },
        { "lastSettingsFontScaleX1000", f.lastSettingsFontScaleX1000.load() },
        { "customNegCurveAmount", f.customNegCurveAmount.load() },
        { "customPosCurveAmount", f.customPosCurveAmount.load() },
        { "pitchRatioMode", f.pitchRatioMode.load() },
        { "detectLengthKind", static_cast<int> (f.detectLengthKind.load()) },
        { "detectBars", f.detectBars.load() },
        { "detectBeats", f.detectBeats.load() },
        { "detectCustomHours", f.detectCustomHours.load() },
        { "detectCustomMinutes", f.detectCustomMinutes.load() },
        { "detectCustomSeconds", f.detectCustomSeconds.load() },
    };
}

// Linear search by name. An unknown name records a non-fatal failure and returns 0, so a misspelt
// case name shows up instead of silently matching an expected 0.
double fieldValue (const tonvek::ProcessorFields& f, const std::string& name)
{
    for (const auto& [n, v] : fieldValues (f))
        if (n == name)
            return v;
    ADD_FAILURE() << "no field " << name;
    return 0.0;
}

/** Every field away from its default, inside the load clamps; floats that
    have no short decimal form check the float -> text -> float path. */
void moveEveryField (tonvek::ProcessorFields& f)
{
    f.targetMidi = 64;
    f.detectedMidi = 62;
    f.detectedHz = 293.664764f;
    f.customKnobMode = true;
    f.customBaseShiftHz = 0.1f;
    f.customCentreMidi = 61;
    f.customKeyFrozen = true;
    f.freezeAnchorTargetMidi = 63;
    f.freezeAnchorShiftHz = -7.25f;
    f.freezeSemitoneHz = 15.5123f;
    f.tooltipsEnabled = true;
    f.showDetectCents = false;
    f.setToKeyCentsEnabled = false;
    f.targetCents = -37.0f;
    f.detectedCents = 12.5f;
    f.detectedCentsValid = true;
    f.showConfidenceKeys = false;
    f.midiNoteRangeMode = tonvek::MidiNoteRange::fullRange;
    f.keyFromBass = false;
    f.detectMaterialMode = TonvekKeyDetect::MaterialMode::mixLoop;
    f.detectBandMode = TonvekKeyDetect::DetectBand::full;
    // Min is negative and max positive because the loader clamps customMinHz to at most -1 and
    // customMaxHz to at least 1. Any other values would be changed on load and break the round
    // trip.
    f.customMinHz = -321.3f;
    f.customMaxHz = 987.25f;
    f.originalFineNegHz = 120.7f;
    f.originalFinePosHz = 4000.0f;
    f.showMainFreqSplitter = true;
    f.showCustomCurveWindows = true;
    f.lastSettingsOpenW = 640;
    f.lastSettingsOpenH = 480;
    f.lastSettingsCardH = 300;
    // Kept inside the 1000..4000 range that the load clamps enforce.
    f.lastSettingsFontScaleX1000 = 2500;
    f.customNegCurveAmount = -0.75f;
    f.customPosCurveAmount = 0.3f;
    f.pitchRatioMode = true;
    f.detectLengthKind = TonvekKeyDetect::LengthKind::automatic;
    // 16 is a value the loader keeps; 3 and 0 are turned into 2, as the clamp cases show.
    f.detectBars = 16;
    f.detectBeats = 3;
    f.detectCustomHours = 1;
    f.detectCustomMinutes = 30;
    f.detectCustomSeconds = 45;
}

juce::MemoryBlock save (TonvekAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** The blob's bytes as a string, so that a mismatch shows the documents. */
std::string bytesOf (const juce::MemoryBlock& block)
{
    // Compared as strings so that a failing EXPECT_EQ prints both documents.
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

void load (TonvekAudioProcessor& p, const juce::MemoryBlock& block)
{
    // setStateInformation takes an int size, so the block size is narrowed here.
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

/** A blob around `text`: magic, length (the true one unless given), text, 0. */
juce::MemoryBlock blobOf (const juce::String& text, std::optional<juce::uint32> storedLength = {}, const char* magic = "VC2!")
{
    const auto utf8 = text.toStdString();
    juce::MemoryBlock block;
    block.append (magic, 4);
    // The length is stored little-endian on any host. A storedLength lets a test lie about it. For
    // example, text "abc" gives the magic, bytes 3,0,0,0, "abc" and a zero: 12 bytes, which is the
    // text length plus 9.
    const auto length = juce::ByteOrder::swapIfBigEndian (storedLength.value_or (static_cast<juce::uint32> (utf8.size())));
    block.append (&length, 4);
    block.append (utf8.data(), utf8.size());
    // Appending one byte of an empty string adds the terminating zero.
    block.append ("", 1);
    return block;
}

/** A state document with the given root attributes and no parameters. */
juce::MemoryBlock documentWith (const std::vector<std::pair<const char*, const char*>>& attributes, const char* root = "PARAMS")
{
    juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <";
    text << root;
    // Values go in unescaped, so callers pass only plain numbers or words.
    for (const auto& [name, value] : attributes)
        text << " " << name << "=\"" << value << "\"";
    return blobOf (text + "/>");
}

juce::MemoryBlock firstBytes (const juce::MemoryBlock& block, size_t n)
{
    // Only the bytes are cut; the length field in the header is untouched and can claim more text
    // than remains.
    return juce::MemoryBlock (block.getData(), std::min (n, block.getSize()));
}
} // namespace

//==============================================================================
TEST (StateDocument, BlobIsOneLineOfXmlBehindMagicAndLength)
{
    ProcessorHarness harness { 2 };
    harness.processor->setShiftHz (-12.5f);
    const auto blob = save (*harness.processor);
    const auto* bytes = static_cast<const char*> (blob.getData());

    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    // The stored length is the total minus 9: 4 magic bytes, 4 length bytes and the final zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    // The text is everything between the 8-byte header and the trailing zero.
    const auto text = juce::String::fromUTF8 (bytes + 8, static_cast<int> (blob.getSize() - 9));
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), juce::String ("PARAMS"));

    // Exactly the field attributes, in document order.
    const auto expected = fieldValues (harness.processor->getFields());
    // An equal count with matching names in order rules out both extra and missing attributes.
    ASSERT_EQ (xml->getNumAttributes(), static_cast<int> (expected.size()));
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        EXPECT_EQ (xml->getAttributeName (i).toStdString(), expected[static_cast<size_t> (i)].first);

    // The parameters as PARAM children with their plain values.
    std::vector<std::pair<std::string, double>> params;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        params.emplace_back (child->getStringAttribute ("id").toStdString(), child->getDoubleAttribute ("value"));
    // Three PARAM children. After setShiftHz(-12.5) only freqShift is non-zero.
    EXPECT_EQ (params.size(), 3u);
    for (const auto& [id, value] : params)
        EXPECT_NEAR (value, id == "freqShift" ? -12.5 : 0.0, 1e-3) << id;
}

TEST (StateDocument, EveryFieldAndParameterSurvivesSaveAndLoad)
{
    ProcessorHarness source { 2 };
    moveEveryField (ProcessorTestAccess::fields (*source.processor));
    // setValueNotifyingHost takes a normalised 0..1 value; the plain knob value is read back next
    // for comparison.
    source.processor->getParameterTree().getParameter (tonvek::Parameters::freqShiftId)->setValueNotifyingHost (0.61234f);
    const auto knob = source.processor->getFreqShiftValue();
    const auto blob = save (*source.processor);

    ProcessorHarness restored { 2 };
    // A fresh processor must differ in its fields first, or the round trip below would prove
    // nothing.
    ASSERT_NE (fieldValues (restored.processor->getFields()), fieldValues (source.processor->getFields()));
    load (*restored.processor, blob);

    const auto expected = fieldValues (source.processor->getFields());
    const auto actual = fieldValues (restored.processor->getFields());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (actual[i].second, expected[i].second) << expected[i].first;
    EXPECT_EQ (restored.processor->getFreqShiftValue(), knob);

    // Loading does not recompute the shift, and saving again gives the same bytes.
    EXPECT_EQ (bytesOf (save (*restored.processor)), bytesOf (blob));
}

TEST (StateDocument, LoadAppliesTheClampsAndFallbacks)
{
    struct Case
    {
        std::vector<std::pair<const char*, const char*>> attributes;
        const char* field;
        double expected;
    };

    // Each case loads a document holding only its attributes into a fresh processor and checks one
    // field. targetMidi alone also sets customCentreMidi, but an explicit customCentreMidi wins. A
    // non-positive, NaN or unparseable freezeSemitoneHz falls back to 0.01f.
    // originalSplitUiVisible feeds showMainFreqSplitter unless that attribute is also given.
    const Case cases[] = {
        { { { "targetMidi", "64" } }, "customCentreMidi", 64 },
        { { { "targetMidi", "64" }, { "customCentreMidi", "50" } }, "customCentreMidi", 50 },
        { { { "customCentreMidi", "-40" } }, "customCentreMidi", -12 },
        { { { "freezeAnchorTargetMidi", "300" } }, "freezeAnchorTargetMidi", 108 },
        { { { "detectBars", "3" } }, "detectBars", 2 },
        { { { "detectBars", "16" } }, "detectBars", 16 },
        { { { "detectBars", "0" } }, "detectBars", 2 },
        { { { "lastSettingsFontScaleX1000", "500" } }, "lastSettingsFontScaleX1000", 1000 },
        { { { "lastSettingsFontScaleX1000", "9000" } }, "lastSettingsFontScaleX1000", 4000 },
        { { { "freezeSemitoneHz", "0" } }, "freezeSemitoneHz", 0.01f },
        { { { "freezeSemitoneHz", "nan" } }, "freezeSemitoneHz", 0.01f },
        { { { "freezeSemitoneHz", "-3" } }, "freezeSemitoneHz", 0.01f },
        { { { "freezeSemitoneHz", "abc" } }, "freezeSemitoneHz", 0.01f },
        { { { "midiNoteRangeMode", "7" } }, "midiNoteRangeMode", 1 },
        { { { "midiNoteRangeMode", "-3" } }, "midiNoteRangeMode", 0 },
        { { { "originalSplitUiVisible", "1" } }, "showMainFreqSplitter", 1 },
        { { { "originalSplitUiVisible", "1" }, { "showMainFreqSplitter", "0" } }, "showMainFreqSplitter", 0 },
        { { { "lastSettingsOpenW", "0" } }, "lastSettingsOpenW", 0 },
        { { { "lastSettingsOpenH", "-5" } }, "lastSettingsOpenH", 0 },
        { { { "lastSettingsCardH", "1" } }, "lastSettingsCardH", 1 },
        { { { "targetCents", "150" } }, "targetCents", 100 },
        { { { "detectedCents", "-150" } }, "detectedCents", -100 },
        { { { "customNegCurveAmount", "3" } }, "customNegCurveAmount", 1 },
        { { { "customPosCurveAmount", "-2" } }, "customPosCurveAmount", -1 },
        { { { "originalFineNegHz", "-10" } }, "originalFineNegHz", 0 },
        { { { "originalFinePosHz", "9000" } }, "originalFinePosHz", 5000 },
        { { { "detectMaterialMode", "5" } }, "detectMaterialMode", 2 },
        { { { "detectBandMode", "-1" } }, "detectBandMode", 0 },
        { { { "detectLengthKind", "9" } }, "detectLengthKind", 3 },
        { { { "detectBeats", "0" } }, "detectBeats", 1 },
        { { { "detectCustomHours", "11" } }, "detectCustomHours", 10 },
        { { { "detectCustomMinutes", "60" } }, "detectCustomMinutes", 59 },
        { { { "detectCustomSeconds", "-1" } }, "detectCustomSeconds", 0 },
        // Notes, the Custom range and numbers that are not finite are kept
        // inside what the setters allow.
        { { { "targetMidi", "200" } }, "targetMidi", 108 },
        { { { "targetMidi", "200" } }, "customCentreMidi", 108 },
        { { { "detectedMidi", "100000" } }, "detectedMidi", 108 },
        { { { "detectedMidi", "-50" } }, "detectedMidi", -12 },
        { { { "customMinHz", "300" } }, "customMinHz", -1 },
        { { { "customMinHz", "-9000" } }, "customMinHz", -5000 },
        { { { "customMaxHz", "-300" } }, "customMaxHz", 1 },
        { { { "customBaseShiftHz", "nan" } }, "customBaseShiftHz", 0 },
        { { { "freezeAnchorShiftHz", "-inf" } }, "freezeAnchorShiftHz", 0 },
        { { { "detectedHz", "1e300" } }, "detectedHz", 0 },
        { { { "targetCents", "nan" } }, "targetCents", 0 },
        { { { "customPosCurveAmount", "inf" } }, "customPosCurveAmount", 0 },
        // Plain values pass unchanged.
        { { { "customBaseShiftHz", "-7000.5" } }, "customBaseShiftHz", -7000.5 },
        { { { "customKnobMode", "1" } }, "customKnobMode", 1 },
        { { { "keyFromBass", "0" } }, "keyFromBass", 0 },
    };

    for (const auto& c : cases)
    {
        // The trace names only the first attribute, which is enough to tell the cases apart.
        SCOPED_TRACE (testing::Message() << c.attributes.front().first << "=" << c.attributes.front().second << " -> " << c.field);
        ProcessorHarness harness { 2 };
        load (*harness.processor, documentWith (c.attributes));
        EXPECT_EQ (fieldValue (harness.processor->getFields(), c.field), c.expected);
    }
}

TEST (StateDocument, AbsentAttributesKeepTheCurrentValues)
{
    ProcessorHarness harness { 2 };
    auto& p = *harness.processor;
    moveEveryField (ProcessorTestAccess::fields (p));
    p.setShiftHz (77.0f);
    const auto before = fieldValues (p.getFields());

    // A document with no attributes must leave every field alone. The shift is checked within 2e-3
    // rather than exactly.
    load (p, documentWith ({}));
    EXPECT_EQ (fieldValues (p.getFields()), before);
    EXPECT_NEAR (p.getFreqShiftValue(), 77.0f, 2e-3f);

    // Any root name is accepted; targetMidi alone also recentres the Custom centre.
    load (p, documentWith ({ { "targetMidi", "70" } }, "SomethingElse"));
    auto expected = before;
    for (auto& [name, value] : expected)
        if (name == "targetMidi" || name == "customCentreMidi")
            value = 70;
    EXPECT_EQ (fieldValues (p.getFields()), expected);
    EXPECT_NEAR (p.getFreqShiftValue(), 77.0f, 2e-3f);
}

TEST (StateDocument, MalformedBlobsChangeNothing)
{
    ProcessorHarness harness { 2 };
    auto& p = *harness.processor;
    p.setShiftHz (-40.0f);
    // The reference bytes; every broken blob must leave the saved output identical to this.
    const auto unchanged = save (p);

    // What the broken blobs are made from: a different, complete state.
    ProcessorHarness other { 2 };
    moveEveryField (ProcessorTestAccess::fields (*other.processor));
    other.processor->setShiftHz (250.0f);
    const auto good = save (*other.processor);
    // The XML text of the good blob: after the 8-byte header and before the final zero.
    const auto goodText = juce::String::fromUTF8 (static_cast<const char*> (good.getData()) + 8, static_cast<int> (good.getSize() - 9));

    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    auto zeroLength = good;
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    auto hugeLength = good;
    // 0xffffffff as the stored length is larger than any int size.
    std::memset (static_cast<char*> (hugeLength.getData()) + 4, 0xff, 4);

    // Cut off with the header still claiming the whole text: between two
    // attributes, inside the children, and inside a value.
    const auto cutBefore = [&] (const char* marker) { return firstBytes (good, 8 + static_cast<size_t> (goodText.indexOf (marker))); };

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", juce::MemoryBlock() },
        { "8 bytes", firstBytes (good, 8) },
        { "wrong magic", wrongMagic },
        { "zero length", zeroLength },
        { "length beyond any int", hugeLength },
        { "cut between attributes", cutBefore (" detectBars=") },
        { "cut after the root's attributes", cutBefore ("<PARAM ") },
        { "cut inside a child", cutBefore ("value=") },
        { "cut inside a value", firstBytes (good, 8 + static_cast<size_t> (goodText.indexOf ("detectBars=\"") + 12)) },
        { "not XML", blobOf ("this is not a document") },
        { "unclosed root", blobOf ("<?xml version=\"1.0\"?> <PARAMS targetMidi=\"70\"") },
        { "empty text", blobOf ("") },
        // Not well-formed: JUCE would read the first value and save the last.
        { "attribute given twice", blobOf ("<PARAMS><PARAM id=\"freqShift\" value=\"12\" value=\"nan\"/></PARAMS>") },
        // Entities our writer never makes; JUCE would read an unknown one as
        // its name, and one whose name starts with '<' as elements.
        { "unknown entity", blobOf ("<PARAMS targetMidi=\"&seventy;\"/>") },
        { "bare ampersand", blobOf ("<PARAMS targetMidi=\"70 & more\"/>") },
        { "element smuggled in an entity", blobOf ("<PARAMS>&<PARAM id=\"freqShift\" value=\"12\"/>;</PARAMS>") },
        { "overlong character reference", blobOf ("<PARAMS targetMidi=\"&#0000000070;\"/>") },
    };

    for (const auto& [what, blob] : cases)
    {
        load (p, blob);
        EXPECT_EQ (bytesOf (save (p)), bytesOf (unchanged)) << what;
    }
    // A null pointer with zero size must also leave the state unchanged.
    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (bytesOf (save (p)), bytesOf (unchanged));

    // The whole blob does load, so the cases above could have changed something.
    load (p, good);
    EXPECT_EQ (bytesOf (save (p)), bytesOf (good));
}

TEST (StateDocument, ParameterValuesAreReadLikeAttributes)
{
    struct Case
    {
        const char* document;
        float knob;
    };

    // Each case starts from a 300 Hz shift. NaN and -inf become 0, 9000 is clamped to 5000, a
    // missing value keeps 300, and a keyStepUp value leaves the knob alone.
    const Case cases[] = {
        { "<PARAMS><PARAM id=\"freqShift\" value=\"-1234.5\"/></PARAMS>", -1234.5f },
        { "<PARAMS><PARAM id=\"freqShift\" value=\"nan\"/></PARAMS>", 0.0f }, // not a number: 0
        { "<PARAMS><PARAM id=\"freqShift\" value=\"-inf\"/></PARAMS>", 0.0f },
        { "<PARAMS><PARAM id=\"freqShift\" value=\"9000\"/></PARAMS>", 5000.0f },
        { "<PARAMS><PARAM id=\"freqShift\"/></PARAMS>", 300.0f }, // absent: kept
        { "<PARAMS><PARAM id=\"keyStepUp\" value=\"0\"/></PARAMS>", 300.0f },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness harness { 2 };
        auto& p = *harness.processor;
        p.setShiftHz (300.0f);
        load (p, blobOf (c.document));
        EXPECT_EQ (p.getFreqShiftValue(), c.knob) << c.document;
    }
}

TEST (StateDocument, ARaisedStepParameterInTheDocumentIsNotAStep)
{
    ProcessorHarness harness { 2 };
    auto& p = *harness.processor;
    p.setTargetMidiNote (64, false);
    // The counter is read before loading, so any step taken during the load would show as a
    // change.
    const auto counter = p.getKeyChangeCounter();

    load (p, blobOf ("<PARAMS targetMidi=\"64\"><PARAM id=\"keyStepUp\" value=\"1\"/></PARAMS>"));
    // Processes any pending update now, so a step queued by the load would already have happened
    // by the checks below.
    p.handleUpdateNowIfNeeded();

    EXPECT_EQ (p.getFields().targetMidi.load(), 64);
    EXPECT_EQ (p.getKeyChangeCounter(), counter);
    // The stored raised value is also reset to 0 in the parameter, not just ignored.
    EXPECT_EQ (p.getParameterTree().getParameter (tonvek::Parameters::keyStepUpId)->getValue(), 0.0f);

    // Host pulses still step afterwards.
    p.getParameterTree().getParameter (tonvek::Parameters::keyStepUpId)->setValueNotifyingHost (1.0f);
    p.handleUpdateNowIfNeeded();
    // A host pulse after the load steps once, from 64 to 65.
    EXPECT_EQ (p.getFields().targetMidi.load(), 65);
}

TEST (StateDocument, PitchRatioModeSwitchesTheEngineAtOnceAndReportsItsLatency)
{
    ProcessorHarness harness { 2 };
    auto& p = *harness.processor;
    const auto bodeLatency = p.getEngines().getBodeShifter().getLatency();
    const auto pitchLatency = p.getEngines().getPitchShifter().getLatency();
    // The latencies must differ, or the latency checks could not tell which engine is active.
    ASSERT_NE (bodeLatency, pitchLatency);
    ASSERT_FALSE (p.isPitchEngineActive());

    load (p, documentWith ({ { "pitchRatioMode", "1" } }));
    EXPECT_TRUE (p.isPitchEngineActive());
    EXPECT_EQ (p.getEngineSwitchState(), tonvek::EngineSwitch::State::idle);
    EXPECT_EQ (p.getLatencySamples(), pitchLatency);
    // Read a second time; the value must stay the same on repeated reads.
    EXPECT_EQ (p.getLatencySamples(), pitchLatency);

    // In the middle of a fade the load still switches at once.
    p.setPitchRatioMode (false);
    // One silent 256-sample block after turning the mode off leaves the switch in the middle of
    // its fade-out.
    harness.run (harness.replicate (std::vector<float> (256, 0.0f)), 256);
    ASSERT_EQ (p.getEngineSwitchState(), tonvek::EngineSwitch::State::fadingOut);
    load (p, documentWith ({ { "pitchRatioMode", "0" } }));
    EXPECT_FALSE (p.isPitchEngineActive());
    // The load ends the fade at once: the switch is idle and the Bode engine's latency is
    // reported.
    EXPECT_EQ (p.getEngineSwitchState(), tonvek::EngineSwitch::State::idle);
    EXPECT_EQ (p.getLatencySamples(), bodeLatency);
    EXPECT_EQ (p.getLatencySamples(), bodeLatency);
}
