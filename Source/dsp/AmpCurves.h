#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// The waveshaping curves of the amplifier chain. Plain inline functions that the stages
// apply per sample in their own loops. They are always inlined: a loop can only vectorise
// with the curve's body in it, and in a large stage the compiler may otherwise stop
// inlining before it gets to them.
#if defined(__GNUC__)
 #define JOXTRAM_CURVE __attribute__ ((always_inline)) inline
#else
 #define JOXTRAM_CURVE inline
#endif

//==============================================================================
// Elementary functions for the per-sample loops. The library's tanhf and powf are calls
// that no loop can vectorise and cost tens of cycles each; these are branch-free inline
// forms with a relative error of a few float steps (under 1e-6). Limits and selections are
// made on the floats' bit patterns and with masks rather than branches: GCC vectorises a
// loop only when it can turn every choice into a select, which a float comparison or a
// branch around a division keeps it from doing (without relaxed IEEE semantics, which we
// never ask for).
namespace AmpMath
{
JOXTRAM_CURVE float bitsToFloat (uint32_t bits) noexcept
{
    float f;
    std::memcpy (&f, &bits, sizeof (f));
    return f;
}

JOXTRAM_CURVE int32_t floatToBits (float f) noexcept
{
    int32_t bits;
    std::memcpy (&bits, &f, sizeof (bits));
    return bits;
}

// v limited to [0, high] (high > 0). Non-negative floats order like their bit patterns as
// integers; negative ones (and -0) are negative integers and end at 0.
JOXTRAM_CURVE float clampZeroTo (float v, float high) noexcept
{
    const auto limit = floatToBits (high);
    auto bits = floatToBits (v);
    bits = bits > 0 ? bits : 0;
    bits = bits < limit ? bits : limit;
    return bitsToFloat ((uint32_t) bits);
}

// x where |x| <= limit (limit positive and finite), else 0 (also for NaN and infinities):
// the magnitude compared on its bit pattern, so that loops over it vectorise.
JOXTRAM_CURVE float zeroUnlessWithin (float x, float limit) noexcept
{
    const auto magnitude = floatToBits (x) & 0x7FFFFFFF;
    const auto keep = -(int32_t) (magnitude <= floatToBits (limit));
    return bitsToFloat ((uint32_t) (floatToBits (x) & keep));
}

// 2^k for an integer k in [-126, 127] held in the low mantissa bits of k + 1.5 * 2^23.
JOXTRAM_CURVE float powerOfTwo (float shiftedK) noexcept
{
    return bitsToFloat (((uint32_t) floatToBits (shiftedK) - 0x4B400000u + 127u) << 23);
}

constexpr float roundingShifter = 12582912.0f; // 1.5 * 2^23: adding it rounds to an integer
} // namespace AmpMath

// tanh: tanh |x| = e / (e + 2) with e = expm1 (2 |x|), the sign copied back. Odd, exactly 0
// at 0 and exactly +-1 from |x| = 9 on (as float tanh is); a NaN gives +-1.
JOXTRAM_CURVE float fastTanh (float x) noexcept
{
    using namespace AmpMath;

    // |x| limited to 9 on its bit pattern (a NaN's pattern is above 9's).
    auto bits = floatToBits (x) & 0x7FFFFFFF;
    bits = bits < 0x41100000 ? bits : 0x41100000;
    const auto y = 2.0f * bitsToFloat ((uint32_t) bits);

    // y = k ln 2 + r with |r| <= ln 2 / 2; ln 2 in two parts so that k ln2Hi is exact.
    const auto shifted = y * 1.44269504f + roundingShifter;
    const auto k = shifted - roundingShifter;
    const auto r = (y - k * 0.693145752f) - k * 1.42860677e-6f;

    // expm1 (r) by its Taylor series to r^8, then expm1 (y) = 2^k expm1 (r) + (2^k - 1),
    // which for k = 0 is expm1 (r) itself: no cancellation near 0.
    const auto q = r + r * r * (0.5f + r * (1.0f / 6.0f + r * (1.0f / 24.0f + r * (1.0f / 120.0f
                         + r * (1.0f / 720.0f + r * (1.0f / 5040.0f + r * (1.0f / 40320.0f)))))));
    const auto scale = powerOfTwo (shifted);
    const auto e = scale * q + (scale - 1.0f);

    return std::copysign (e / (e + 2.0f), x);
}

