/*
 * Functions measuring test signals: a reverberation time from an energy envelope, the power at one
 * frequency, the first sample above a threshold, and whether every sample is finite. None keeps
 * state between calls.
 */
#include "ReverbTestSupport.h"

double reverberationTimeFromEnergy (const std::vector<double>& energy, double sampleRate)
{
    std::vector<double> decay (energy.size());
    double sum = 0.0;
    // Sums backwards, so decay[i] holds the energy from i to the end and decay[0] the total.
    for (auto i = energy.size(); i-- > 0;)
    {
        sum += energy[i];
        decay[i] = sum;
    }
    // Silent input returns 0 instead of taking the log of 0/0.
    if (sum <= 0.0)
        return 0.0;

    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    int count = 0;
    for (size_t i = 0; i < decay.size(); ++i)
    {
        const auto db = 10.0 * std::log10 (decay[i] / decay[0]);
        if (db > -5.0 || db < -25.0)
            continue;
        const auto x = (double) i / sampleRate;
        sx += x;
        sy += db;
        sxx += x * x;
        sxy += x * db;
        ++count;
    }
    if (count < 2)
        return 0.0;
    // Least-squares slope in dB per second; a slope of −20 dB/s gives 60/20 = 3 s.
    const auto slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    return -60.0 / slope;
}

double powerAt (const float* signal, int numSamples, double frequency, double sampleRate)
{
    const auto w = 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
    const auto coefficient = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto s0 = (double) signal[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Squared magnitude from the last two states, divided by N².
    return (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / ((double) numSamples * numSamples);
}

int firstIndexAbove (const float* signal, int numSamples, float threshold)
{
    for (int i = 0; i < numSamples; ++i)
        if (std::abs (signal[i]) > threshold)
            return i;
    return -1;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}
