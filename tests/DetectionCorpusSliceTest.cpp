// A small slice of the detection corpus (GM-bank instrument notes, chord loops with bass
// and drums, drum-and-bass grooves), rendered with fluidsynth at test time and measured
// with the detector and tempo estimate the plug-ins use. The bounds sit a little below
// what the slice measures today, so a rule change that loses accuracy fails here.

#include "detection/PitchDetector.h"
#include "processing/TempoEstimator.h"
#include "support/DetectionFixtures.h"
#include "support/TestAudioFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

using TonvekKeyDetect::DetectBand;
using TonvekKeyDetect::MaterialMode;

namespace
{
/** Rows of a labels.csv, one map per row. */
std::vector<std::map<juce::String, juce::String>> readLabels (const juce::File& file)
{
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    lines.removeEmptyStrings();
    std::vector<std::map<juce::String, juce::String>> rows;
    if (lines.isEmpty())
        return rows;
    const auto header = juce::StringArray::fromTokens (lines[0], ",", "");
    for (int i = 1; i < lines.size(); ++i)
    {
        const auto cells = juce::StringArray::fromTokens (lines[i], ",", "");
        std::map<juce::String, juce::String> row;
        for (int c = 0; c < header.size(); ++c)
            row[header[c]] = cells[c];
        rows.push_back (row);
    }
    return rows;
}

std::vector<float> monoOf (const AudioFileData& audio)
{
    std::vector<float> mono (audio.channels.empty() ? 0 : audio.channels[0].size());
    for (const auto& channel : audio.channels)
        for (size_t i = 0; i < mono.size(); ++i)
            mono[i] += channel[i] / static_cast<float> (audio.channels.size());
    return mono;
}

struct Tally
{
    int correct = 0, total = 0;
    void add (bool ok)
    {
        correct += ok ? 1 : 0;
        ++total;
    }
    double percent() const { return total > 0 ? 100.0 * correct / total : 0.0; }
};

/** Renders one set of the slice into its own folder (test cases may run in parallel). */
juce::File sliceFolder (const juce::String& set)
{
    const auto dir = juce::File (TONVEK_TEST_OUTPUT_DIR).getChildFile ("detection-corpus-slice-" + set);
    dir.deleteRecursively();
    const auto command = juce::String ("/usr/bin/python3 \"") + TONVEK_CORPUS_SCRIPT + "\" \"" + dir.getFullPathName()
                         + "\" --slice --rates 44100 --sets " + set + " > /dev/null 2>&1";
    EXPECT_EQ (std::system (command.toRawUTF8()), 0) << command;
    return dir;
}

void writeTable (const juce::String& name, const juce::String& text)
{
    const auto dir = juce::File (TONVEK_TEST_OUTPUT_DIR);
    dir.createDirectory();
    dir.getChildFile (name).replaceWithText (text);
}
} // namespace

TEST (DetectionCorpusSlice, SingleNotesNamedInEveryBand)
{
    const auto folder = sliceFolder ("notes");
    const auto rows = readLabels (folder.getChildFile ("notes/labels.csv"));
    ASSERT_GE (rows.size(), 10u);

    PitchDetector detector;
    Tally full, limited;
    std::vector<double> centsErrors;
    juce::String table ("file, expected, cents, full, cents, octaves 3 & 4\n");
    for (const auto& row : rows)
    {
        const auto audio = readAudio (folder.getChildFile (row.at ("file")));
        ASSERT_FALSE (audio.channels.empty()) << row.at ("file");
        DetectionFixtures::capture (detector, monoOf (audio), audio.sampleRate);
        const auto expected = row.at ("pitch_class").getIntValue();
        const auto a = detector.detectKeyFromRecent (1.5, true, MaterialMode::singleNote, DetectBand::full);
        const auto b = detector.detectKeyFromRecent (1.5, true, MaterialMode::singleNote, DetectBand::octaves3And4);
        full.add (a.valid && a.pitchClass == expected);
        // Outside the band the right note or nothing; never a confident wrong note.
        limited.add (! b.valid || b.pitchClass == expected);
        // The label is the pitch the note sounds at, measured on the render.
        const auto expectedCents = row.at ("cents").getDoubleValue();
        if (a.valid && a.pitchClass == expected && a.centsValid)
            centsErrors.push_back (std::abs (static_cast<double> (a.cents) - expectedCents));
        table << row.at ("file") << ", " << expected << ", " << expectedCents << ", " << (a.valid ? a.pitchClass : -1) << ", "
              << a.cents << ", " << (b.valid ? b.pitchClass : -1) << "\n";
    }
    std::sort (centsErrors.begin(), centsErrors.end());
    const auto medianCents = centsErrors.empty() ? 100.0 : centsErrors[centsErrors.size() / 2];
    table << "full " << full.percent() << " %, octaves 3 & 4 " << limited.percent() << " %, median |cents error| " << medianCents << "\n";
    writeTable ("detection-slice-notes.txt", table);

    // Every note of the slice is named (the full corpus: 100 % at 44.1, 48 and 96 kHz).
    // Before the search reached the whole range, a third of these were named wrong.
    EXPECT_EQ (full.correct, full.total);
    EXPECT_GE (limited.percent(), 90.0) << limited.correct << "/" << limited.total;
    // Measured over every frame of the note from its lowest partials: 0.4 cents here. One
    // frame's peak, refined with stretched upper partials, gave 2.1 here (17 on high piano).
    EXPECT_LE (medianCents, 1.0);
}

