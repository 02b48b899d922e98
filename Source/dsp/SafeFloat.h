#pragma once

#include <cmath>

// Guards for audio-thread arithmetic on values that may arrive broken (NaN, infinities)
// from a host, a parameter or a neighbouring stage.
namespace safeFloat
{
// Clamp that sends NaN to the lower bound, so a broken value can never reach a length,
// a gain or a filter design.
inline float clampf (float x, float lo, float hi) noexcept
{
    if (x > hi)
        return hi;
    return x >= lo ? x : lo;
}

inline float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}
} // namespace safeFloat
