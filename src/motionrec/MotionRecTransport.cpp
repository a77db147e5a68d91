#include "motionrec/MotionRecTransport.h"

#include <algorithm>

namespace tonvek
{
    using Engine = TonvekMotionRecEngine;

    MotionRecTransport::MotionRecTransport (Engine& engineToDrive) noexcept
        : engine (engineToDrive)
    {
    }

    Engine::BlockOutput MotionRecTransport::step (int numSamples, double sampleRate, double bpm, bool hosted,
                                                  const HostPosition& host, const Engine::LiveValues& live) noexcept
    {
        Engine::StepContext context;
        context.numSamples = numSamples;
        context.sampleRate = sampleRate;
        context.bpm = bpm;
        context.hosted = hosted;
        context.hostHasPosition = host.hasPosition;
        context.live = live;

        if (! engine.masterPower.load())
        {
            engine.hasLastHostPpq.store (false);
            return {};
        }

        if (hosted)
        {
            if (! host.hasPosition)
                return {};

            context.ppq = host.ppq;
            context.previousPpq = engine.hasLastHostPpq.load() ? engine.lastHostPpq.load() : host.ppq;
            engine.lastHostPpq.store (host.ppq);
            engine.hasLastHostPpq.store (true);

            auto loopLength = engine.loopLengthPpq.load();
            if (host.loopEnd > host.loopStart)
                loopLength = std::max (loopLength, host.loopEnd - host.loopStart);
            engine.loopLengthPpq.store (juce::jlimit (1.0, 1024.0, loopLength));
        }
        else
        {
            const auto tempo = std::max (bpm, 20.0);
            const auto loopBeats = engine.loopUsesCustomTime.load()
                                       ? std::max (std::max (engine.customLoopMinutes.load(), 0.01) * tempo, 4.0)
                                       : Engine::kBarPresets[static_cast<size_t> (juce::jlimit (0, 8, engine.loopBarsIndex.load()))] * 4.0;
            auto position = engine.internalPpq.load();

            if (sampleRate > 0.0)
            {
                position += numSamples * tempo / (60.0 * sampleRate);
                while (loopBeats > 0.0 && position >= loopBeats)
                    position -= loopBeats;
                position = std::max (position, 0.0);
                engine.internalPpq.store (position);
                engine.loopLengthPpq.store (juce::jlimit (4.0, 1024.0, loopBeats));
            }

            context.ppq = position;
            context.previousPpq = position - numSamples * tempo / (60.0 * std::max (sampleRate, 1.0));
            if (context.previousPpq < 0.0)
                context.previousPpq += loopBeats;
        }

        return engine.processBlock (context);
    }
} // namespace tonvek
