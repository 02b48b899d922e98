#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

// The benchmarks' input: a 110 Hz sine at guitar level, continuous across blocks. A
// rotating phasor rather than a sine per sample, so that the input costs next to nothing
// in the measurement.
class BenchTone
{
public:
    explicit BenchTone (double sampleRate)
        : stepCos (std::cos (2.0 * juce::MathConstants<double>::pi * 110.0 / sampleRate)),
          stepSin (std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 / sampleRate))
    {
    }

    float next() noexcept
    {
        const auto x = 0.3f * (float) im;
        const auto r = re * stepCos - im * stepSin;
        im = re * stepSin + im * stepCos;
        re = r;

        // Rounding would slowly change the amplitude: pulled back to the unit circle now and then.
        if (++count == 4096)
        {
            count = 0;
            const auto norm = 1.0 / std::sqrt (re * re + im * im);
            re *= norm;
            im *= norm;
        }

        return x;
    }

private:
    double stepCos, stepSin;
    double re = 1.0, im = 0.0;
    int count = 0;
};
