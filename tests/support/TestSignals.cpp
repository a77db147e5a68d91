/*
 * Generates test signals (sines, harmonic tones, clicks, seeded noise) and measures results.
 * amplitudeAt evaluates one Blackman-Harris-windowed DFT bin, and levelDb converts it to decibels.
 * peakFrequency picks the largest FFT bin and refines it by maximising amplitudeAt. writeDebugWav
 * saves a buffer for listening.
 */
#include "support/TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <random>

namespace TestSignals
{
namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    /** 4-term Blackman-Harris: sidelobes below -92 dB. */
    double blackmanHarris (int i, int n)
    {
        // Symmetric window over n points, near zero at both ends; n must exceed 1.
        const auto x = twoPi * i / (n - 1);
        return 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2 * x) - 0.01168 * std::cos (3 * x);
    }
} // namespace

std::vector<float> sine (double frequency, double sampleRate, int numSamples, float amplitude, double phase)
{
    std::vector<float> out (static_cast<size_t> (numSamples));
    for (int i = 0; i < numSamples; ++i)
        out[static_cast<size_t> (i)] = static_cast<float> (amplitude * std::sin (twoPi * frequency * i / sampleRate + phase));
    return out;
}

std::vector<float> harmonicTone (double f0, double sampleRate, int numSamples, const std::vector<float>& partialAmplitudes)
{
    std::vector<float> out (static_cast<size_t> (numSamples), 0.0f);
    for (size_t k = 0; k < partialAmplitudes.size(); ++k)
    {
        const auto f = f0 * static_cast<double> (k + 1);
        // Stops at the first partial at or above Nyquist, since every later one is higher; at 44.1
        // kHz with f0 = 5 kHz only four partials are added.
        if (f >= sampleRate * 0.5)
            break;
        for (int i = 0; i < numSamples; ++i)
            out[static_cast<size_t> (i)] += static_cast<float> (partialAmplitudes[k] * std::sin (twoPi * f * i / sampleRate));
    }
    return out;
}

std::vector<float> clickTrain (double rateHz, double sampleRate, int numSamples, float amplitude)
{
    std::vector<float> out (static_cast<size_t> (numSamples), 0.0f);
    const auto period = sampleRate / rateHz;
    // The period may be fractional and each click lands at its truncated index: at 1 kHz and 44.1
    // kHz, samples 0, 44, 88, 132 and so on.
    for (double t = 0.0; t < numSamples; t += period)
        out[static_cast<size_t> (t)] = amplitude;
    return out;
}

std::vector<float> clickBursts (double rateHz, double sampleRate, int numSamples)
{
    auto out = clickTrain (rateHz, sampleRate, numSamples);
    // Each click becomes an exponential tail with a 16-sample time constant; clicks closer
    // together than the tail add up.
    const auto decay = static_cast<float> (std::exp (-1.0 / 16.0));
    for (size_t i = 1; i < out.size(); ++i)
        out[i] += out[i - 1] * decay;
    return out;
}

std::vector<float> whiteNoise (int numSamples, std::uint32_t seed, float amplitude)
{
    // Seeded mt19937, so a given seed gives the same noise on each run with the same standard
    // library.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> out (static_cast<size_t> (numSamples));
    for (auto& s : out)
        s = dist (rng);
    return out;
}

double amplitudeAt (const float* samples, int numSamples, double sampleRate, double frequency)
{
    double re = 0.0, im = 0.0, windowSum = 0.0;
    const auto w = twoPi * frequency / sampleRate;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto win = blackmanHarris (i, numSamples);
        const auto x = win * samples[i];
        re += x * std::cos (w * i);
        im -= x * std::sin (w * i);
        windowSum += win;
    }
    // Dividing by the window sum and doubling makes a sine of amplitude A at exactly this
    // frequency read as about A.
    return 2.0 * std::sqrt (re * re + im * im) / windowSum;
}

