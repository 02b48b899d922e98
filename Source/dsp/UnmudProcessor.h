#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// UNMUD: a dynamic low-band reducer that cuts the low mids only while they build up.
class UnmudProcessor
{
public:
    UnmudProcessor() = default;

    void prepare (double sampleRate);
    void reset();
    void process (juce::AudioBuffer<float>& buffer);
    bool isActive() const;

    float thresholdInput = -6.0f;
    float rangeInput = 12.0f;
    float enableInput = 0.0f;
    float linkInput = 0.0f;

    // Deepest cut of the last block in dB (negative); -1000 when nothing was cut.
    float meterGainDb = -1000.0f;

    int numChannels = 1;
};
