#pragma once

#include "TestSupport.h"

#include "RackSettings.h"

#include <array>
#include <cmath>
#include <functional>
#include <vector>

// The rack alone, driven as the processor drives it: what the rack's tests share.
using Channels = std::array<std::vector<float>, 2>;
using Source = std::function<float (int64_t sample, int channel)>;

inline float silence (int64_t, int) { return 0.0f; }

// The rack as the processor drives it: a two-channel block, a parameter update before
// every block (the processor does so while effects sound).
struct RackRig
{
    RackEffectsChain rack;
    ProcessParams params;
    juce::dsp::ProcessSpec processSpec;
    int blockSize;
    int64_t position = 0;
    juce::AudioBuffer<float> buffer;
    // What the processor counts before each block: for how long the input had been silent,
    // and the input and the output together.
    int64_t silentInputSamples = 0, silentSamples = 0;

    explicit RackRig (double fs = 48000.0, int block = 256)
        : processSpec { fs, (juce::uint32) block, 2 }, blockSize (block), buffer (2, block)
    {
        rack.prepare (processSpec);
        rack.updateParameters (RackSettings::rack (params), processSpec);
    }

    RackEffectsChain::Settings settings() const
    {
        auto s = RackSettings::rack (params);
        s.silentInputSamples = silentInputSamples;
        s.silentSamples = silentSamples;
        return s;
    }

    double fs() const { return processSpec.sampleRate; }
    int samples (double seconds) const { return (int) std::lround (seconds * fs()); }

    // The delay on, wet only, no modulation, no stereo spread: echoes land exactly on
    // the delay time.
    void measuringDelay (float timeMs)
    {
        params.delayRackOn = true;
        params.delayRackTime = timeMs;
        params.delayRackMix = 1.0f;
        params.delayRackFeedback = 0.0f;
        params.delayRackModDepth = 0.0f;
        params.delayRackStereoMode = false;
        params.delayRackLevel = 0.0f;
    }

    Channels run (int numSamples, const Source& source = silence, bool keepOutput = true)
    {
        Channels out;
        for (int done = 0; done < numSamples;)
        {
            const auto n = juce::jmin (blockSize, numSamples - done);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, source (position + i, ch));

            rack.updateParameters (settings(), processSpec);
            params.transportStarted = false; // a one-block pulse, as the processor gives it

            juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 2, 0, (size_t) n);
            rack.process (juce::dsp::ProcessContextReplacing<float> (block), processSpec, RackSettings::blockModes (params));

            if (keepOutput)
                for (int ch = 0; ch < 2; ++ch)
                    out[(size_t) ch].insert (out[(size_t) ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n);
            position += n;
            done += n;
        }
        return out;
    }

    // Opens the first-echo gate with a short burst and lets its echo pass.
    void primeDelay (double timeMs)
    {
        const auto start = position;
        const auto burst = samples (0.01);
        run (burst + samples (timeMs / 1000.0 + 0.2), [start, burst, this] (int64_t s, int)
             { return s - start < burst ? 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) s / fs()) : 0.0f; });
    }

    // Distance in samples between the first two echoes of a click, with feedback 0.5.
    int echoSpacing (double timeMs)
    {
        primeDelay (timeMs);
        params.delayRackFeedback = 0.5f;
        run (samples (0.05));

        const auto click = position;
        const auto d = timeMs * fs() / 1000.0;
        const auto out = run ((int) (2.6 * d) + samples (0.02), [click] (int64_t s, int) { return s == click ? 1.0f : 0.0f; });

        auto peakIn = [&out] (int from, int to)
        {
            int best = from;
            for (int i = from; i < to; ++i)
                if (std::abs (out[0][(size_t) i]) > std::abs (out[0][(size_t) best]))
                    best = i;
            return best;
        };
        const auto first = peakIn ((int) (0.5 * d), (int) (1.5 * d));
        const auto second = peakIn ((int) (1.5 * d), (int) (2.5 * d));
        return second - first;
    }
};
