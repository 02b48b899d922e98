#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

// How a press shows in a render: a step (a click) against the same render without it, and
// how much it changed. The switch-fade and the transport tests measure with these.
using Output = std::array<std::vector<float>, 2>;

// 192 kHz down to 48 kHz: a windowed-sinc low-pass at 20 kHz, then every fourth sample.
inline std::vector<float> toAudibleBand (const std::vector<float>& x, double rate)
{
    const auto factor = (int) std::lround (rate / 48000.0);
    if (factor <= 1)
        return x;

    constexpr int half = 128;
    std::vector<double> taps (2 * half + 1);
    const auto cutoff = 20000.0 / rate;
    auto sum = 0.0;
    for (int k = -half; k <= half; ++k)
    {
        const auto sinc = k == 0 ? 2.0 * cutoff : std::sin (2.0 * juce::MathConstants<double>::pi * cutoff * k) / (juce::MathConstants<double>::pi * k);
        const auto window = 0.42 + 0.5 * std::cos (juce::MathConstants<double>::pi * k / half) + 0.08 * std::cos (2.0 * juce::MathConstants<double>::pi * k / half);
        taps[(size_t) (k + half)] = sinc * window;
        sum += sinc * window;
    }

    std::vector<float> y;
    for (size_t i = 0; i < x.size(); i += (size_t) factor)
    {
        auto acc = 0.0;
        for (int k = -half; k <= half; ++k)
        {
            const auto j = (int64_t) i - k;
            if (j >= 0 && j < (int64_t) x.size())
                acc += taps[(size_t) (k + half)] * x[(size_t) j];
        }
        y.push_back ((float) (acc / sum));
    }
    return y;
}

inline double secondDifference (const std::vector<float>& x, size_t i)
{
    return std::abs ((double) x[i + 1] - 2.0 * (double) x[i] + (double) x[i - 1]);
}

// How far, in dB, the largest second difference in the 100 ms after `at` (seconds) rises
// over the 99.9th percentile of the render without the press (from `naturalFrom` seconds
// on), on the louder of the two sides.
inline double stepOver (const Output& pressed, const Output& plain, double at, double rate, double naturalFrom)
{
    auto worst = -200.0;
    for (size_t ch = 0; ch < 2; ++ch)
    {
        const auto with = toAudibleBand (pressed[ch], rate), without = toAudibleBand (plain[ch], rate);
        constexpr double bandRate = 48000.0;
        const auto from = (size_t) (at * bandRate), to = (size_t) ((at + 0.1) * bandRate);

        std::vector<double> natural;
        for (auto i = (size_t) (naturalFrom * bandRate); i + 1 < without.size(); ++i)
            natural.push_back (secondDifference (without, i));
        std::nth_element (natural.begin(), natural.begin() + (std::ptrdiff_t) (natural.size() * 999 / 1000), natural.end());
        const auto reference = natural[natural.size() * 999 / 1000];

        auto largest = 0.0;
        for (auto i = from; i < to && i + 1 < with.size(); ++i)
            largest = juce::jmax (largest, secondDifference (with, i));
        worst = juce::jmax (worst, 20.0 * std::log10 (largest / reference));
    }
    return worst;
}

// The loudest 5 ms window of the difference between two renders after a time, in dB against
// the loudest window of the render without the press: what the press changed, if anything.
inline double changeDb (const Output& pressed, const Output& plain, double from, double rate)
{
    const auto window = (size_t) (0.005 * rate);
    auto loudestChange = 0.0, loudest = 0.0;
    for (size_t ch = 0; ch < 2; ++ch)
        for (auto start = (size_t) (from * rate); start + window <= plain[ch].size(); start += window)
        {
            auto change = 0.0, level = 0.0;
            for (auto i = start; i < start + window; ++i)
            {
                const auto d = (double) pressed[ch][i] - (double) plain[ch][i];
                change += d * d;
                level += (double) plain[ch][i] * plain[ch][i];
            }
            loudestChange = juce::jmax (loudestChange, std::sqrt (change / (double) window));
            loudest = juce::jmax (loudest, std::sqrt (level / (double) window));
        }
    return 20.0 * std::log10 (juce::jmax (loudestChange, 1.0e-30) / loudest);
}