TEST (DetectionCorpusSlice, LoopKeysInMixAndAuto)
{
    const auto folder = sliceFolder ("loops");
    const auto rows = readLabels (folder.getChildFile ("loops/labels.csv"));
    ASSERT_GE (rows.size(), 6u);

    PitchDetector detector;
    std::map<juce::String, Tally> tallies;
    juce::String table ("file, tonic, mix full, mix octaves 3 & 4, auto octaves 3 & 4\n");
    for (const auto& row : rows)
    {
        const auto audio = readAudio (folder.getChildFile (row.at ("file")));
        ASSERT_FALSE (audio.channels.empty()) << row.at ("file");
        DetectionFixtures::capture (detector, monoOf (audio), audio.sampleRate);
        const auto tonic = row.at ("tonic").getIntValue();
        table << row.at ("file") << ", " << tonic;
        for (const auto& [name, material, band] : { std::tuple { "mixFull", MaterialMode::mixLoop, DetectBand::full },
                                                    std::tuple { "mixOctaves34", MaterialMode::mixLoop, DetectBand::octaves3And4 },
                                                    std::tuple { "autoOctaves34", MaterialMode::automatic, DetectBand::octaves3And4 } })
        {
            const auto e = detector.detectKeyFromRecent (8.0, true, material, band);
            tallies[name].add (e.valid && e.pitchClass == tonic);
            table << ", " << (e.valid ? e.pitchClass : -1);
        }
        table << "\n";
    }
    for (const auto& [name, tally] : tallies)
        table << name << " " << tally.percent() << " %\n";
    writeTable ("detection-slice-loops.txt", table);

    // The key of the whole stretch names 7 or 8 of these 8 loops in every setting (the full
    // corpus: 94 ... 98 % at 44.1 and 48 kHz); one more miss fails.
    EXPECT_GE (tallies["mixFull"].percent(), 85.0);
    EXPECT_GE (tallies["mixOctaves34"].percent(), 85.0);
    EXPECT_GE (tallies["autoOctaves34"].percent(), 85.0);
}

TEST (DetectionCorpusSlice, GrooveTemposAtSmallAndLargeBlocks)
{
    const auto folder = sliceFolder ("tempo");
    const auto rows = readLabels (folder.getChildFile ("tempo/labels.csv"));
    ASSERT_GE (rows.size(), 6u);

    std::map<int, Tally> acc1, acc2, noBeat;
    juce::String table ("file, expected, block, measured\n");
    for (const auto& row : rows)
    {
        const auto audio = readAudio (folder.getChildFile (row.at ("file")));
        ASSERT_FALSE (audio.channels.empty()) << row.at ("file");
        const auto& left = audio.channels[0];
        const auto* right = audio.channels.size() > 1 ? audio.channels[1].data() : nullptr;
        const auto expected = row.at ("bpm").getDoubleValue();
        for (auto block : { 64, 512 })
        {
            tonvek::TempoEstimator estimator;
            double bpm = 120.0;
            for (size_t start = 0; start + static_cast<size_t> (block) <= left.size(); start += static_cast<size_t> (block))
                if (const auto next = estimator.process (left.data() + start, right != nullptr ? right + start : nullptr, block, audio.sampleRate, bpm))
                    bpm = *next;
            const auto measured = estimator.hasMeasured() ? bpm : 0.0;
            table << row.at ("file") << ", " << expected << ", " << block << ", " << measured << "\n";
            if (expected <= 0.0)
            {
                noBeat[block].add (measured == 0.0);
                continue;
            }
            const auto within = [&] (double factor) { return std::abs (measured - factor * expected) <= 0.04 * factor * expected; };
            acc1[block].add (within (1.0));
            acc2[block].add (within (1.0) || within (2.0) || within (0.5) || within (3.0) || within (1.0 / 3.0));
        }
    }
    writeTable ("detection-slice-tempo.txt", table);

    for (auto block : { 64, 512 })
    {
        SCOPED_TRACE (block);
        // Before the fixed time step: 7 % (64) and 19 % (512) Acc1 on the full corpus.
        EXPECT_GE (acc1[block].percent(), 75.0) << acc1[block].correct << "/" << acc1[block].total;
        EXPECT_GE (acc2[block].percent(), 85.0) << acc2[block].correct << "/" << acc2[block].total;
        // Held strings whose swells and sample loops once read as 95 and 130 BPM.
        EXPECT_GE (noBeat[block].total, 2);
        EXPECT_EQ (noBeat[block].correct, noBeat[block].total);
    }
}
