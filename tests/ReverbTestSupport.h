#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

// Measurements shared by the FLOOD and CIRCLE tests.

// Reverberation time from an energy envelope: Schroeder's backward integral, a straight
// line fitted to its -5 dB to -25 dB part, extended to -60 dB.
double reverberationTimeFromEnergy (const std::vector<double>& energy, double sampleRate);

// Power of `signal` at `frequency` (Goertzel), per sample.
double powerAt (const float* signal, int numSamples, double frequency, double sampleRate);

// Index of the first sample whose magnitude exceeds `threshold`, or -1.
int firstIndexAbove (const float* signal, int numSamples, float threshold);

bool allFinite (const juce::AudioBuffer<float>& buffer);
