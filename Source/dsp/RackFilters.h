#pragma once

#include "AmpDsp.h"

#include <cmath>

// Small filters for the rack effects' per-sample loops, computing exactly what their JUCE
// counterparts compute, inline and without per-sample calls.

// One channel of the topology-preserving state-variable filter, with the same coefficient
// and state arithmetic as juce::dsp::StateVariableTPTFilter, inline and without the
// per-sample call and type switch, for the rack effects' per-sample loops.
struct RackSvf
{
    float g = 0.0f, h = 1.0f, R2 = 1.4142135f;
    float s1 = 0.0f, s2 = 0.0f;

    void design (double sampleRate, float cutoffHz, float resonance) noexcept
    {
        g = static_cast<float> (std::tan (3.141592653589793 * cutoffHz / sampleRate));
        R2 = static_cast<float> (1.0 / resonance);
        h = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
    }

    void reset() noexcept { s1 = s2 = 0.0f; }

    // Advances the state by one sample and returns the high-pass and low-pass outputs.
    inline void step (float x, float& highPass, float& lowPass) noexcept
    {
        const auto yHP = h * (x - s1 * (g + R2) - s2);
        const auto yBP = yHP * g + s1;
        s1 = yHP * g + yBP;
        const auto yLP = yBP * g + s2;
        s2 = yBP * g + yLP;
        highPass = yHP;
        lowPass = yLP;
    }

    inline float lowPass (float x) noexcept
    {
        float hp, lp;
        step (x, hp, lp);
        return lp;
    }

    inline float highPass (float x) noexcept
    {
        float hp, lp;
        step (x, hp, lp);
        return hp;
    }
};

// One channel of a second-order section in transposed direct form II, stepping through
// the amplifier chains' biquadStep (juce::dsp::IIR::Filter's arithmetic); the coefficients
// are normalised (a0 = 1).
struct RackBiquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s0 = 0.0f, s1 = 0.0f;

    // From the five normalised values of a JUCE coefficient set: b0, b1, b2, a1, a2.
    void setCoefficients (const float* c) noexcept
    {
        b0 = c[0];
        b1 = c[1];
        b2 = c[2];
        a1 = c[3];
        a2 = c[4];
    }

    void reset() noexcept { s0 = s1 = 0.0f; }

    JOXTRAM_STAGE_BODY float processSample (float x) noexcept
    {
        return AmpDsp::biquadStep (b0, b1, b2, a1, a2, s0, s1, x);
    }
};
