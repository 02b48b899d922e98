#pragma once

#include "AmpCurves.h"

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
} // namespace RackMath
