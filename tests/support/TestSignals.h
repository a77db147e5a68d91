#pragma once

#include <cstdint>
#include <string>
#include <vector>

/** Test fixtures made in code, and measurements of the sound that comes back. */
namespace TestSignals
{
std::vector<float> sine (double frequency, double sampleRate, int numSamples, float amplitude = 0.5f, double phase = 0.0);

/** A tone with partials k * f0 of the given amplitudes (partialAmplitudes[0] is the fundamental). */
std::vector<float> harmonicTone (double f0, double sampleRate, int numSamples, const std::vector<float>& partialAmplitudes);

/** Single-sample clicks of the given amplitude at rateHz. */
std::vector<float> clickTrain (double rateHz, double sampleRate, int numSamples, float amplitude = 1.0f);

/** Clicks at rateHz, each a decaying burst of about 1.5 ms (at 44.1 kHz) so
    that an envelope follower reading every fourth sample cannot miss one. */
std::vector<float> clickBursts (double rateHz, double sampleRate, int numSamples);

/** Uniform white noise in -amplitude ... amplitude from a fixed seed. */
std::vector<float> whiteNoise (int numSamples, std::uint32_t seed, float amplitude = 0.5f);

/** Amplitude of the component at `frequency` (a sine of amplitude A reads A),
    from a Blackman-Harris windowed DFT over the whole buffer. */
double amplitudeAt (const float* samples, int numSamples, double sampleRate, double frequency);

/** 20 log10 of amplitudeAt. */
double levelDb (const float* samples, int numSamples, double sampleRate, double frequency);

/** Frequency of the strongest component in lo ... hi, refined to a small
    fraction of a hertz. */
double peakFrequency (const float* samples, int numSamples, double sampleRate, double lo = 20.0, double hi = 20000.0);

/** Largest |x[i] - x[i - 1]|: the size of the worst step (click). */
float maxStep (const float* samples, int numSamples);

/** RMS of the samples. */
double rms (const float* samples, int numSamples);

/** Writes mono samples as a 32-bit float WAV into the test output folder
    (for looking at a failure); returns the path. */
std::string writeDebugWav (const std::string& name, const float* samples, int numSamples, double sampleRate);
}
