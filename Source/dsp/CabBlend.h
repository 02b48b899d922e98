#pragma once

#include <juce_core/juce_core.h>

// How the two cabinet paths and the amp signal are mixed, from the blend position b,
// the two cabinets' on values o1, o2 and the bypass value p (all 0..1).
struct CabBlendWeights
{
    float s1 = 0.5f;   // share of cabinet 1 in the cabinet signal
    float s2 = 0.5f;   // share of cabinet 2
    float wet = 0.0f;  // how much of the amp signal the cabinet signal replaces
    float gain = 1.0f; // output gain, down to -11 dB while bypassed
};

inline CabBlendWeights computeCabBlend (float b, float o1, float o2, float p) noexcept
{
    constexpr float bypassGain = 0.28183829312644537f; // 10^-0.55, -11 dB

    CabBlendWeights weights;
    weights.wet = juce::jlimit (0.0f, 1.0f, o1 + o2);

    // The blend only divides the signal between two lit cabinets. As a cabinet goes dark
    // its share of the blend passes to the other one, so a single lit cabinet plays whole
    // wherever the stored blend stands (the blend is kept for when both are lit again),
    // and switching either one crossfades. With both fully on these are the blend's own
    // weights, bit for bit.
    const auto w1 = o1 * ((1.0f - b) + b * (1.0f - o2));
    const auto w2 = o2 * (b + (1.0f - b) * (1.0f - o1));
    const auto sum = w1 + w2;

    // Both cabinets off weigh nothing; the cabinet signal is then not used (wet 0).
    if (sum > 1.0e-6f)
    {
        weights.s1 = w1 / sum;
        weights.s2 = w2 / sum;
    }

    weights.gain = 1.0f + p * (bypassGain - 1.0f);
    return weights;
}
