#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

// The benchmarks' input: a 110 Hz sine at guitar level, continuous across blocks.
class BenchTone
{
public:
    explicit BenchTone (double sampleRate)
        : increment (2.0 * juce::MathConstants<double>::pi * 110.0 / sampleRate)
    {
    }

    float next() noexcept
    {
        const auto x = 0.3f * (float) std::sin (phase);
        phase += increment;
        return x;
    }

private:
    double phase = 0.0;
    double increment;
};
