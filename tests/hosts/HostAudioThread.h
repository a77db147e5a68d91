/*
 * Runs a hosted plug-in's processBlock in a loop on a std::thread started by the constructor.
 * Every input channel is fed a looped 44100-sample sine, and channel 0's output is written into a
 * 16384-sample ring. While the thread runs, the test thread should read only the atomic block
 * count; health, recentOutput and recentPeakHz read plain members and belong after stop(). The
 * destructor stops and joins the thread.
 */
#pragma once

#include "HostMeasurements.h"
#include "HostedPlugin.h"
#include "support/TestSignals.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

/** processBlock on a thread of its own, as a host's audio thread runs it,
    with a sine of `toneHz` in and the recent output of channel 0 kept. */
class HostAudioThread
{
public:
    /* thread is the last member declared, so it starts only after input, history, historyPos and
       both atomics are built; declared earlier, run() could touch members that do not exist yet. */
    HostAudioThread (HostedPlugin& h, double toneHz)
        : hosted (h)
        , input (TestSignals::sine (toneHz, h.getSampleRate(), 44100, 0.5f))
        , history (16384, 0.0f)
        , thread ([this] { run(); })
    {
    }

    ~HostAudioThread() { stop(); }

    int blocksDone() const { return blocks.load(); }

    /** Waits until `count` more blocks have run; false after 10 s. */
    bool waitForBlocks (int count)
    {
        /* The target counts from the blocks done at call time: with 37 done and count 3, the wait
           is for 40. */
        const auto target = blocks.load() + count;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (blocks.load() < target)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            HostedPlugin::pumpMessages (5);
        }
        return true;
    }

    void stop()
    {
        keepRunning = false;
        if (thread.joinable())
            thread.join();
    }

    const HostMeasurements::SampleHealth& health() const { return sampleHealth; }

    /** The last 16384 output samples of channel 0, oldest first (after stop()). */
    std::vector<float> recentOutput() const
    {
        std::vector<float> ordered (history.size());
        for (size_t i = 0; i < history.size(); ++i)
            ordered[i] = history[(historyPos + i) % history.size()];
        return ordered;
    }

    /** The loudest frequency of recentOutput() between 100 Hz and 5 kHz (after stop()). */
    double recentPeakHz() const
    {
        const auto recent = recentOutput();
        return TestSignals::peakFrequency (recent.data(), static_cast<int> (recent.size()), hosted.getSampleRate(), 100.0, 5000.0);
    }

private:
    void run()
    {
        auto& plugin = hosted.plugin();
        const auto blockSize = hosted.getBlockSize();
        /* processBlock works in place, so the buffer needs the larger of the input and output
           channel counts. */
        juce::AudioBuffer<float> buffer (std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()),
                                         blockSize);
        juce::MidiBuffer midi;
        size_t readPos = 0;

        while (keepRunning)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, input[(readPos + static_cast<size_t> (i)) % input.size()]);
            /* The read position wraps modulo 44100, so a block that straddles the end of the tone
               continues from its start. */
            readPos = (readPos + static_cast<size_t> (blockSize)) % input.size();

            midi.clear();
            plugin.processBlock (buffer, midi);

            /* Health covers every output channel; only channel 0 goes into the history ring. */
            for (int ch = 0; ch < plugin.getTotalNumOutputChannels(); ++ch)
                HostMeasurements::accumulate (sampleHealth, buffer.getReadPointer (ch), blockSize);
            for (int i = 0; i < blockSize; ++i)
            {
                history[historyPos] = buffer.getSample (0, i);
                historyPos = (historyPos + 1) % history.size();
            }
            ++blocks;
        }
    }

    HostedPlugin& hosted;
    std::vector<float> input;
    std::vector<float> history;
    size_t historyPos = 0;
    HostMeasurements::SampleHealth sampleHealth;
    std::atomic<bool> keepRunning { true };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};
