#pragma once

#include "AmpCurves.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// Elementary functions for the rack effects' per-sample loops. The library's sinf is a call
// that no loop can vectorise and costs dozens of instructions; this inline form works on
// the float's bits and masks only, so loops over it vectorise, and stays within a few
// float steps of the library's result.
namespace RackMath
{
// sin x for |x| up to about 1e6 (every argument here is a wrapped phase plus a small
// offset). x is reduced by the nearest multiple k of pi, with pi split in three parts so
// that k pi is taken off without rounding; an odd polynomial fitted to sin on
// [-pi/2, pi/2] (relative error 2e-8) then gives the value, its sign flipped for odd k.
inline float fastSin (float x) noexcept
{
    using namespace AmpMath;

    const auto shifted = x * 0.318309886f + roundingShifter;
    const auto k = shifted - roundingShifter;
    auto y = x - k * 3.140625f;
    y -= k * 9.67502593994140625e-4f;
    y -= k * 1.509957990976376432e-7f;

    const auto y2 = y * y;
    const auto s = y + y * y2 * (-0.166666672f + y2 * (0.00833333097f + y2 * (-0.00019840867f
                         + y2 * (2.75253592e-06f + y2 * -2.38885036e-08f))));

    // The integer k sits in the low mantissa bits of `shifted`; its parity is the sign.
    const auto flip = (uint32_t) floatToBits (shifted) << 31;
    return bitsToFloat ((uint32_t) floatToBits (s) ^ flip);
}

// sin y to the bit as the C library's sinf gives it for |y| < 40: the float is widened to
// double, reduced by the nearest multiple n of pi / 2 (found in fixed point, 2^24 to the
// unit), and a short even or odd polynomial in double precision gives the value, rounded
// once to float. Every float in (-40, 40) was checked against the library. Branch-free,
// so loops over it vectorise; the delay's and the chorus's read positions follow the
// sine so closely that anything but the library's exact value would move them.
inline float librarySin (float y) noexcept
{
    constexpr double twoOverPiScaled = 0x1.45f306dc9c883p+23; // 2 / pi * 2^24
    constexpr double halfPi = 0x1.921fb54442d18p+0;
    constexpr double c0 = 1.0, c1 = -0x1.ffffffd0c621cp-2, c2 = 0x1.55553e1068f19p-5, c3 = -0x1.6c087e89a359dp-10,
                     c4 = 0x1.99343027bf8c3p-16;
    constexpr double s1 = -0x1.555545995a603p-3, s2 = 0x1.1107605230bc4p-7, s3 = -0x1.994eb3774cf24p-13;

    const auto x = (double) y;
    const auto n = ((int32_t) (x * twoOverPiScaled) + 0x800000) >> 24;
    const auto r = x - (double) n * halfPi;
    const auto r2 = r * r;

    // Even n: the odd polynomial in r; odd n: the even one. n & 2 turns the sign.
    const auto r3 = r * r2;
    const auto sine = (r + r3 * s1) + (r3 * r2) * (s2 + r2 * s3);
    const auto r4 = r2 * r2;
    const auto cosine = ((c0 + r2 * c1) + r4 * c2) + (r4 * r2) * (c3 + r2 * c4);

    // The choices as bit masks, so that loops need no branches.
    const auto odd = (uint64_t) -(int64_t) (n & 1);
    uint64_t sineBits, cosineBits;
    std::memcpy (&sineBits, &sine, sizeof (sineBits));
    std::memcpy (&cosineBits, &cosine, sizeof (cosineBits));
    const auto valueBits = ((cosineBits & odd) | (sineBits & ~odd)) ^ ((uint64_t) (n & 2) << 62);
    double value;
    std::memcpy (&value, &valueBits, sizeof (value));
    const auto rounded = (float) value;

    // Below 2^-12 the library gives y itself (which keeps the sign of a zero).
    uint32_t yBits, roundedBits;
    std::memcpy (&yBits, &y, sizeof (yBits));
    std::memcpy (&roundedBits, &rounded, sizeof (roundedBits));
    const auto tiny = (uint32_t) -(int32_t) ((yBits & 0x7fffffffu) < 0x39800000u);
    const auto resultBits = (yBits & tiny) | (roundedBits & ~tiny);
    float result;
    std::memcpy (&result, &resultBits, sizeof (result));
    return result;
}

// The library's cosine and sine of an angle a block starts with, taken again only when
// the angle changed (compared bit for bit): a mix at rest has the same angle block after
// block, and the two calls cost more than the rest of a short block's set-up.
struct HeldCosSin
{
    bool known = false;
    float angle = 0.0f, cosine = 1.0f, sine = 0.0f;

    void aim (float newAngle) noexcept
    {
        if (known && std::memcmp (&newAngle, &angle, sizeof (angle)) == 0)
            return;
        cosine = std::cos (newAngle);
        sine = std::sin (newAngle);
        angle = newAngle;
        known = true;
    }
};

// values[i] = sin (values[i]) to the bit as the C library gives it, as vectors where every
// value lies within (-40, 40); anything else (never a wrapped phase) goes to the library.
void sinInPlace (float* values, int n) noexcept;
} // namespace RackMath
