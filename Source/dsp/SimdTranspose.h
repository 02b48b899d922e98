#pragma once

#include "SimdDispatch.h"

#if JOXTRAM_AVX_X64

// Eight rows of eight floats become columns: rows[k][t] goes to rows[t][k]. Plain AVX, so
// that the AVX and the AVX2 builds of a loop alike take it in.
JOXTRAM_AVX_TARGET_INLINE inline void transposeEight (__m256* rows) noexcept
{
    const auto t0 = _mm256_unpacklo_ps (rows[0], rows[1]), t1 = _mm256_unpackhi_ps (rows[0], rows[1]);
    const auto t2 = _mm256_unpacklo_ps (rows[2], rows[3]), t3 = _mm256_unpackhi_ps (rows[2], rows[3]);
    const auto t4 = _mm256_unpacklo_ps (rows[4], rows[5]), t5 = _mm256_unpackhi_ps (rows[4], rows[5]);
    const auto t6 = _mm256_unpacklo_ps (rows[6], rows[7]), t7 = _mm256_unpackhi_ps (rows[6], rows[7]);
    const auto u0 = _mm256_shuffle_ps (t0, t2, 0x44), u1 = _mm256_shuffle_ps (t0, t2, 0xee);
    const auto u2 = _mm256_shuffle_ps (t1, t3, 0x44), u3 = _mm256_shuffle_ps (t1, t3, 0xee);
    const auto u4 = _mm256_shuffle_ps (t4, t6, 0x44), u5 = _mm256_shuffle_ps (t4, t6, 0xee);
    const auto u6 = _mm256_shuffle_ps (t5, t7, 0x44), u7 = _mm256_shuffle_ps (t5, t7, 0xee);
    rows[0] = _mm256_permute2f128_ps (u0, u4, 0x20);
    rows[1] = _mm256_permute2f128_ps (u1, u5, 0x20);
    rows[2] = _mm256_permute2f128_ps (u2, u6, 0x20);
    rows[3] = _mm256_permute2f128_ps (u3, u7, 0x20);
    rows[4] = _mm256_permute2f128_ps (u0, u4, 0x31);
    rows[5] = _mm256_permute2f128_ps (u1, u5, 0x31);
    rows[6] = _mm256_permute2f128_ps (u2, u6, 0x31);
    rows[7] = _mm256_permute2f128_ps (u3, u7, 0x31);
}
#endif
