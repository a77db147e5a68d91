#pragma once

#include "detection/KeyDetectTypes.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <optional>
#include <vector>

namespace TonvekKeyDetect
{
using Chroma = std::array<double, 36>;       ///< three bins per semitone, bin 0 = C
using PitchWeights = std::array<double, 12>; ///< one weight per pitch class, 0 = C

/** Scale masks over the 12 degrees above a tonic (index 0 = tonic). */
enum class Scale
{
    maj = 0, ///< major
    nat = 1, ///< natural minor
    har = 2, ///< harmonic minor
    dor = 3  ///< dorian
};

/** in / (1.35 out + in): how much of the weight lies inside the scale on `tonic`;
    0.5 when the weights are all zero. */
double tonicFit (const PitchWeights& weights, int tonic, Scale scale) noexcept;

/** The best of the natural, harmonic and dorian minor fits on `tonic`. */
double minorFamilyFit (const PitchWeights& weights, int tonic) noexcept;

/** How well a tonic's major or minor-family scale holds the weights, and which won. */
struct ScaleFit
{
    double fit = 0.5;
    bool minor = false;
};

/** Hann window over `length` samples of `frame`, zero padding, FFT: buffer[0 ... N/2]
    become the magnitudes of an N-point `fft` and the rest zeros (`buffer` holds 2N).
    Returns false, leaving `buffer` alone, for a frame whose RMS is below rmsFloor. */
bool hannMagnitudes (juce::dsp::FFT& fft, std::vector<float>& buffer, const float* frame, int length, double rmsFloor);

/** Turns mono audio into a root note with a major/minor flag, a confidence,
    a margin and up to three candidate roots.

    A 36-bin chroma of whitened spectral peaks is correlated against six
    stored key profiles. With the bass in play (Mix / loop, or Key from
    Bass) the key is that of the whole stretch: the chroma with the bass
    line's histogram (lowest strong partial, frame by frame) against the
    probe-tone profiles, the bass weighted. Worker thread only: the FFT
    buffers are members and are reused from call to call.
*/
class Detector
{
public:
    Detector();

    Result analyse (const float* samples, int count, double sampleRate, bool keyFromBass,
                    MaterialMode material, DetectBand band);

    /** Inserts into the candidate list (at most three, highest confidence first;
        one entry per root). */
    static void pushCandidate (Result& result, int root, bool minor, float confidence) noexcept;

    /** Makes a valid result's own root the first candidate. */
    static void ensurePrimaryCandidate (Result& result) noexcept;

    /** Divides by the largest value when it is positive. */
    static void normaliseUnitMax (Chroma& chroma) noexcept;

    /** sqrt (sum of squared deviations from mean): the spread used by the correlations. */
    static double stdOf (const Chroma& chroma, double mean) noexcept;

    /** The best of the major and minor-family fits of the weights on `root`, and
        whether the minor family won (a tie goes to minor). */
    static ScaleFit scaleFitAgainstWeights (const PitchWeights& weights, int root) noexcept;

    /** The root that a stage-1 or stage-2 profile shift stands for (a third of a
        semitone below C is still C). */
    static int rootOfShift (int shift) noexcept;

    /** Correlation of the chroma with profile `profileIndex` (0 ... 5) rotated by `shift` bins. */
    double correlate (const Chroma& chroma, int profileIndex, int shift) const noexcept;

    /** The profile stages on a finished chroma (after tuning alignment and the 0.2 floor). */
    Result keyFromChroma (const Chroma& chroma) const noexcept;

    /** A bass root, its confidence and a major/minor hint; `usable` when the root is
        confident enough to use. */
    struct BassEstimate
    {
        bool usable = false;
        int root = 0;
        float confidence = 0.0f;
        bool minor = false;
    };

    /** Lowest strong partial, frame by frame, weighed into a bass root. Uses the band
        of the last analyse call. */
    BassEstimate estimateBassRoot (const float* samples, int count, double sampleRate);

    /** How often each pitch class was the bass note over a stretch: in every frame and
        in the frames at the stretch's two ends, where phrases begin and resolve. Both
        sum to 1 when any frame had a bass note. */
    struct BassHistogram
    {
        PitchWeights whole {};
        PitchWeights ends {};
        int frames = 0;
    };

    /** The bass histogram of `samples`, from the lowest strong partial of each frame. */
    BassHistogram bassHistogramOf (const float* samples, int count, double sampleRate);

    /** The key of the whole stretch: the chroma with the bass histogram added, against
        the major and minor probe-tone profiles on every tonic, plus the bass evidence
        for that tonic. The tonic is the root the progression keeps returning to, so
        relative keys and the loudest bass note are told apart by the bass, never by
        the order of the pitch classes. */
    static Result keyOfStretch (const PitchWeights& weights, const BassHistogram& bass) noexcept;

    /** Uses `flag` to abandon an analysis early (an invalid result) when it becomes true. */
    void setCancelFlag (const std::atomic<bool>* flag) noexcept { cancelFlag = flag; }

    /** Auto material without a usable bass: the dominant pitch class, or the
        note it is the fifth of when that note is strong too. */
    static Result rootFromDominantPitchClass (const PitchWeights& weights) noexcept;

    /** Pitch-class weights of a chroma: each semitone's centre bin and its two neighbours. */
    static PitchWeights pitchWeightsOf (const Chroma& chroma) noexcept;

private:
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder; // 4096
    static constexpr int numBins = fftSize / 2;   // magnitudes 0 ... 2048

    struct Observation
    {
        float hz = 0.0f;
        float strength = 0.0f;
        float time = 0.0f;
        int pitchClass = 0;
        bool octaveConfirmed = false;
        bool fromRawPeak = false;
    };

    bool isCancelled() const noexcept { return cancelFlag != nullptr && cancelFlag->load (std::memory_order_relaxed); }

    /** correlate() with the chroma's mean and spread worked out beforehand. */
    double correlate (const Chroma& chroma, double chromaMean, double chromaSpread, int profileIndex, int shift) const noexcept;

    /** Adds every candidate of `from` to `into`. */
    static void pushAllCandidates (Result& into, const Result& from) noexcept;

    /** The stretch's chroma, tuning-aligned and floored; nothing when no frame was loud enough. */
    std::optional<Chroma> chromaFromAudio (const float* samples, int count, double sampleRate);
    void collectBassObservations (const float* samples, int count, double sampleRate, float upperHz);
    static Result bassFallback (const BassEstimate& bass, const PitchWeights& weights);

    juce::dsp::FFT fft { fftOrder };
    std::vector<float> fftBuffer;
    std::vector<float> whitened;
    std::vector<Observation> observations;

    BandLimits limits;

    std::array<Chroma, 6> profiles {};
    std::array<double, 6> profileMeans {};
    std::array<double, 6> profileSpreads {};

    const std::atomic<bool>* cancelFlag = nullptr;
};
} // namespace TonvekKeyDetect
