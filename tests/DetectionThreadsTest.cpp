// Detection with every thread at work at once: the audio thread writing the
// capture ring, the message thread growing it, starting runs and previewing,
// and the worker listening and analysing. Meant to run under ThreadSanitizer.

#include "support/DetectionFixtures.h"
#include "support/ProcessorHarness.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
constexpr double sampleRate = 44100.0;

using DetectionFixtures::waitUntil;

/** Calls processBlock with a steady tone until stopped, as an audio device would. */
class AudioThread
{
public:
    explicit AudioThread (TonvekAudioProcessor& p)
        : processor (p)
        , tone (TestSignals::harmonicTone (110.0, sampleRate, 512 * 64, { 1.0f, 0.5f, 0.3f }))
        , worker ([this] { run(); })
    {
    }

    ~AudioThread()
    {
        stop.store (true);
        worker.join();
    }

    long blocks() const { return processed.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (1, 512);
        juce::MidiBuffer midi;
        size_t offset = 0;
        while (! stop.load())
        {
            buffer.copyFrom (0, 0, tone.data() + offset, 512);
            offset = (offset + 512) % tone.size();
            processor.processBlock (buffer, midi);
            processed.fetch_add (1);
            std::this_thread::yield();
        }
    }

    TonvekAudioProcessor& processor;
    std::vector<float> tone;
    std::atomic<bool> stop { false };
    std::atomic<long> processed { 0 };
    std::thread worker;
};
} // namespace

TEST (DetectionThreads, RingGrowsWhileRunsListenAndAnalyse)
{
    ProcessorHarness harness (1, sampleRate, 512);
    auto& p = *harness.processor;
    p.setDetectMaterial (static_cast<TonvekKeyDetect::MaterialMode> (1));
    p.setDetectBand (static_cast<TonvekKeyDetect::DetectBand> (0));

    TonvekKeyDetect::RunClock fast; // ten times real time, checks every 5 ms
    fast.nowMs = [] { return 10.0 * juce::Time::getMillisecondCounterHiRes(); };
    fast.checkIntervalMs = 5;
    p.setKeyDetectClock (fast);

    AudioThread audio (p);
    ASSERT_TRUE (waitUntil ([&] { return audio.blocks() > 20; }));

    // A second reader, like the editor's hold preview, copying from the ring all along.
    std::atomic<bool> stopReader { false };
    std::atomic<long> reads { 0 };
    std::thread reader ([&] {
        std::vector<float> window (4096);
        while (! stopReader.load())
        {
            p.getCaptureRing().copyRecent (window.data(), static_cast<int> (window.size()));
            reads.fetch_add (1);
            std::this_thread::yield();
        }
    });

    int found = 0;
    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE (round);
        // Each run grows the ring (3 s, 4 s, ...): a new ring replaces the one the audio thread writes.
        ASSERT_TRUE (p.beginKeyDetectSession (2.0 + round, false));

        // While the worker listens and analyses: grow again, and preview.
        ASSERT_TRUE (waitUntil ([&] { return p.getDetectionState().listening.load() || p.getDetectionState().resultReady.load(); }));
        p.getPitchDetector().getRecent().ensureSize (static_cast<int> ((3.5 + round) * sampleRate));
        (void) p.previewKeyDetectCandidates (1.0);
        p.getPitchDetector().getRecent().ensureSize (static_cast<int> ((3.7 + round) * sampleRate));

        ASSERT_TRUE (waitUntil ([&] { return p.getDetectionState().resultReady.load() && ! p.isKeyDetectThreadRunning(); }));
        // The audio thread refills a grown ring far faster than the run
        // listens, so every run finds the tone: a growth never garbles or
        // loses what the analysis reads.
        const auto hz = p.getDetectionState().resultHz.load();
        EXPECT_NEAR (hz, 220.0f, 0.01f);
        found += std::abs (hz - 220.0f) < 0.01f ? 1 : 0;
        if (p.adoptKeyDetectResult())
        {
            EXPECT_EQ (p.getFields().detectedMidi.load(), 57);
        }
    }

    // A hold: the press grows to 120 s, the run analyses at once.
    p.prepareCaptureForHold();
    ASSERT_TRUE (waitUntil ([&] { return p.getCaptureRing().getCapturedCount() > sampleRate; }));
    ASSERT_TRUE (p.startKeyDetectFromPress (1.0));
    ASSERT_TRUE (waitUntil ([&] { return p.getDetectionState().resultReady.load() && ! p.isKeyDetectThreadRunning(); }));
    EXPECT_NEAR (p.getDetectionState().resultHz.load(), 220.0f, 0.01f);

    stopReader.store (true);
    reader.join();
    EXPECT_GT (reads.load(), 0);
    EXPECT_EQ (found, 6);
}