// a^p for |p| <= 1.25, as 2^(p log2 a). a at or below 1e-30 (also 0 and anything
// negative) gives 0; a is taken as at most 1e30.
// log2 a = e + log2 m with m in [sqrt 0.5, sqrt 2), and log2 m = 2 atanh (s) / ln 2 with
// s = (m - 1) / (m + 1), |s| < 0.172, by its series to s^9; 2^y = 2^k 2^f with k an
// integer, |f| <= 0.5, and 2^f by its Taylor series in f ln 2 to the seventh power.
JOXTRAM_CURVE float fastPow (float a, float p) noexcept
{
    using namespace AmpMath;

    constexpr int32_t tinyBits = 0x0DA24260; // 1e-30f
    constexpr int32_t hugeBits = 0x7149F2CA; // 1e30f
    const auto bits = floatToBits (a);
    // All ones where a is too small to matter, else 0.
    const auto tinyMask = -(int32_t) (bits <= tinyBits);
    auto limited = bits < hugeBits ? bits : hugeBits;
    limited = (limited & ~tinyMask) | (0x3F800000 & tinyMask);

    // The exponent and the mantissa moved into [sqrt 0.5, sqrt 2).
    const auto offset = limited - 0x3F3504F3; // bits of sqrt 0.5
    const auto exponent = (float) (offset >> 23);
    const auto m = bitsToFloat ((uint32_t) ((offset & 0x007FFFFF) + 0x3F3504F3));

    const auto s = (m - 1.0f) / (m + 1.0f);
    const auto s2 = s * s;
    const auto log2m = s * (2.88539008f + s2 * (0.961796694f + s2 * (0.577078016f + s2 * (0.412198583f + s2 * 0.320598898f))));

    const auto y = p * (exponent + log2m);
    const auto shifted = y + roundingShifter;
    const auto r = (y - (shifted - roundingShifter)) * 0.693147181f;
    const auto twoToF = 1.0f + r * (1.0f + r * (0.5f + r * (1.0f / 6.0f + r * (1.0f / 24.0f + r * (1.0f / 120.0f
                             + r * (1.0f / 720.0f + r * (1.0f / 5040.0f)))))));
    const auto result = floatToBits (twoToF * powerOfTwo (shifted));

    return bitsToFloat ((uint32_t) (result & ~tinyMask));
}

// Odd cubic with an even bend, clamped. Past about 3.8 the polynomial folds back through 0
// and the clamp flips sign: that fold is part of the SHI's character at high drive.
JOXTRAM_CURVE float shapeAsymmetricPoly (float x) noexcept
{
    const auto y = x + 0.6f * x * std::abs (x) - 0.2f * x * x * x;
    return y < -1.0f ? -1.0f : (y > 1.0f ? 1.0f : y);
}

JOXTRAM_CURVE float shapeTanh1p1x (float x) noexcept
{
    return fastTanh (1.1f * x);
}

// Soft rational saturation: monotone, flat at |a| = 3 with r = +-1. Beyond that it keeps
// growing slowly (like a / 9), so it is not bounded by 1.
JOXTRAM_CURVE float rationalSaturation (float a) noexcept
{
    return a * (a * a + 27.0f) / (9.0f * a * a + 27.0f + 1.0e-6f);
}

JOXTRAM_CURVE float shapeRational (float x, float k) noexcept
{
    return rationalSaturation (k * x);
}

// The rational curve with a small bias, shifted back so that 0 maps to 0.
JOXTRAM_CURVE float shapeBiasedRational (float x, float k) noexcept
{
    constexpr float bias = 0.085f;
    return 0.955f * (rationalSaturation (1.22f * k * (x + bias)) - rationalSaturation (1.22f * k * bias));
}

// tanh (r + 0.05) - tanh (0.05), written with the addition theorem so that silence maps
// to exactly 0 whatever the rounding of tanh (0.05).
JOXTRAM_CURVE float shapeBiasedTanh (float x) noexcept
{
    constexpr float tanhOfBias = 0.04995837f; // tanh (0.05)
    const auto t = fastTanh (rationalSaturation (1.12f * x));
    return t * (1.0f - tanhOfBias * tanhOfBias) / (1.0f + t * tanhOfBias);
}
