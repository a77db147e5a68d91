/*
 * Runs one TonvekMotionRecEngine block by block. Each step sets the clock source and takes up any
 * pending clock restart by zeroing the standalone position. When Power is off, or a hosted block
 * has no position, the step only counts down touch holds. Otherwise it builds a StepContext from
 * either the host's song position or its own looping beat clock, and hands it to processBlock.
 */
#include "motionrec/MotionRecTransport.h"

#include <algorithm>

namespace tonvek
{
using Engine = TonvekMotionRecEngine;

MotionRecTransport::MotionRecTransport (Engine& engineToDrive) noexcept
    : engine (engineToDrive)
    , restartsTaken (engineToDrive.clockRestartRequests())
{
}

Engine::BlockOutput MotionRecTransport::step (int numSamples, double sampleRate, double bpm, bool hosted,
                                              const HostPosition& host, const Engine::LiveValues& live) noexcept
{
    engine.setClockSource (hosted, bpm);

    // Power before the restart requests: Power on is published after its
    // request, so a block that sees Power on also sees the request.
    const auto powered = engine.masterPower.load();
    if (const auto restarts = engine.clockRestartRequests(); restarts != restartsTaken)
    {
        restartsTaken = restarts;
        position.store (0.0);
    }

    if (! powered)
        hasLastHostPpq = false;

    if (! powered || (hosted && ! host.hasPosition))
    {
        engine.countDownTouchHolds();
        return {};
    }

    Engine::StepContext context;
    context.numSamples = numSamples;
    context.sampleRate = sampleRate;
    context.bpm = bpm;
    context.hosted = hosted;
    context.hostHasPosition = host.hasPosition;
    context.live = live;

    if (hosted)
    {
        context.ppq = host.ppq;
        // With no remembered position (first hosted block, or the first after Power comes back
        // on), previous equals current, so the block reports no movement.
        context.previousPpq = hasLastHostPpq ? lastHostPpq : host.ppq;
        lastHostPpq = host.ppq;
        hasLastHostPpq = true;

        // The loop grows to the host's loop. Compared and swapped, so a
        // length an import set meanwhile is not overwritten.
        auto current = engine.loopLengthPpq.load();
        auto grown = current;
        if (host.loopEnd > host.loopStart)
            grown = std::max (grown, host.loopEnd - host.loopStart);
        grown = juce::jlimit (1.0, 1024.0, grown);
        if (grown != current)
            engine.loopLengthPpq.compare_exchange_strong (current, grown);
    }
    else
    {
        const auto tempo = std::max (bpm, 20.0);
        const auto loopBeats = engine.standaloneLoopLengthPpq (tempo);
        auto now = position.load();

        if (sampleRate > 0.0)
        {
            // Block length in beats, e.g. 512 samples at 120 bpm and 48 kHz advance 512 * 120 /
            // (60 * 48000) = 0.0213 beats; the loop below wraps it back under loopBeats.
            now += numSamples * tempo / (60.0 * sampleRate);
            while (now >= loopBeats)
                now -= loopBeats;
            now = std::max (now, 0.0);
            position.store (now);
            engine.loopLengthPpq.store (juce::jlimit (4.0, 1024.0, loopBeats));
        }

        context.ppq = now;
        // Reconstructed from the wrapped position; if that went below zero, the block crossed the
        // loop start and the previous position lies in the loop's tail.
        context.previousPpq = now - numSamples * tempo / (60.0 * std::max (sampleRate, 1.0));
        if (context.previousPpq < 0.0)
            context.previousPpq += loopBeats;
    }

    return engine.processBlock (context);
}
} // namespace tonvek
