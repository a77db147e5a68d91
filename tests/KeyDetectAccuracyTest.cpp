// Detection accuracy on a labelled set made in code; the thresholds guard the
// figures measured when the detector was written.

#include "support/DetectionFixtures.h"
#include "support/TestOutput.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using TonvekKeyDetect::DetectBand;
using TonvekKeyDetect::MaterialMode;

namespace
{
constexpr double sampleRate = 44100.0;

struct Score
{
    int correct = 0;
    int total = 0;

    double percent() const { return total > 0 ? 100.0 * correct / total : 0.0; }
};

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const auto mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : 0.5 * (values[mid - 1] + values[mid]);
}
} // namespace

TEST (KeyDetectAccuracy, ChordProgressionsInAll24Keys)
{
    // I-IV-V-I (major) and i-iv-v-i (minor), 0.75 s per chord, chords in octave 4,
    // with a bass line of the chord roots in octave 2 or 3, or none.
    struct Config
    {
        const char* name;
        MaterialMode material;
        DetectBand band;
        bool keyFromBass;
        int bassOctave; // 0: no bass line
        double minimumPercent;
    };
    const Config configs[] = {
        { "mixFullBass3", MaterialMode::mixLoop, DetectBand::full, true, 3, 95.0 },
        { "mixFullBass2", MaterialMode::mixLoop, DetectBand::full, true, 2, 70.0 },
        { "autoFullNoBassLine", MaterialMode::automatic, DetectBand::full, true, 0, 95.0 },
        { "mixOctaves34Bass2", MaterialMode::mixLoop, DetectBand::octaves3And4, true, 2, 70.0 }, // chords alone: the bass lies below the band
        { "autoOctaves34NoBassLine", MaterialMode::automatic, DetectBand::octaves3And4, false, 0, 85.0 },
    };

    std::string table = "config: roots correct % (minimum)\n";
    PitchDetector detector;
    for (const auto& config : configs)
    {
        Score score;
        for (int key = 0; key < 12; ++key)
            for (bool minor : { false, true })
            {
                const auto audio = DetectionFixtures::progression (key, minor, sampleRate, 0.75, config.bassOctave > 0, std::max (config.bassOctave, 2));
                DetectionFixtures::capture (detector, audio, sampleRate);
                const auto estimate = detector.detectKeyFromRecent (3.0, config.keyFromBass, config.material, config.band);
                score.correct += estimate.valid && estimate.pitchClass == key ? 1 : 0;
                ++score.total;
            }

        table += std::string (config.name) + ": " + juce::String (score.percent(), 1).toStdString()
                 + " (" + juce::String (config.minimumPercent, 1).toStdString() + ")\n";
        EXPECT_GE (score.percent(), config.minimumPercent) << config.name << ": " << score.correct << "/" << score.total;
    }
    TestOutput::writeTable ("accuracy", table);
}

TEST (KeyDetectAccuracy, SingleNotesWithKnownCents)
{
    // Harmonic tones from E1 to E4 in steps of a minor third, each at -40 ... +40 cents,
    // one second each, analysed with the default settings (Single note, Octaves 3 & 4).
    Score score;
    std::vector<double> centsErrors;

    PitchDetector detector;
    for (int note = 28; note <= 64; note += 3)
        for (double cents : { -40.0, -20.0, 0.0, 20.0, 40.0 })
        {
            const auto audio = TestSignals::harmonicTone (DetectionFixtures::noteHz (note, cents), sampleRate, static_cast<int> (sampleRate),
                                                          { 1.0f, 0.6f, 0.4f, 0.25f });
            DetectionFixtures::capture (detector, audio, sampleRate);
            const auto estimate = detector.detectKeyFromRecent (1.0, true, MaterialMode::singleNote, DetectBand::octaves3And4);

            const auto ok = estimate.valid && estimate.pitchClass == note % 12;
            score.correct += ok ? 1 : 0;
            ++score.total;
            if (ok && estimate.centsValid)
                centsErrors.push_back (std::abs (static_cast<double> (estimate.cents) - cents));
        }

    const auto medianCentsError = median (centsErrors);
    TestOutput::writeTable ("accuracy", "roots correct %: " + juce::String (score.percent(), 1).toStdString()
                                            + "\nmedian |cents error|: " + juce::String (medianCentsError, 2).toStdString() + "\n");

    EXPECT_GE (score.percent(), 95.0) << score.correct << "/" << score.total;
    EXPECT_LE (medianCentsError, 2.0);
    EXPECT_LE (*std::max_element (centsErrors.begin(), centsErrors.end()), 10.0);
}
