#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

// The benchmarks' input: a 110 Hz sine at guitar level, continuous across blocks. One
// second of it (a whole number of cycles at any whole-number rate) is worked out up front
// and played round, so that making the input costs next to nothing in the measurement.
class BenchTone
{
public:
    explicit BenchTone (double sampleRate)
    {
        const auto length = juce::jmax (1, (int) std::lround (sampleRate));
        table.resize ((size_t) length);
        for (int i = 0; i < length; ++i)
            table[(size_t) i] = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * i / sampleRate);
    }

    float next() noexcept
    {
        const auto x = table[(size_t) position];
        position = position + 1 < (int) table.size() ? position + 1 : 0;
        return x;
    }

    // The next n samples into dst.
    void fill (float* dst, int n) noexcept
    {
        while (n > 0)
        {
            const auto count = juce::jmin (n, (int) table.size() - position);
            std::copy (table.data() + position, table.data() + position + count, dst);
            dst += count;
            n -= count;
            position = position + count < (int) table.size() ? position + count : 0;
        }
    }

private:
    std::vector<float> table;
    int position = 0;
};
