#pragma once

#include <cmath>

// The waveshaping curves of the amplifier chain. Plain inline functions: the stages call
// some of them per sample directly, the rest through a WaveShaper's function pointer.

// Odd cubic with an even bend, clamped. Past about 3.8 the polynomial folds back through 0
// and the clamp flips sign: that fold is part of the SHI's character at high drive.
inline float shapeAsymmetricPoly (float x) noexcept
{
    const auto y = x + 0.6f * x * std::abs (x) - 0.2f * x * x * x;
    return y < -1.0f ? -1.0f : (y > 1.0f ? 1.0f : y);
}

inline float shapeTanh1p1x (float x) noexcept
{
    return std::tanh (1.1f * x);
}

// Soft rational saturation: monotone, flat at |a| = 3 with r = +-1. Beyond that it keeps
// growing slowly (like a / 9), so it is not bounded by 1.
inline float rationalSaturation (float a) noexcept
{
    return a * (a * a + 27.0f) / (9.0f * a * a + 27.0f + 1.0e-6f);
}

inline float shapeRational (float x, float k) noexcept
{
    return rationalSaturation (k * x);
}

// The rational curve with a small bias, shifted back so that 0 maps to 0.
inline float shapeBiasedRational (float x, float k) noexcept
{
    constexpr float bias = 0.085f;
    return 0.955f * (rationalSaturation (1.22f * k * (x + bias)) - rationalSaturation (1.22f * k * bias));
}

// tanh (r + 0.05) - tanh (0.05), written with the addition theorem so that silence maps
// to exactly 0 (a compiler may fold tanh (0.05) more precisely than the run-time tanh).
inline float shapeBiasedTanh (float x) noexcept
{
    constexpr float tanhOfBias = 0.04995837f; // tanh (0.05)
    const auto t = std::tanh (rationalSaturation (1.12f * x));
    return t * (1.0f - tanhOfBias * tanhOfBias) / (1.0f + t * tanhOfBias);
}
