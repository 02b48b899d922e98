#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

// The eight-band cabinet EQ with its high- and low-cut, crossfaded in and out by
// its power switch.
class CabEqStage
{
public:
    CabEqStage();

    void prepare (double sampleRate, int maxBlockSize, bool bypassed);
    void resetFilters();
    void process (juce::AudioBuffer<float>& buffer, int numSamples, int numChannels);
    void updateCoefficients (int numSamples, bool force);

    juce::SmoothedValue<float> wetSmoother;
    bool wetSmootherReady = false;
};
