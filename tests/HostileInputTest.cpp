// Hostile input from outside the process: state blobs, .more files and typed
// texts. The seeds of the fuzz targets (tests/fuzz/corpus) are replayed here
// so that every test build checks them, not only the sanitizer tree. A seed's
// name says what must happen: "reject-" changes nothing, "accept-" loads,
// "hostile-" may do either; every one leaves a processor within its limits
// that still renders clean audio.

#include "motionrec/TimelineFile.h"
#include "processing/TypedInput.h"
#include "support/ProcessorHarness.h"
#include "support/ProcessorInvariants.h"
#include "support/TestSignals.h"
#include "targeting/NoteUtils.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
constexpr double sampleRate = 44100.0;

std::vector<juce::File> seedsOf (const char* kind)
{
    auto files = juce::File (TONVEK_FUZZ_CORPUS_DIR).getChildFile (kind).findChildFiles (juce::File::findFiles, false);
    std::sort (files.begin(), files.end());
    return { files.begin(), files.end() };
}

bool named (const juce::File& file, const char* prefix)
{
    return file.getFileName().startsWith (prefix);
}

juce::MemoryBlock stateOf (TonvekAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** Half a second of a 0.5 sine through the processor: every sample finite
    and within 4 (the engines may add a few dB, never more). */
std::string renderViolation (ProcessorHarness& harness)
{
    const auto out = harness.run (harness.replicate (TestSignals::sine (330.0, sampleRate, 22050)), 512);
    juce::AudioBuffer<float> buffer (harness.numChannels, 22050);
    for (int ch = 0; ch < harness.numChannels; ++ch)
        buffer.copyFrom (ch, 0, out[static_cast<size_t> (ch)].data(), 22050);
    return ProcessorInvariants::findAudioViolation (buffer, 22050, 4.0f);
}
} // namespace

TEST (HostileInput, StateBlobsLoadWithinLimitsOrChangeNothing)
{
    const auto seeds = seedsOf ("state");
    ASSERT_GE (seeds.size(), 20u);

    for (const auto& seed : seeds)
    {
        SCOPED_TRACE (seed.getFileName().toStdString());
        juce::MemoryBlock blob;
        ASSERT_TRUE (seed.loadFileAsData (blob));

        ProcessorHarness harness (2, sampleRate, 512);
        auto& processor = *harness.processor;
        processor.setTargetMidiNote (100, false); // no accepted seed loads 100
        const auto before = stateOf (processor);

        processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        harness.prepare(); // as a host does after restoring a state

        const auto loaded = stateOf (processor);
        if (named (seed, "reject-"))
        {
            EXPECT_EQ (loaded, before) << "a rejected blob changed the state";
        }
        if (named (seed, "accept-"))
        {
            EXPECT_NE (processor.getFields().targetMidi.load(), 100) << "an accepted blob did not load";
        }

        EXPECT_EQ (ProcessorInvariants::findStateViolation (processor), "");

        // What was loaded saves and loads back byte for byte.
        processor.setStateInformation (loaded.getData(), static_cast<int> (loaded.getSize()));
        EXPECT_EQ (stateOf (processor), loaded);

        EXPECT_EQ (renderViolation (harness), "");
    }
}

TEST (HostileInput, MoreFilesImportWithinLimitsOrChangeNothing)
{
    using Engine = TonvekMotionRecEngine;
    const auto seeds = seedsOf ("more");
    ASSERT_GE (seeds.size(), 15u);

    for (const auto& seed : seeds)
    {
        SCOPED_TRACE (seed.getFileName().toStdString());

        ProcessorHarness harness (2, sampleRate, 512, true);
        auto& engine = harness.processor->getMotionRec();
        Engine::TimelineSet before, after;
        engine.copyTimelines (before);

        const auto outcome = tonvek::TimelineFile::importFromFile (engine, seed);
        engine.copyTimelines (after);

        if (named (seed, "reject-"))
        {
            EXPECT_EQ (outcome.status, tonvek::TimelineFile::Outcome::Status::failed);
            EXPECT_EQ (outcome.message, juce::String (tonvek::TimelineFile::importErrorMessage));
            EXPECT_EQ (after.stepCount, before.stepCount);
            EXPECT_EQ (after.loopLengthPpq, before.loopLengthPpq);
            EXPECT_EQ (after.lanes, before.lanes);
        }
        if (named (seed, "accept-"))
        {
            ASSERT_TRUE (outcome.succeeded()) << outcome.message;
            EXPECT_GE (after.stepCount, 1);
            EXPECT_LE (after.stepCount, Engine::maxStepCount);
            EXPECT_GE (after.loopLengthPpq, 1.0);
            EXPECT_LE (after.loopLengthPpq, 1024.0);
            EXPECT_GE (engine.customLoopMinutes.load(), 0.01);
            EXPECT_LE (engine.customLoopMinutes.load(), engine.maxCustomLoopMinutes.load());
            for (const auto& lane : after.lanes)
                for (const auto value : lane)
                    ASSERT_TRUE (std::isfinite (value));
        }

        // Whatever was loaded plays back into a processor that stays within its limits.
        for (int i = 0; i < Engine::numLanes; ++i)
            engine.setLaneFlags (Engine::laneAt (i), true, true, false);
        engine.setMasterFlags (true, true, false);
        EXPECT_EQ (renderViolation (harness), "");
        EXPECT_EQ (ProcessorInvariants::findStateViolation (*harness.processor), "");
    }
}

TEST (HostileInput, TypedTextsKeepTheProcessorWithinLimits)
{
    const auto seeds = seedsOf ("text");
    ASSERT_GE (seeds.size(), 20u);

    // One processor per knob mode takes every text in turn, as an editor does.
    ProcessorHarness original (1, sampleRate, 512), custom (1, sampleRate, 512);
    custom.processor->setCustomKnobMode (true);

    for (const auto& seed : seeds)
    {
        SCOPED_TRACE (seed.getFileName().toStdString());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (seed.getSize() == 0 || seed.loadFileAsData (bytes));
        const auto* chars = static_cast<const char*> (bytes.getData());
        const auto length = bytes.isEmpty() ? 0 : static_cast<int> (strnlen (chars, bytes.getSize()));
        ASSERT_TRUE (juce::CharPointer_UTF8::isValidString (chars, length)) << "a text field gives valid UTF-8";
        const auto text = juce::String::fromUTF8 (chars, length);

        const auto note = TonvekNoteUtils::nameToMidi (text);
        if (note != TonvekNoteUtils::invalidNote)
        {
            EXPECT_GE (note, TonvekNoteUtils::lowestNote);
            EXPECT_LE (note, TonvekNoteUtils::highestNote);
            EXPECT_EQ (TonvekNoteUtils::nameToMidi (TonvekNoteUtils::midiToName (note)), note);
        }
        EXPECT_FALSE (std::isnan (TonvekNoteUtils::parseHzText (text)));

        for (auto* harness : { &original, &custom })
        {
            auto& processor = *harness->processor;
            const auto typed = tonvek::TypedInput::applyTypedInput (processor, text);
            EXPECT_TRUE (std::isfinite (typed.knobHz));
            const auto key = tonvek::TypedInput::applyDetectedKeyText (processor, text);
            EXPECT_TRUE (std::isfinite (key.knobHz));

            EXPECT_EQ (ProcessorInvariants::findStateViolation (processor), "") << (harness == &custom ? "Custom" : "Original");
            EXPECT_EQ (renderViolation (*harness), "");
        }
    }
}
