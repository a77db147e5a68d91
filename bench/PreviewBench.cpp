// How long the editor's timer is held up by the live preview of a Detect key
// hold. The editor asks for a preview every 0.28 s while the button is held;
// the analysis itself runs on the detection session's preview worker, so a
// tick only hands over a request. HoldPreview/60s simulates a 60-second hold
// on the editor's 41 ms tick and reports the worst and mean time one tick
// spent in the request, beside the time the analysis takes (what a tick
// cost when it ran the analysis itself).

#include "BenchSupport.h"

#include <chrono>

namespace
{
using namespace tonvek::bench;
using Clock = std::chrono::steady_clock;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

void holdPreview (benchmark::State& state)
{
    constexpr double holdSeconds = 60.0;
    constexpr double tickSeconds = 0.041;
    constexpr double previewEverySeconds = 0.28;
    constexpr int blockSize = 512;

    auto processor = makeProcessor (1);
    processor->setDetectMaterial (TonvekKeyDetect::MaterialMode::mixLoop);
    processor->setDetectBand (TonvekKeyDetect::DetectBand::full);
    processor->prepareToPlay (benchSampleRate, blockSize);
    processor->prepareCaptureForHold();

    // The whole hold's audio first: every request then finds up to 60 s to analyse.
    NoiseSource noise (1, 5u);
    juce::AudioBuffer<float> buffer (1, blockSize);
    juce::MidiBuffer midi;
    for (int n = 0; n < static_cast<int> (holdSeconds * benchSampleRate); n += blockSize)
    {
        noise.fill (buffer.getArrayOfWritePointers(), 1, blockSize);
        processor->processBlock (buffer, midi);
    }

    double worstTickMs = 0.0, totalTickMs = 0.0;
    int requests = 0;

    for (auto _ : state)
    {
        auto lastPreview = -1.0;
        for (double held = 0.0; held <= holdSeconds; held += tickSeconds)
        {
            if (held < 0.35 || held - lastPreview < previewEverySeconds)
                continue;

            lastPreview = held;
            const auto start = Clock::now();
            benchmark::DoNotOptimize (processor->previewKeyDetectCandidates (held));
            const auto ms = millisecondsSince (start);
            worstTickMs = std::max (worstTickMs, ms);
            totalTickMs += ms;
            ++requests;
        }
    }

    // The analysis a request stands for, timed on its own for the longest
    // hold, on a detector of its own (the preview worker may still be
    // busy with the processor's).
    PitchDetector detector;
    detector.getRecent().prepare (benchSampleRate, static_cast<int> (holdSeconds * benchSampleRate) + blockSize);
    for (int n = 0; n < static_cast<int> (holdSeconds * benchSampleRate); n += blockSize)
    {
        noise.fill (buffer.getArrayOfWritePointers(), 1, blockSize);
        detector.getRecent().write (buffer.getReadPointer (0), blockSize);
    }
    const auto start = Clock::now();
    benchmark::DoNotOptimize (detector.detectKeyFromRecent (holdSeconds, true, TonvekKeyDetect::MaterialMode::mixLoop, TonvekKeyDetect::DetectBand::full));
    const auto analysisMs = millisecondsSince (start);

    state.counters["worstTickMs"] = worstTickMs;
    state.counters["meanTickMs"] = requests > 0 ? totalTickMs / requests : 0.0;
    state.counters["requests"] = requests;
    state.counters["analysis60sMs"] = analysisMs;
}

BENCHMARK (holdPreview)->Name ("HoldPreview/60s")->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace
