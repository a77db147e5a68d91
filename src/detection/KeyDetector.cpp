#include "detection/KeyDetector.h"

#include "core/Index.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace TonvekKeyDetect
{
namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    /** Semitone values of the six key profiles, tonic first. P0 major and P1 ... P3
        minor for the first stage; P4 major and P5 minor for the second. They are the
        detector's own, kept from its first design and not from a published study:
        P0 ... P2 weigh tonic, fifth and third over the other scale degrees, P3 is the
        tonic alone, and P4 and P5 all but zero the notes outside the scale. The key of
        a whole stretch uses the published probe-tone profiles below instead. */
    constexpr double kProfileSemitones[6][12] = {
        { 1, 0.175955, 0.472545, 0.232273, 0.586545, 0.490909, 0.200818, 0.786182, 0.194045, 0.438591, 0.325273, 0.372773 },
        { 1, 0.201808, 0.422769, 0.541615, 0.2085, 0.453269, 0.188192, 0.767, 0.393808, 0.192808, 0.505731, 0.309846 },
        { 1, 0.08, 0.28, 0.32, 0.58, 0.3, 0.08, 0.78, 0.22, 0.28, 0.42, 0.18 },
        { 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
        { 2.88439, 0.00016661, 2.07013, 0.000606213, 1.99256, 0.891658, 0.282759, 3.78019, 0.000506, 1.17425, 0.000266823, 1.78737 },
        { 2.80216, 0.000153835, 2.02839, 1.97962, 0.000153835, 0.823137, 0.27586, 3.73182, 0.82363, 0.27586, 0.359921, 1.39321 },
    };

    constexpr bool kProfileMinor[6] = { false, true, true, true, false, true };

    constexpr int kMaxPeaks = 60; ///< whitened peaks per frame: a dense chord's partials with room to spare

    // Chroma.
    constexpr double kChromaHopSeconds = 0.1;  ///< a frame every 100 ms (at least a quarter frame apart)
    constexpr double kChromaLowHz = 200.0;     ///< the full band's chroma starts above the bass, which the bass line reads
    constexpr double kChromaRmsFloor = 0.002;  ///< quieter frames (-54 dBFS RMS) hold no chord
    constexpr int kWhiteningReach = 5;         ///< bins on either side that a bin is whitened against
    constexpr double kWhiteningFloor = 1.0e-3; ///< -60 dB of the frame's loudest bin: rounding noise stays noise
    constexpr float kMinWhitenedPeak = 1.0e-5f;
    constexpr double kMiddleCHz = 261.6256; ///< chroma bin 0 is C
    constexpr double kSpreadBins = 1.5;     ///< a partial spreads over half a semitone either side, raised-cosine
    constexpr double kChromaFloor = 0.2;    ///< chroma bins below this share of the largest are noise

    // Profile stages.
    constexpr float kMinCandidateConfidence = 0.05f; ///< weaker candidates are not listed (a first one always is)
    constexpr float kMinPrimaryConfidence = 0.06f;   ///< a valid result's own root is listed at least this sure
    constexpr double kMinCorrelation = 0.05;         ///< a stage's best correlation below this finds no key
    constexpr float kClearStage1Margin = 0.1f;       ///< stage 1 this far ahead of its runner-up needs no stage 2
    constexpr float kStage2MarginLead = 0.04f;       ///< stage 2 overrules stage 1 with this much more margin ...
    constexpr float kStage2ConfidenceSlack = 0.02f;  ///< ... and at most this much less confidence

    // Auto material without a key: one pitch class dominates.
    constexpr double kDominantShare = 0.42;        ///< of all pitch-class weight: the bass line decides
    constexpr float kUsableBassConfidence = 0.14f; ///< a bass root less sure than this falls back to the dominant class
    constexpr float kMinBassRootConfidence = 0.2f;
    constexpr double kFifthBelowShare = 0.35;         ///< a fifth below the dominant with this share of its weight is the root
    constexpr double kMinAltConfidence = 0.08;        ///< the other candidates' confidence range ...
    constexpr double kMaxAltConfidence = 0.85;        ///< ... never as sure as the root
    constexpr double kMaxDominantAltConfidence = 0.9; ///< the dominant class itself, when its fifth below is the root

    /** Probe-tone ratings of the 12 degrees in a major and a minor context, tonic first:
        C. L. Krumhansl and E. J. Kessler, "Tracing the dynamic changes in perceived tonal
        organization in a spatial representation of musical keys", Psychological Review 89
        (1982), 334-368. */
    constexpr double kProbeToneMajor[12] = { 6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88 };
    constexpr double kProbeToneMinor[12] = { 6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17 };

    /** The bass histogram's share in the chroma that meets the profiles: the bass sounds
        the chord roots, which the whitened treble peaks underrate. */
    constexpr double kBassInChroma = 0.5;

    /** Extra score per unit of the tonic's share of all bass frames: the tonic is the
        bass note a progression dwells on. */
    constexpr double kBassShareEvidence = 0.5;

    /** Extra score per unit of the tonic's share of the bass frames at the ends of the
        stretch: phrases start on and resolve to the tonic. */
    constexpr double kBassEndsEvidence = 1.0;

    /** The fraction of the stretch at either end whose bass notes count as phrase ends. */
    constexpr double kEndFraction = 0.12;

    /** Pearson correlation of 12 weights with a profile rotated onto `tonic`. */
    double correlateTwelve (const PitchWeights& weights, const double (&profile)[12], int tonic) noexcept
    {
        double meanW = 0.0, meanP = 0.0;
        for (int i = 0; i < 12; ++i)
        {
            meanW += weights[static_cast<size_t> (i)];
            meanP += profile[i];
        }
        meanW /= 12.0;
        meanP /= 12.0;

        double sum = 0.0, spreadW = 0.0, spreadP = 0.0;
        for (int i = 0; i < 12; ++i)
        {
            const auto w = weights[static_cast<size_t> (i)] - meanW;
            const auto p = profile[((i - tonic) % 12 + 12) % 12] - meanP;
            sum += w * p;
            spreadW += w * w;
            spreadP += p * p;
        }

        return spreadW > 1.0e-18 && spreadP > 1.0e-18 ? sum / std::sqrt (spreadW * spreadP) : 0.0;
    }

    double meanOf (const Chroma& chroma) noexcept
    {
        double sum = 0.0;
        for (auto v : chroma)
            sum += v;
        return sum / 36.0;
    }

    using tonvek::toFloat;

    /** A valid major result with one candidate, its root; the confidence doubles as the margin. */
    Result singleRootResult (int root, float confidence) noexcept
    {
        Result result;
        result.root = root;
        result.minor = false;
        result.confidence = confidence;
        result.margin = confidence;
        result.valid = true;
        Detector::pushCandidate (result, root, false, confidence);
        return result;
    }
} // namespace

bool hannMagnitudes (juce::dsp::FFT& fft, std::vector<float>& buffer, const float* frame, int length, double rmsFloor)
{
    double energy = 0.0;
    for (int i = 0; i < length; ++i)
        energy += static_cast<double> (frame[i]) * static_cast<double> (frame[i]);

    if (std::sqrt (energy / std::max (length, 1)) < rmsFloor)
        return false;

    std::fill (buffer.begin(), buffer.end(), 0.0f);
    const auto denominator = static_cast<double> (std::max (length, 2) - 1);
    for (int i = 0; i < length; ++i)
        buffer[static_cast<size_t> (i)] = toFloat (0.5 * (1.0 - std::cos (2.0 * pi * i / denominator)) * static_cast<double> (frame[i]));

    fft.performRealOnlyForwardTransform (buffer.data(), true);

    // In place: bin k reads entries 2k and 2k + 1, which lie at or after k.
    const auto numBins = static_cast<size_t> (fft.getSize() / 2);
    for (size_t k = 0; k <= numBins; ++k)
        buffer[k] = std::hypot (buffer[2 * k], buffer[2 * k + 1]);
    std::fill (buffer.begin() + static_cast<std::ptrdiff_t> (numBins + 1), buffer.end(), 0.0f);
    return true;
}

Detector::Detector()
    : fftBuffer (static_cast<size_t> (2 * fftSize), 0.0f)
    , whitened (static_cast<size_t> (numBins + 1), 0.0f)
{
    // Each profile is stretched to 36 bins by linear interpolation between semitones.
    for (size_t p = 0; p < 6; ++p)
    {
        for (int s = 0; s < 12; ++s)
        {
            const auto a = kProfileSemitones[p][s];
            const auto b = kProfileSemitones[p][(s + 1) % 12];
            profiles[p][static_cast<size_t> (3 * s)] = a;
            profiles[p][static_cast<size_t> (3 * s + 1)] = (2.0 * a + b) / 3.0;
            profiles[p][static_cast<size_t> (3 * s + 2)] = (a + 2.0 * b) / 3.0;
        }

        profileMeans[p] = meanOf (profiles[p]);
        profileSpreads[p] = stdOf (profiles[p], profileMeans[p]);
    }

    observations.reserve (2048);
}

//==============================================================================
void Detector::pushCandidate (Result& result, int root, bool minor, float confidence) noexcept
{
    auto& list = result.candidates;
    auto& count = result.candidateCount;

    if (confidence <= kMinCandidateConfidence && count > 0)
        return;

    const auto sortList = [&] {
        std::stable_sort (list.begin(), list.begin() + count,
                          [] (const Candidate& a, const Candidate& b) { return a.confidence > b.confidence; });
    };

    for (int i = 0; i < count; ++i)
    {
        auto& entry = list[static_cast<size_t> (i)];
        if (entry.root == root)
        {
            if (confidence > entry.confidence)
            {
                entry.confidence = confidence;
                entry.minor = minor;
                sortList();
            }
            return;
        }
    }

    if (count < 3)
    {
        list[static_cast<size_t> (count++)] = { root, minor, confidence };
    }
    else
    {
        auto lowest = std::min_element (list.begin(), list.end(),
                                        [] (const Candidate& a, const Candidate& b) { return a.confidence < b.confidence; });
        if (confidence <= lowest->confidence)
            return;
        *lowest = { root, minor, confidence };
    }

    sortList();
}

void Detector::pushAllCandidates (Result& into, const Result& from) noexcept
{
    for (int i = 0; i < from.candidateCount; ++i)
    {
        const auto& c = from.candidates[static_cast<size_t> (i)];
        pushCandidate (into, c.root, c.minor, c.confidence);
    }
}

void Detector::ensurePrimaryCandidate (Result& result) noexcept
{
    if (! result.valid)
        return;

    const Candidate primary { result.root, result.minor, std::max (result.confidence, kMinPrimaryConfidence) };
    pushCandidate (result, primary.root, primary.minor, primary.confidence);

    auto& list = result.candidates;
    for (int i = 1; i < result.candidateCount; ++i)
    {
        if (list[static_cast<size_t> (i)].root == result.root)
        {
            std::rotate (list.begin(), list.begin() + i, list.begin() + i + 1);
            break;
        }
    }

    if (result.candidateCount > 0 && list[0].root == result.root)
        return;

    if (result.candidateCount >= 3)
    {
        list[0] = primary;
    }
    else
    {
        std::copy_backward (list.begin(), list.begin() + result.candidateCount, list.begin() + result.candidateCount + 1);
        list[0] = primary;
        ++result.candidateCount;
    }
}

void Detector::normaliseUnitMax (Chroma& chroma) noexcept
{
    const auto top = *std::max_element (chroma.begin(), chroma.end());
    if (top > 0.0)
        for (auto& v : chroma)
            v /= top;
}

double Detector::stdOf (const Chroma& chroma, double mean) noexcept
{
    double sum = 0.0;
    for (auto v : chroma)
        sum += (v - mean) * (v - mean);
    return std::sqrt (sum);
}

ScaleFit Detector::scaleFitAgainstWeights (const PitchWeights& weights, int root) noexcept
{
    double total = 0.0;
    for (auto w : weights)
        total += w;

    if (total <= 1.0e-18)
        return {};

    const auto major = tonicFit (weights, root, Scale::maj);
    const auto minorFit = minorFamilyFit (weights, root);
    return { std::max (major, minorFit), major <= minorFit };
}

int Detector::rootOfShift (int shift) noexcept
{
    return static_cast<int> (std::lround (shift * 12.0 / 36.0)) % 12;
}

PitchWeights Detector::pitchWeightsOf (const Chroma& chroma) noexcept
{
    // After tuning alignment semitone s is centred on bin 3s; bin 3s + 2 lies a
    // third of a semitone below s + 1 and belongs to it, so each pitch class
    // takes its centre bin and the bins on either side.
    PitchWeights weights {};
    for (size_t s = 0; s < 12; ++s)
        weights[s] = chroma[(3 * s + 35) % 36] + chroma[3 * s] + chroma[3 * s + 1];
    return weights;
}

double Detector::correlate (const Chroma& chroma, int profileIndex, int shift) const noexcept
{
    const auto mean = meanOf (chroma);
    return correlate (chroma, mean, stdOf (chroma, mean), profileIndex, shift);
}

double Detector::correlate (const Chroma& chroma, double chromaMean, double chromaSpread, int profileIndex, int shift) const noexcept
{
    const auto p = static_cast<size_t> (profileIndex);
    if (chromaSpread <= 1.0e-12 || profileSpreads[p] <= 1.0e-12)
        return 0.0;

    double sum = 0.0;
    for (int k = 0; k < 36; ++k)
        sum += (chroma[static_cast<size_t> (k)] - chromaMean)
               * (profiles[p][static_cast<size_t> (((k - shift) % 36 + 36) % 36)] - profileMeans[p]);

    return sum / (chromaSpread * profileSpreads[p]);
}

//==============================================================================
std::optional<Chroma> Detector::chromaFromAudio (const float* samples, int count, double sampleRate)
{
    const auto frameLen = std::min (count, fftSize);
    const auto hop = std::max (static_cast<int> (roundHalfEven (kChromaHopSeconds * sampleRate)), frameLen / 4);
    const auto binHz = sampleRate / fftSize;

    const auto lo = limits.limited ? static_cast<double> (limits.lowHz) : kChromaLowHz;
    const auto hi = static_cast<double> (limits.limited ? limits.highHz : kHighestReadHz);
    const auto kLo = std::max (1, static_cast<int> (std::ceil (lo / binHz)));
    const auto kHi = std::min (static_cast<int> (std::floor (hi / binHz)), numBins - 1);

    Chroma sum {};
    int frames = 0;

    struct Peak
    {
        int bin;
        float value;
    };
    std::array<Peak, kMaxPeaks> peaks {};

    for (int start = 0; start + frameLen <= count; start += hop)
    {
        if (isCancelled())
            return std::nullopt;

        if (! hannMagnitudes (fft, fftBuffer, samples + start, frameLen, kChromaRmsFloor))
            continue;

        // Whitening: each bin against the loudest bin within five on either side.
        // The reference never drops below -60 dB of the frame's loudest bin, or
        // the rounding noise between partials would whiten into full-size peaks.
        const auto frameMax = static_cast<double> (*std::max_element (fftBuffer.begin() + kLo, fftBuffer.begin() + kHi + 1));
        std::fill (whitened.begin(), whitened.end(), 0.0f);
        for (int k = kLo; k <= kHi; ++k)
        {
            const auto from = std::clamp (k - kWhiteningReach, 1, numBins);
            const auto to = std::clamp (k + kWhiteningReach, 1, numBins);
            const auto localMax = std::max (static_cast<double> (*std::max_element (fftBuffer.begin() + from, fftBuffer.begin() + to + 1)),
                                            kWhiteningFloor * frameMax);
            whitened[static_cast<size_t> (k)] = toFloat (static_cast<double> (fftBuffer[static_cast<size_t> (k)]) / (1.0e-12 + localMax));
        }

        int numPeaks = 0;
        for (int k = kLo + 1; k < kHi; ++k)
        {
            const auto v = whitened[static_cast<size_t> (k)];
            if (v < kMinWhitenedPeak || ! (v > whitened[static_cast<size_t> (k - 1)]) || v < whitened[static_cast<size_t> (k + 1)])
                continue;

            if (numPeaks < kMaxPeaks)
            {
                peaks[static_cast<size_t> (numPeaks++)] = { k, v };
            }
            else
            {
                auto smallest = std::min_element (peaks.begin(), peaks.end(), [] (const Peak& a, const Peak& b) { return a.value < b.value; });
                if (v > smallest->value)
                    *smallest = { k, v };
            }
        }

        Chroma frameChroma {};
        for (int i = 0; i < numPeaks; ++i)
        {
            const auto& peak = peaks[static_cast<size_t> (i)];

            // A bin is 10.8 Hz wide at 44.1 kHz, over half a semitone at 300 Hz: the
            // partial is placed between bins, at the vertex of a parabola through
            // the peak and its neighbours, so that it lands in its own chroma bin.
            auto refined = static_cast<double> (peak.bin);
            {
                const auto a = static_cast<double> (fftBuffer[static_cast<size_t> (peak.bin - 1)]);
                const auto b = static_cast<double> (fftBuffer[static_cast<size_t> (peak.bin)]);
                const auto c = static_cast<double> (fftBuffer[static_cast<size_t> (peak.bin + 1)]);
                const auto d = a - 2.0 * b + c;
                if (b >= a && b >= c && std::abs (d) > 1.0e-12)
                    refined += 0.5 * (a - c) / d;
            }
            const auto f = refined * binHz;
            if (f < static_cast<double> (kLowestNoteHz) || f > static_cast<double> (kHighestReadHz))
                continue;

            auto p = 3.0 * std::fmod (12.0 * std::log2 (f / kMiddleCHz), 12.0);
            if (p < 0.0)
                p += 36.0;

            for (auto b = static_cast<int> (std::floor (p - kSpreadBins)); b <= static_cast<int> (std::ceil (p + kSpreadBins)); ++b)
            {
                const auto distance = std::abs (b - p);
                const auto d = std::min (distance, 36.0 - distance);
                if (d <= kSpreadBins)
                    frameChroma[static_cast<size_t> ((b % 36 + 36) % 36)] += (0.5 * std::cos (pi * d / kSpreadBins) + 0.5) * static_cast<double> (peak.value);
            }
        }

        normaliseUnitMax (frameChroma);
        for (size_t b = 0; b < 36; ++b)
            sum[b] += frameChroma[b];
        ++frames;
    }

    if (frames == 0)
        return std::nullopt;

    for (auto& v : sum)
        v /= frames;

    // Tuning alignment: move the bin phase that holds the most energy onto the semitones.
    std::array<double, 3> phaseSums {};
    for (size_t s = 0; s < 12; ++s)
        for (size_t ph = 0; ph < 3; ++ph)
            phaseSums[ph] += sum[3 * s + ph];

    const auto phase = static_cast<size_t> (std::distance (phaseSums.begin(), std::max_element (phaseSums.begin(), phaseSums.end())));
    Chroma chroma {};
    for (size_t j = 0; j < 36; ++j)
        chroma[j] = sum[(j + phase) % 36];

    normaliseUnitMax (chroma);
    for (auto& v : chroma)
        if (v < kChromaFloor)
            v = 0.0;

    return chroma;
}

//==============================================================================
Result Detector::keyFromChroma (const Chroma& chroma) const noexcept
{
    const auto mean = meanOf (chroma);
    const auto spread = stdOf (chroma, mean);

    // Stage 1: every shift of the major profile and the three minor profiles.
    Result stage1;
    for (int shift = 0; shift < 36; ++shift)
        for (int p = 0; p < 4; ++p)
            pushCandidate (stage1, rootOfShift (shift), kProfileMinor[p], toFloat (correlate (chroma, mean, spread, p, shift)));

    if (stage1.candidateCount > 0)
    {
        const auto c0 = stage1.candidates[0].confidence;
        stage1.root = stage1.candidates[0].root;
        stage1.minor = stage1.candidates[0].minor;
        stage1.confidence = c0;
        stage1.margin = stage1.candidateCount == 1 ? 1.0f
                                                   : (c0 <= 1.0e-9f ? 1.0f : (c0 - stage1.candidates[1].confidence) / c0);
        stage1.valid = c0 > static_cast<float> (kMinCorrelation);
    }

    if (stage1.valid && stage1.margin >= kClearStage1Margin)
    {
        ensurePrimaryCandidate (stage1);
        return stage1;
    }

    // Stage 2: the sharper second-stage profiles; the minor one wins ties.
    std::array<std::array<double, 36>, 2> scores {};
    for (int shift = 0; shift < 36; ++shift)
        for (size_t p = 0; p < 2; ++p)
            scores[p][static_cast<size_t> (shift)] = correlate (chroma, mean, spread, 4 + static_cast<int> (p), shift);

    std::array<size_t, 2> bestShift {};
    for (size_t p = 0; p < 2; ++p)
        bestShift[p] = static_cast<size_t> (std::distance (scores[p].begin(), std::max_element (scores[p].begin(), scores[p].end())));

    const auto winner = scores[1][bestShift[1]] >= scores[0][bestShift[0]] ? size_t { 1 } : size_t { 0 };
    const auto best = scores[winner][bestShift[winner]];

    double runnerUp = -1.0e300;
    for (size_t shift = 0; shift < 36; ++shift)
        if (shift != bestShift[winner])
            runnerUp = std::max (runnerUp, scores[winner][shift]);

    Result stage2;
    stage2.root = rootOfShift (static_cast<int> (bestShift[winner]));
    stage2.minor = winner == 1;
    stage2.confidence = toFloat (best);
    stage2.margin = best <= 1.0e-9 ? 0.0f : toFloat ((best - runnerUp) / best);
    stage2.valid = best > kMinCorrelation;

    Result chosen;
    if (! stage2.valid)
    {
        chosen = stage1;
    }
    else if (! stage1.valid)
    {
        pushAllCandidates (stage2, stage1);
        chosen = stage2;
    }
    else if (stage1.root == stage2.root)
    {
        chosen = stage1;
        chosen.confidence = std::max (stage1.confidence, stage2.confidence);
        chosen.minor = stage2.confidence > stage1.confidence ? stage2.minor : stage1.minor;
    }
    else if (stage2.margin > stage1.margin + kStage2MarginLead && stage2.confidence >= stage1.confidence - kStage2ConfidenceSlack)
    {
        pushAllCandidates (stage2, stage1);
        chosen = stage2;
    }
    else
    {
        chosen = stage1;
    }

    ensurePrimaryCandidate (chosen);
    return chosen;
}

//==============================================================================
Result Detector::analyse (const float* samples, int count, double sampleRate, bool keyFromBass,
                          MaterialMode material, DetectBand band)
{
    if (samples == nullptr || count < 512 || sampleRate < 1.0)
        return {};

    limits = bandLimits (band);

    const auto maybeChroma = chromaFromAudio (samples, count, sampleRate);
    if (! maybeChroma)
        return {};
    const auto& chroma = *maybeChroma;

    const auto weights = pitchWeightsOf (chroma);
    double weightSum = 0.0;
    for (auto w : weights)
        weightSum += w;
    const auto dominance = weightSum > 0.0 ? *std::max_element (weights.begin(), weights.end()) / weightSum : 0.0;

    auto result = keyFromChroma (chroma);

    if (material == MaterialMode::automatic && ! result.valid && weightSum > 1.0e-12 && dominance >= kDominantShare)
        result = bassFallback (estimateBassRoot (samples, count, sampleRate), weights);

    if (isCancelled())
        return {};

    // With the bass in play the key is that of the whole stretch, chords and bass over
    // time, not the profile's best rotation alone nor the loudest bass note.
    if ((material == MaterialMode::mixLoop || keyFromBass) && result.valid)
    {
        const auto bassLine = bassHistogramOf (samples, count, sampleRate);
        if (bassLine.frames > 0)
        {
            // The key the chords suggest without the bass stays on offer (a pedal under them, say).
            const auto chordsAlone = result;
            result = keyOfStretch (weights, bassLine);
            if (result.valid)
            {
                pushCandidate (result, chordsAlone.root, chordsAlone.minor, chordsAlone.confidence);
                ensurePrimaryCandidate (result);
            }
            else
            {
                result = chordsAlone;
            }
        }
    }

    return isCancelled() ? Result {} : result;
}

Detector::BassHistogram Detector::bassHistogramOf (const float* samples, int count, double sampleRate)
{
    BassHistogram bass;
    const auto upperHz = limits.limited ? std::max (kBassCeilingHz, limits.highHz) : kBassCeilingHz;
    collectBassObservations (samples, count, sampleRate, upperHz);

    // Each frame counts once, however loud: a loud passing note must not outvote the root.
    for (const auto& o : observations)
    {
        const auto pc = static_cast<size_t> (o.pitchClass);
        bass.whole[pc] += 1.0;
        const auto t = static_cast<double> (o.time);
        if (t <= kEndFraction || t >= 1.0 - kEndFraction)
            bass.ends[pc] += 1.0;
        ++bass.frames;
    }

    for (auto* histogram : { &bass.whole, &bass.ends })
    {
        double total = 0.0;
        for (auto v : *histogram)
            total += v;
        if (total > 0.0)
            for (auto& v : *histogram)
                v /= total;
    }
    return bass;
}

Result Detector::keyOfStretch (const PitchWeights& weights, const BassHistogram& bass) noexcept
{
    double weightSum = 0.0;
    for (auto w : weights)
        weightSum += w;

    PitchWeights combined {};
    for (size_t i = 0; i < 12; ++i)
        combined[i] = (weightSum > 1.0e-18 ? weights[i] / weightSum : 0.0) + kBassInChroma * bass.whole[i];

    struct TonicScore
    {
        int tonic = 0;
        bool minor = false;
        double score = -1.0e300;
    };
    std::array<TonicScore, 12> scores {};
    for (int t = 0; t < 12; ++t)
    {
        const auto tu = static_cast<size_t> (t);
        const auto evidence = kBassShareEvidence * bass.whole[tu] + kBassEndsEvidence * bass.ends[tu];
        const auto major = correlateTwelve (combined, kProbeToneMajor, t);
        const auto minor = correlateTwelve (combined, kProbeToneMinor, t);
        scores[tu] = { t, minor > major, std::max (major, minor) + evidence };
    }

    // Equal scores keep the tonic with more bass behind it; the pitch-class order never decides.
    std::stable_sort (scores.begin(), scores.end(), [&bass] (const TonicScore& a, const TonicScore& b) {
        if (a.score != b.score)
            return a.score > b.score;
        return bass.whole[static_cast<size_t> (a.tonic)] + bass.ends[static_cast<size_t> (a.tonic)]
               > bass.whole[static_cast<size_t> (b.tonic)] + bass.ends[static_cast<size_t> (b.tonic)];
    });

    // The best possible score: a perfect correlation and every bass frame on the tonic.
    constexpr auto ceiling = 1.0 + kBassShareEvidence + kBassEndsEvidence;
    const auto& best = scores[0];

    Result result;
    result.root = best.tonic;
    result.minor = best.minor;
    result.confidence = toFloat (std::clamp (best.score / ceiling, 0.0, 1.0));
    result.margin = best.score > 1.0e-9 ? toFloat (std::clamp ((best.score - scores[1].score) / best.score, 0.0, 1.0)) : 0.0f;
    result.valid = best.score > kMinCorrelation;
    if (! result.valid)
        return {};

    for (size_t i = 0; i < 3; ++i)
        pushCandidate (result, scores[i].tonic, scores[i].minor, toFloat (std::clamp (scores[i].score / ceiling, static_cast<double> (kMinPrimaryConfidence), 1.0)));

    ensurePrimaryCandidate (result);
    return result;
}

Result Detector::bassFallback (const BassEstimate& bass, const PitchWeights& weights)
{
    if (! bass.usable || bass.confidence < kUsableBassConfidence)
        return rootFromDominantPitchClass (weights);

    auto result = singleRootResult (bass.root, std::max (kMinBassRootConfidence, bass.confidence));

    std::array<int, 12> order {};
    for (int i = 0; i < 12; ++i)
        order[static_cast<size_t> (i)] = i;
    std::stable_sort (order.begin(), order.end(), [&] (int a, int b) { return weights[static_cast<size_t> (a)] > weights[static_cast<size_t> (b)]; });

    const auto largest = weights[static_cast<size_t> (order[0])];
    int pushed = 0;
    for (auto pc : order)
    {
        if (pushed == 2)
            break;
        const auto w = weights[static_cast<size_t> (pc)];
        if (w <= 1.0e-12 || pc == bass.root)
            continue;
        pushCandidate (result, pc, false, toFloat (std::clamp (w / largest, kMinAltConfidence, kMaxAltConfidence)));
        ++pushed;
    }

    ensurePrimaryCandidate (result);
    return result;
}

Result Detector::rootFromDominantPitchClass (const PitchWeights& weights) noexcept
{
    double weightSum = 0.0;
    for (auto w : weights)
        weightSum += w;
    if (weightSum <= 1.0e-12)
        return {};

    int dominant = 0;
    for (int i = 1; i < 12; ++i)
        if (weights[static_cast<size_t> (i)] > weights[static_cast<size_t> (dominant)])
            dominant = i;

    int runner = -1;
    for (int i = 0; i < 12; ++i)
        if (i != dominant && (runner < 0 || weights[static_cast<size_t> (i)] > weights[static_cast<size_t> (runner)]))
            runner = i;

    const auto wd = weights[static_cast<size_t> (dominant)];
    const auto we = weights[static_cast<size_t> (runner)];
    const auto root = (we >= kFifthBelowShare * wd && runner == (dominant + 5) % 12) ? runner : dominant;

    auto result = singleRootResult (root, toFloat (weights[static_cast<size_t> (root)] / weightSum));

    if (root == runner)
        pushCandidate (result, dominant, false, toFloat (std::clamp (wd / weightSum, kMinAltConfidence, kMaxDominantAltConfidence)));
    else if (we > 1.0e-12)
        pushCandidate (result, runner, false, toFloat (std::clamp (we / weightSum, kMinAltConfidence, kMaxAltConfidence)));

    ensurePrimaryCandidate (result);
    return result;
}
} // namespace TonvekKeyDetect