TEST (DetectionThreads, GrowthNeverTearsWhatTheWriterWrote)
{
    // The writer counts 1, 2, 3 ... while another thread keeps growing the ring and a
    // reader checks every window it copies.
    tonvek::CaptureRing ring;
    ring.prepare (sampleRate, 65536);

    std::atomic<bool> stop { false };
    std::atomic<long> badWindows { 0 }, windows { 0 };

    std::thread writer ([&] {
        std::vector<float> block (512);
        float next = 1.0f;
        while (! stop.load())
        {
            for (auto& v : block)
            {
                v = next;
                next = next >= 1.0e6f ? 1.0f : next + 1.0f;
            }
            ring.write (block.data(), 512);
        }
    });

    std::thread readerThread ([&] {
        std::vector<float> window (2048);
        while (! stop.load())
        {
            // Zeros (a fresh ring) may only lead; every other sample is one the writer
            // wrote, never a torn or stale-memory value. If this thread stalls, the writer
            // may lap it and overwrite part of the window with newer counts: that gives at
            // most two breaks in the count, never more.
            const auto n = static_cast<size_t> (ring.copyRecent (window.data(), static_cast<int> (window.size())));
            size_t i = 0;
            while (i < n && window[i] == 0.0f)
                ++i;
            bool ok = true;
            int breaks = 0;
            for (auto k = i; k < n; ++k)
            {
                const auto v = window[k];
                ok = ok && v >= 1.0f && v <= 1.0e6f && v == std::floor (v);
                if (k > i && ! (v == window[k - 1] + 1.0f || (v == 1.0f && window[k - 1] == 1.0e6f)))
                    ++breaks;
            }
            badWindows.fetch_add (ok && breaks <= 2 ? 0 : 1);
            windows.fetch_add (1);
        }
    });

    for (int step = 1; step <= 40; ++step)
    {
        ring.ensureSize (65536 + step * 4096);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    ASSERT_TRUE (waitUntil ([&] { return windows.load() > 100; }));

    stop.store (true);
    writer.join();
    readerThread.join();
    EXPECT_EQ (badWindows.load(), 0);
    EXPECT_EQ (ring.size(), 65536 + 40 * 4096);
}

TEST (DetectionThreads, StopDuringALongAnalysisLetsTheWorkerFinish)
{
    // 120 s of chords and bass, analysed at once as a hold in Mix / loop with the tracker on top:
    // releasing resources mid-analysis must end the worker itself (it publishes), not by force.
    ProcessorHarness harness (1, sampleRate, 512);
    auto& p = *harness.processor;
    p.setDetectMaterial (static_cast<TonvekKeyDetect::MaterialMode> (2));
    p.setDetectBand (static_cast<TonvekKeyDetect::DetectBand> (2));

    p.prepareCaptureForHold();
    const auto phrase = DetectionFixtures::progression (2, false, sampleRate, 1.0, true, 3);
    auto& ring = p.getPitchDetector().getRecent();
    for (int written = 0; written < 120 * static_cast<int> (sampleRate); written += static_cast<int> (phrase.size()))
        ring.write (phrase.data(), static_cast<int> (phrase.size()));

    ASSERT_TRUE (p.beginKeyDetectSession (120.0, true));
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    p.releaseResources();

    EXPECT_FALSE (p.isKeyDetectThreadRunning());
    EXPECT_TRUE (p.getDetectionState().resultReady.load());
    EXPECT_FALSE (p.getDetectionState().running.load());
}