double levelDb (const float* samples, int numSamples, double sampleRate, double frequency)
{
    // Floored at 1e-12, so silence reads -240 dB rather than minus infinity.
    return 20.0 * std::log10 (std::max (amplitudeAt (samples, numSamples, sampleRate, frequency), 1.0e-12));
}

double peakFrequency (const float* samples, int numSamples, double sampleRate, double lo, double hi)
{
    // Coarse: the largest bin of a windowed FFT over the longest power of two.
    int order = 1;
    // Ends with size the largest power of two not above numSamples, capped at 2^17, so 48000
    // samples give 32768; the FFT takes the last size samples.
    while ((2 << order) <= numSamples && order < 17)
        ++order;
    const auto size = 1 << order;

    juce::dsp::FFT fft (order);
    // JUCE's frequency-only transform needs room for 2 * size floats.
    std::vector<float> data (static_cast<size_t> (2 * size), 0.0f);
    const auto offset = numSamples - size;
    for (int i = 0; i < size; ++i)
        data[static_cast<size_t> (i)] = static_cast<float> (samples[offset + i] * blackmanHarris (i, size));
    fft.performFrequencyOnlyForwardTransform (data.data());

    const auto binHz = sampleRate / size;
    // The search covers bins from lo to one bin past hi, skipping DC and Nyquist; at 48 kHz and
    // size 32768 a bin is about 1.46 Hz.
    const auto first = std::max (1, static_cast<int> (lo / binHz));
    const auto last = std::min (size / 2 - 1, static_cast<int> (hi / binHz) + 1);
    auto best = first;
    for (int b = first; b <= last; ++b)
        if (data[static_cast<size_t> (b)] > data[static_cast<size_t> (best)])
            best = b;

    // Fine: golden-section search of the windowed DFT magnitude around the bin.
    auto a = (best - 1.5) * binHz;
    auto b = (best + 1.5) * binHz;
    const auto ratio = 0.5 * (std::sqrt (5.0) - 1.0);
    auto c = b - ratio * (b - a);
    auto d = a + ratio * (b - a);
    auto fc = amplitudeAt (samples, numSamples, sampleRate, c);
    auto fd = amplitudeAt (samples, numSamples, sampleRate, d);
    // Golden-section search narrows a bracket of three bins around the maximum, reusing one probe
    // per step, until it is under 0.001 Hz wide; amplitudeAt here uses all numSamples, not just
    // the FFT span.
    while (b - a > 1.0e-3)
    {
        if (fc > fd)
        {
            b = d;
            d = c;
            fd = fc;
            c = b - ratio * (b - a);
            fc = amplitudeAt (samples, numSamples, sampleRate, c);
        }
        else
        {
            a = c;
            c = d;
            fc = fd;
            d = a + ratio * (b - a);
            fd = amplitudeAt (samples, numSamples, sampleRate, d);
        }
    }
    return 0.5 * (a + b);
}

float maxStep (const float* samples, int numSamples)
{
    float worst = 0.0f;
    for (int i = 1; i < numSamples; ++i)
        worst = std::max (worst, std::abs (samples[i] - samples[i - 1]));
    return worst;
}

double rms (const float* samples, int numSamples)
{
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sum += static_cast<double> (samples[i]) * samples[i];
    // An empty input gives 0 instead of dividing by zero.
    return numSamples > 0 ? std::sqrt (sum / numSamples) : 0.0;
}

std::string writeDebugWav (const std::string& name, const float* samples, int numSamples, double sampleRate)
{
    const juce::File dir (TONVEK_TEST_OUTPUT_DIR);
    dir.createDirectory();
    const auto file = dir.getChildFile (juce::String (name) + ".wav");
    file.deleteFile();

    juce::WavAudioFormat wav;
    if (auto stream = file.createOutputStream())
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 1, 32, {}, 0));
        if (writer != nullptr)
        {
            // The writer takes over the stream and finishes the file when destroyed; the path is
            // returned even if writing failed.
            stream.release();
            const float* channels[] = { samples };
            writer->writeFromFloatArrays (channels, 1, numSamples);
        }
    }
    return file.getFullPathName().toStdString();
}
} // namespace TestSignals
