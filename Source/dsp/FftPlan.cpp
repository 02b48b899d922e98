#include "FftPlan.h"
#include "SimdDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Processors that have AVX run the passes on four complex values to a register instead of
// two, chosen at run time.

namespace
{
constexpr double pi = 3.14159265358979323846;

bool isPowerOfTwo (int n) noexcept
{
    return n > 0 && (n & (n - 1)) == 0;
}

uint32_t reverseBits (uint32_t value, int bits) noexcept
{
    uint32_t result = 0;
    for (int b = 0; b < bits; ++b)
    {
        result = (result << 1) | (value & 1u);
        value >>= 1;
    }
    return result;
}

// Butterflies of half-span 1: (a, b) -> (a + b, a - b) on neighbouring values.
void firstStage (float* data, int points) noexcept
{
#if JOXTRAM_SSE2
    const auto negateHigh = _mm_castsi128_ps (_mm_set_epi32 ((int) 0x80000000, (int) 0x80000000, 0, 0));
    for (int k = 0; k < points; k += 2)
    {
        const auto v = _mm_loadu_ps (data + 2 * k);
        const auto a = _mm_movelh_ps (v, v);
        const auto b = _mm_movehl_ps (v, v);
        _mm_storeu_ps (data + 2 * k, _mm_add_ps (a, _mm_xor_ps (b, negateHigh)));
    }
#else
    for (int k = 0; k < points; k += 2)
    {
        auto* p = data + 2 * k;
        const float ar = p[0], ai = p[1], br = p[2], bi = p[3];
        p[0] = ar + br;
        p[1] = ai + bi;
        p[2] = ar - br;
        p[3] = ai - bi;
    }
#endif
}

#if ! JOXTRAM_SSE2
// Butterflies of half-span h >= 2 with the stage's twiddles.
void laterStage (float* data, int points, int h, const float* wr, const float* wi) noexcept
{
    for (int g = 0; g < points; g += 2 * h)
    {
        auto* a = data + 2 * g;
        auto* b = a + 2 * h;

        for (int j = 0; j < 2 * h; j += 2)
        {
            // wr holds (c, c), wi holds (-s, s) for the twiddle c + i s.
            const auto c = wr[j], s = wi[j + 1];
            const auto tr = b[j] * c - b[j + 1] * s;
            const auto ti = b[j + 1] * c + b[j] * s;
            const auto ar = a[j], ai = a[j + 1];
            a[j] = ar + tr;
            a[j + 1] = ai + ti;
            b[j] = ar - tr;
            b[j + 1] = ai - ti;
        }
    }
}
#endif

#if JOXTRAM_SSE2
inline __m128 swapParts (__m128 v) noexcept
{
    return _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1));
}

// (re, im) times -i (forward) or +i (backward) on both complex values of a vector: the
// parts swapped and one of them negated.
inline __m128 rotateQuarter (__m128 v, __m128 negate) noexcept
{
    return _mm_xor_ps (swapParts (v), negate);
}

// Two complex values times two twiddles c + i s, given as (c, c) and (-s, s) pairs.
inline __m128 multiplyTwiddle (__m128 v, const float* wr, const float* wi) noexcept
{
    return _mm_add_ps (_mm_mul_ps (v, _mm_loadu_ps (wr)), _mm_mul_ps (swapParts (v), _mm_loadu_ps (wi)));
}

// The same with the twiddles conjugated.
inline __m128 multiplyConjugateTwiddle (__m128 v, const float* wr, const float* wi) noexcept
{
    return _mm_sub_ps (_mm_mul_ps (v, _mm_loadu_ps (wr)), _mm_mul_ps (swapParts (v), _mm_loadu_ps (wi)));
}

// The sign mask of rotateQuarter for a transform in direction `sign`.
inline __m128 quarterNegation (int sign) noexcept
{
    return sign < 0 ? _mm_castsi128_ps (_mm_set_epi32 ((int) 0x80000000, 0, (int) 0x80000000, 0))
                    : _mm_castsi128_ps (_mm_set_epi32 (0, (int) 0x80000000, 0, (int) 0x80000000));
}

inline __m128 negateImaginaryParts() noexcept
{
    return _mm_castsi128_ps (_mm_set_epi32 ((int) 0x80000000, 0, (int) 0x80000000, 0));
}

// The conjugates of the two values at p, in reverse order: the partners j, j - 1 of the
// bins k, k + 1 in the separation of a real transform.
inline __m128 loadMirroredConjugates (const float* p) noexcept
{
    const auto v = _mm_loadu_ps (p);
    return _mm_xor_ps (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 0, 3, 2)), negateImaginaryParts());
}

inline void storeMirroredConjugates (float* p, __m128 v) noexcept
{
    const auto c = _mm_xor_ps (v, negateImaginaryParts());
    _mm_storeu_ps (p, _mm_shuffle_ps (c, c, _MM_SHUFFLE (1, 0, 3, 2)));
}

// The first two stages at once (half-spans 1 and 2), whose twiddles are 1 and -+i.
void firstTwoStages (float* data, int points, __m128 negate) noexcept
{
    const auto negateHigh = _mm_castsi128_ps (_mm_set_epi32 ((int) 0x80000000, (int) 0x80000000, 0, 0));
    for (int k = 0; k < points; k += 4)
    {
        auto* p = data + 2 * k;
        const auto v0 = _mm_loadu_ps (p);
        const auto v1 = _mm_loadu_ps (p + 4);
        // (a + b, a - b) and (c + d, c - d)
        const auto u0 = _mm_add_ps (_mm_movelh_ps (v0, v0), _mm_xor_ps (_mm_movehl_ps (v0, v0), negateHigh));
        const auto u1 = _mm_add_ps (_mm_movelh_ps (v1, v1), _mm_xor_ps (_mm_movehl_ps (v1, v1), negateHigh));
        // (c + d, -+i (c - d))
        const auto t = _mm_movelh_ps (u1, rotateQuarter (_mm_movehl_ps (u1, u1), negate));
        _mm_storeu_ps (p, _mm_add_ps (u0, t));
        _mm_storeu_ps (p + 4, _mm_sub_ps (u0, t));
    }
}

// The largest transform run whole that gathers its values in its first pass: the pass
// reads a copy of the data on the stack.
constexpr int largestGatheredTransform = 1024;

// The bit-reversal permutation and the first two stages in one pass, read from a copy of
// the data: the four values that group m of the reordered data holds sit at r, r + n / 2,
// r + n / 4 and r + 3 n / 4, with r the reversal of m in the remaining bits. The sums are
// those of firstTwoStages on the reordered data.
// One group of gatheredFirstTwoStages: its first two values in low, the other two in high.
// The values come from a source in two halves, `lower` (values 0 to n / 2 - 1) and `upper`
// (the rest), which need not be adjacent but lie in one array: the values at r + n / 2 and
// r + 3 n / 4 are those at r and r + n / 4 of the upper half.
inline __attribute__ ((always_inline)) void gatheredGroup (const float* lower, const float* upper, uint32_t reversed, int quarter,
                                                           __m128 negate, __m128& low, __m128& high) noexcept
{
    const auto negateHigh = _mm_castsi128_ps (_mm_set_epi32 ((int) 0x80000000, (int) 0x80000000, 0, 0));
    const auto* a = lower + 2 * reversed;
    const auto* c = a + 2 * quarter;
    const auto apart = upper - lower;
    const auto v0 = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (a)),
                                  reinterpret_cast<const __m64*> (a + apart));
    const auto v1 = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (c)),
                                  reinterpret_cast<const __m64*> (c + apart));
    const auto u0 = _mm_add_ps (_mm_movelh_ps (v0, v0), _mm_xor_ps (_mm_movehl_ps (v0, v0), negateHigh));
    const auto u1 = _mm_add_ps (_mm_movelh_ps (v1, v1), _mm_xor_ps (_mm_movehl_ps (v1, v1), negateHigh));
    const auto t = _mm_movelh_ps (u1, rotateQuarter (_mm_movehl_ps (u1, u1), negate));
    low = _mm_add_ps (u0, t);
    high = _mm_sub_ps (u0, t);
}

// Groups mBegin to mEnd - 1.
void gatheredFirstTwoStages (float* data, const float* lower, const float* upper, int points, const uint32_t* quarterReversed,
                             __m128 negate, int mBegin, int mEnd) noexcept
{
    const auto quarter = points / 4;
    for (int m = mBegin; m < mEnd; ++m)
    {
        __m128 low, high;
        gatheredGroup (lower, upper, quarterReversed[m], quarter, negate, low, high);
        auto* p = data + 8 * m;
        _mm_storeu_ps (p, low);
        _mm_storeu_ps (p + 4, high);
    }
}

// With an odd number of stages: the reordering, the first stage and the double stage of
// half-spans 2 and 4 in one pass, the sums of firstStage and of doubleStage at half-span 2
// on the reordered data. Group m of eight values holds those at r, r + n / 2, r + n / 4,
// r + 3 n / 4, r + n / 8, r + 5 n / 8, r + 3 n / 8 and r + 7 n / 8, r the reversal of m in
// the remaining bits: pairs at x and x + n / 2, one from each half of the source.
void gatheredOddFirstStages (float* data, const float* lower, const float* upper, int points, const uint32_t* eighthReversed,
                             const float* w1r, const float* w1i, const float* w2r, const float* w2i, __m128 negate,
                             int mBegin, int mEnd) noexcept
{
    const auto negateHigh = _mm_castsi128_ps (_mm_set_epi32 ((int) 0x80000000, (int) 0x80000000, 0, 0));
    const auto quarter = (uint32_t) points / 4, eighth = (uint32_t) points / 8;
    const auto apart = upper - lower;
    const auto firstStageOf = [&] (uint32_t x) JOXTRAM_LAMBDA_INLINE
    {
        const auto* a = lower + 2 * x;
        const auto v = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (a)),
                                     reinterpret_cast<const __m64*> (a + apart));
        return _mm_add_ps (_mm_movelh_ps (v, v), _mm_xor_ps (_mm_movehl_ps (v, v), negateHigh));
    };

    for (int m = mBegin; m < mEnd; ++m)
    {
        const auto r = eighthReversed[m];
        const auto a = firstStageOf (r), b = firstStageOf (r + quarter);
        const auto c = firstStageOf (r + eighth), d = firstStageOf (r + quarter + eighth);

        const auto tb = multiplyTwiddle (b, w1r, w1i);
        const auto td = multiplyTwiddle (d, w1r, w1i);
        const auto a1 = _mm_add_ps (a, tb), b1 = _mm_sub_ps (a, tb);
        const auto c1 = _mm_add_ps (c, td), d1 = _mm_sub_ps (c, td);
        const auto tc = multiplyTwiddle (c1, w2r, w2i);
        const auto tdd = rotateQuarter (multiplyTwiddle (d1, w2r, w2i), negate);

        auto* p = data + 16 * m;
        _mm_storeu_ps (p, _mm_add_ps (a1, tc));
        _mm_storeu_ps (p + 8, _mm_sub_ps (a1, tc));
        _mm_storeu_ps (p + 4, _mm_add_ps (b1, tdd));
        _mm_storeu_ps (p + 12, _mm_sub_ps (b1, tdd));
    }
}

// gatheredFirstTwoStages where only the first quarter of the values, `head`, may differ
// from +0: of each group's four values three are +0, and the sums with them are made
// with +0 just the same (a + 0 turns -0 into +0, so they cannot be left out), but without
// reading them.
void zeroPaddedFirstTwoStages (float* data, const float* head, int points, const uint32_t* quarterReversed, __m128 negate) noexcept
{
    const auto negateHigh = _mm_castsi128_ps (_mm_set_epi32 ((int) 0x80000000, (int) 0x80000000, 0, 0));
    const auto zero = _mm_setzero_ps();
    const auto u1 = _mm_add_ps (_mm_movelh_ps (zero, zero), _mm_xor_ps (_mm_movehl_ps (zero, zero), negateHigh));
    const auto t = _mm_movelh_ps (u1, rotateQuarter (_mm_movehl_ps (u1, u1), negate));
    const auto quarter = points / 4;
    for (int m = 0; m < quarter; ++m)
    {
        const auto v0 = _mm_loadl_pi (zero, reinterpret_cast<const __m64*> (head + 2 * quarterReversed[m]));
        const auto u0 = _mm_add_ps (_mm_movelh_ps (v0, v0), _mm_xor_ps (_mm_movehl_ps (v0, v0), negateHigh));
        auto* p = data + 8 * m;
        _mm_storeu_ps (p, _mm_add_ps (u0, t));
        _mm_storeu_ps (p + 4, _mm_sub_ps (u0, t));
    }
}

// Runs column (p0, j) for the butterflies uBegin to uEnd - 1 of a double stage of half-span
// h, counted group by group (h to a group of 4 h values, p0 its first value, j in floats):
// either whole groups or columns of one group, `step` floats at a time.
#define JOXTRAM_FFT_BUTTERFLIES(data, h, uBegin, uEnd, step, column)                              \
    {                                                                                             \
        const auto firstGroup_ = (uBegin) / (h), endGroup_ = ((uEnd) + (h) - 1) / (h);            \
        if (endGroup_ - firstGroup_ == 1)                                                         \
        {                                                                                         \
            auto* p0_ = (data) + 8 * (h) * firstGroup_;                                           \
            for (int j_ = 2 * ((uBegin) - firstGroup_ * (h)); j_ < 2 * ((uEnd) - firstGroup_ * (h)); j_ += (step)) \
                column (p0_, j_);                                                                 \
        }                                                                                         \
        else                                                                                      \
        {                                                                                         \
            for (auto* p0_ = (data) + 8 * (h) * firstGroup_; p0_ < (data) + 8 * (h) * endGroup_; p0_ += 8 * (h)) \
                for (int j_ = 0; j_ < 2 * (h); j_ += (step))                                      \
                    column (p0_, j_);                                                             \
        }                                                                                         \
    }

// Two stages at once, half-spans h and 2h (h >= 2): three twiddle products per four values
// where two radix-2 stages take four, and one pass over the data instead of two. w1 holds
// the twiddles of half-span h, w2 those of 2h; the one of index j + h in 2h is -+i times
// that of j. Butterflies uBegin to uEnd - 1 of the points / 4, two at a time: whole groups,
// or columns of one group.
void doubleStage (float* data, int h, const float* w1r, const float* w1i,
                  const float* w2r, const float* w2i, __m128 negate, int uBegin, int uEnd) noexcept
{
    const auto column = [&] (float* p0, int j) JOXTRAM_LAMBDA_INLINE
    {
        auto* p1 = p0 + 2 * h;
        auto* p2 = p1 + 2 * h;
        auto* p3 = p2 + 2 * h;

        const auto a = _mm_loadu_ps (p0 + j);
        const auto tb = multiplyTwiddle (_mm_loadu_ps (p1 + j), w1r + j, w1i + j);
        const auto c = _mm_loadu_ps (p2 + j);
        const auto td = multiplyTwiddle (_mm_loadu_ps (p3 + j), w1r + j, w1i + j);

        const auto a1 = _mm_add_ps (a, tb), b1 = _mm_sub_ps (a, tb);
        const auto c1 = _mm_add_ps (c, td), d1 = _mm_sub_ps (c, td);

        const auto tc = multiplyTwiddle (c1, w2r + j, w2i + j);
        const auto tdd = rotateQuarter (multiplyTwiddle (d1, w2r + j, w2i + j), negate);

        _mm_storeu_ps (p0 + j, _mm_add_ps (a1, tc));
        _mm_storeu_ps (p2 + j, _mm_sub_ps (a1, tc));
        _mm_storeu_ps (p1 + j, _mm_add_ps (b1, tdd));
        _mm_storeu_ps (p3 + j, _mm_sub_ps (b1, tdd));
    };
    JOXTRAM_FFT_BUTTERFLIES (data, h, uBegin, uEnd, 4, column)
}
#endif

#if JOXTRAM_AVX
JOXTRAM_AVX_TARGET inline __m256 swapPartsAvx (__m256 v) noexcept
{
    return _mm256_permute_ps (v, _MM_SHUFFLE (2, 3, 0, 1));
}

JOXTRAM_AVX_TARGET inline __m256 multiplyTwiddleAvx (__m256 v, const float* wr, const float* wi) noexcept
{
    return _mm256_add_ps (_mm256_mul_ps (v, _mm256_loadu_ps (wr)), _mm256_mul_ps (swapPartsAvx (v), _mm256_loadu_ps (wi)));
}

JOXTRAM_AVX_TARGET inline __m256 multiplyTwiddleAvx (__m256 v, __m256 wr, __m256 wi) noexcept
{
    return _mm256_add_ps (_mm256_mul_ps (v, wr), _mm256_mul_ps (swapPartsAvx (v), wi));
}

JOXTRAM_AVX_TARGET inline __m256 multiplyConjugateTwiddleAvx (__m256 v, const float* wr, const float* wi) noexcept
{
    return _mm256_sub_ps (_mm256_mul_ps (v, _mm256_loadu_ps (wr)), _mm256_mul_ps (swapPartsAvx (v), _mm256_loadu_ps (wi)));
}

JOXTRAM_AVX_TARGET inline __m256 negateImaginaryPartsAvx() noexcept
{
    return _mm256_castsi256_ps (_mm256_set_epi32 ((int) 0x80000000, 0, (int) 0x80000000, 0, (int) 0x80000000, 0, (int) 0x80000000, 0));
}

// The conjugates of the four values at p, in reverse order.
JOXTRAM_AVX_TARGET inline __m256 loadMirroredConjugatesAvx (const float* p) noexcept
{
    const auto v = _mm256_loadu_ps (p);
    const auto swapped = _mm256_permute2f128_ps (v, v, 1);
    return _mm256_xor_ps (_mm256_permute_ps (swapped, _MM_SHUFFLE (1, 0, 3, 2)), negateImaginaryPartsAvx());
}

JOXTRAM_AVX_TARGET inline void storeMirroredConjugatesAvx (float* p, __m256 v) noexcept
{
    const auto c = _mm256_xor_ps (v, negateImaginaryPartsAvx());
    const auto swapped = _mm256_permute2f128_ps (c, c, 1);
    _mm256_storeu_ps (p, _mm256_permute_ps (swapped, _MM_SHUFFLE (1, 0, 3, 2)));
}

// doubleStage for h >= 4, four complex values of each quarter at a time (butterflies in
// fours).
// One butterfly of the two stages at once on four values of eight floats: b and d take
// the twiddles of half-span h (r1, i1), the sums the ones of 2h (r2, i2). The results in
// the order they belong: a's, b's, c's and d's places.
struct RadixFourAvx
{
    __m256 first, second, third, fourth;
};

JOXTRAM_AVX_TARGET_INLINE inline void radixFourAvx (__m256 a, __m256 b, __m256 c, __m256 d, __m256 r1, __m256 i1,
                                                    __m256 r2, __m256 i2, __m256 negate, RadixFourAvx& out) noexcept
{
    const auto tb = multiplyTwiddleAvx (b, r1, i1);
    const auto td = multiplyTwiddleAvx (d, r1, i1);

    const auto a1 = _mm256_add_ps (a, tb), b1 = _mm256_sub_ps (a, tb);
    const auto c1 = _mm256_add_ps (c, td), d1 = _mm256_sub_ps (c, td);

    const auto tc = multiplyTwiddleAvx (c1, r2, i2);
    const auto tdd = _mm256_xor_ps (swapPartsAvx (multiplyTwiddleAvx (d1, r2, i2)), negate);

    out = { _mm256_add_ps (a1, tc), _mm256_add_ps (b1, tdd), _mm256_sub_ps (a1, tc), _mm256_sub_ps (b1, tdd) };
}

JOXTRAM_AVX_TARGET_INLINE inline void storeRadixFourAvx (const RadixFourAvx& out, float* p0, float* p1, float* p2,
                                                         float* p3) noexcept
{
    _mm256_storeu_ps (p0, out.first);
    _mm256_storeu_ps (p1, out.second);
    _mm256_storeu_ps (p2, out.third);
    _mm256_storeu_ps (p3, out.fourth);
}

JOXTRAM_AVX_TARGET void doubleStageAvx (float* data, int h, const float* w1r, const float* w1i,
                                            const float* w2r, const float* w2i, __m256 negate, int uBegin, int uEnd) noexcept
{
    const auto column = [&] (float* p0, int j) JOXTRAM_AVX_TARGET_INLINE
    {
        auto* p1 = p0 + 2 * h;
        auto* p2 = p1 + 2 * h;
        auto* p3 = p2 + 2 * h;

        auto a = _mm256_loadu_ps (p0 + j), b = _mm256_loadu_ps (p1 + j);
        auto c = _mm256_loadu_ps (p2 + j), d = _mm256_loadu_ps (p3 + j);
        auto r1 = _mm256_loadu_ps (w1r + j), i1 = _mm256_loadu_ps (w1i + j);
        auto r2 = _mm256_loadu_ps (w2r + j), i2 = _mm256_loadu_ps (w2i + j);
        // Each value loaded once into a register: the compiler would rather read the
        // values and twiddles again with each use, and the loads then set the pace.
        asm ("" : "+x" (a), "+x" (b), "+x" (c), "+x" (d));
        asm ("" : "+x" (r1), "+x" (i1), "+x" (r2), "+x" (i2));

        RadixFourAvx out;
        radixFourAvx (a, b, c, d, r1, i1, r2, i2, negate, out);
        storeRadixFourAvx (out, p0 + j, p1 + j, p2 + j, p3 + j);
    };
    JOXTRAM_FFT_BUTTERFLIES (data, h, uBegin, uEnd, 8, column)
}

JOXTRAM_AVX_TARGET inline __m256 quarterNegationAvx (int sign) noexcept
{
    return sign < 0 ? _mm256_castsi256_ps (_mm256_set_epi32 ((int) 0x80000000, 0, (int) 0x80000000, 0, (int) 0x80000000, 0, (int) 0x80000000, 0))
                    : _mm256_castsi256_ps (_mm256_set_epi32 (0, (int) 0x80000000, 0, (int) 0x80000000, 0, (int) 0x80000000, 0, (int) 0x80000000));
}

// The complex value at p twice in the lower half, the one at q twice in the upper.
JOXTRAM_AVX_TARGET_INLINE inline __m256 complexPairAvx (const float* p, const float* q) noexcept
{
    return _mm256_blend_ps (_mm256_castpd_ps (_mm256_broadcast_sd (reinterpret_cast<const double*> (p))),
                            _mm256_castpd_ps (_mm256_broadcast_sd (reinterpret_cast<const double*> (q))), 0xf0);
}

// gatheredOddFirstStages two groups at a time, group m in the lower half of each register
// and m + 1 in the upper, lane for lane the same sums; returns the first group not done.
JOXTRAM_AVX_TARGET int gatheredOddFirstStagesAvx (float* data, const float* lower, const float* upper, int points,
                                                  const uint32_t* eighthReversed, const float* w1r, const float* w1i,
                                                  const float* w2r, const float* w2i, int sign, int mBegin, int mEnd) noexcept
{
    const auto negateHigh = _mm256_castsi256_ps (_mm256_set_epi32 ((int) 0x80000000, (int) 0x80000000, 0, 0, (int) 0x80000000,
                                                                   (int) 0x80000000, 0, 0));
    const auto negate = quarterNegationAvx (sign);
    const auto r1 = _mm256_broadcast_ps (reinterpret_cast<const __m128*> (w1r));
    const auto i1 = _mm256_broadcast_ps (reinterpret_cast<const __m128*> (w1i));
    const auto r2 = _mm256_broadcast_ps (reinterpret_cast<const __m128*> (w2r));
    const auto i2 = _mm256_broadcast_ps (reinterpret_cast<const __m128*> (w2i));
    const auto quarter = (uint32_t) points / 4, eighth = (uint32_t) points / 8;
    const auto apart = upper - lower;

    // Value x of the first group and x' of the second, each with its partner n / 2 on, as
    // (a, a | a', a') and (b, b | b', b'): the first stage's sums.
    const auto firstStageOf = [&] (uint32_t x, uint32_t y) JOXTRAM_AVX_TARGET_INLINE
    {
        const auto* a = lower + 2 * x;
        const auto* c = lower + 2 * y;
        return _mm256_add_ps (complexPairAvx (a, c), _mm256_xor_ps (complexPairAvx (a + apart, c + apart), negateHigh));
    };

    int m = mBegin;
    for (; m + 2 <= mEnd; m += 2)
    {
        const auto r = eighthReversed[m], s = eighthReversed[m + 1];
        const auto a = firstStageOf (r, s), b = firstStageOf (r + quarter, s + quarter);
        const auto c = firstStageOf (r + eighth, s + eighth), d = firstStageOf (r + quarter + eighth, s + quarter + eighth);

        RadixFourAvx out;
        radixFourAvx (a, b, c, d, r1, i1, r2, i2, negate, out);

        // Per group: the four results' halves, sixteen floats in a row.
        auto* p = data + 16 * m;
        _mm256_storeu_ps (p, _mm256_permute2f128_ps (out.first, out.second, 0x20));
        _mm256_storeu_ps (p + 8, _mm256_permute2f128_ps (out.third, out.fourth, 0x20));
        _mm256_storeu_ps (p + 16, _mm256_permute2f128_ps (out.first, out.second, 0x31));
        _mm256_storeu_ps (p + 24, _mm256_permute2f128_ps (out.third, out.fourth, 0x31));
    }
    _mm256_zeroupper();
    return m;
}
#endif
} // namespace

//==============================================================================
void FftPlan::Core::make (int newPoints, int newSign)
{
    points = newPoints;
    sign = newSign;
    swaps.clear();
    realParts.clear();
    imaginaryParts.clear();
    quarterReversed.clear();
    eighthReversed.clear();

    if (points < 2)
        return;

    auto bits = 0;
    while ((1 << bits) < points)
        ++bits;
    stages = bits;
#if JOXTRAM_AVX
    useAvx = __builtin_cpu_supports ("avx");
#endif

    for (uint32_t i = 0; i < (uint32_t) points; ++i)
    {
        const auto r = reverseBits (i, bits);
        if (i < r)
            swaps.emplace_back (i, r);
    }

#if JOXTRAM_SSE2
    // The reversals that let the first pass gather its values: groups of four with an even
    // number of stages, of eight with an odd one.
    if (bits % 2 == 0)
        for (uint32_t m = 0; m < (uint32_t) points / 4; ++m)
            quarterReversed.push_back (reverseBits (m, bits - 2));
    else if (bits >= 3)
        for (uint32_t m = 0; m < (uint32_t) points / 8; ++m)
            eighthReversed.push_back (reverseBits (m, bits - 3));
#endif

    for (int h = 2; h < points; h *= 2)
    {
        std::vector<float> re ((size_t) (2 * h)), im ((size_t) (2 * h));
        for (int j = 0; j < h; ++j)
        {
            const auto angle = sign * pi * j / h;
            const auto c = (float) std::cos (angle), s = (float) std::sin (angle);
            re[(size_t) (2 * j)] = re[(size_t) (2 * j + 1)] = c;
            im[(size_t) (2 * j)] = -s;
            im[(size_t) (2 * j + 1)] = s;
        }
        realParts.push_back (std::move (re));
        imaginaryParts.push_back (std::move (im));
    }
}

bool FftPlan::Core::gathers() const noexcept
{
    return points <= largestGatheredTransform && (! quarterReversed.empty() || ! eighthReversed.empty());
}

void FftPlan::Core::run (float* data) const noexcept
{
    if (points < 2)
        return;

#if JOXTRAM_SSE2
    if (gathers())
    {
        alignas (16) float copy[2 * largestGatheredTransform];
        std::memcpy (copy, data, sizeof (float) * 2 * (size_t) points);
        runGathered (data, copy, copy + points);
        return;
    }
#endif

    for (const auto& [i, r] : swaps)
    {
        float a[2], b[2];
        std::memcpy (a, data + 2 * i, sizeof (a));
        std::memcpy (b, data + 2 * r, sizeof (b));
        std::memcpy (data + 2 * i, b, sizeof (b));
        std::memcpy (data + 2 * r, a, sizeof (a));
    }

#if JOXTRAM_SSE2
    // Stages in pairs; with an odd number of stages the first runs alone.
    if (stages % 2 != 0)
    {
        firstStage (data, points);
        runStages (data, 2, 0);
    }
    else
    {
        firstTwoStages (data, points, quarterNegation (sign));
        runStages (data, 4, 1);
    }
#else
    firstStage (data, points);
    runStages (data, 2, 0);
#endif
}

#if JOXTRAM_SSE2
int FftPlan::Core::gatheredGroups() const noexcept
{
    if (! quarterReversed.empty())
        return useAvx && points >= 16 ? points / 16 : points / 4;
    return (int) eighthReversed.size();
}

void FftPlan::Core::runGatheredPass (float* data, const float* lower, const float* upper, int begin, int end) const noexcept
{
    if (! quarterReversed.empty())
    {
#if JOXTRAM_AVX
        if (useAvx && points >= 16)
        {
            gatheredFourStagesAvx (data, lower, upper, 4 * begin, 4 * end);
            return;
        }
#endif
        gatheredFirstTwoStages (data, lower, upper, points, quarterReversed.data(), quarterNegation (sign), begin, end);
        return;
    }

#if JOXTRAM_AVX
    if (useAvx)
        begin = gatheredOddFirstStagesAvx (data, lower, upper, points, eighthReversed.data(), realParts[0].data(),
                                           imaginaryParts[0].data(), realParts[1].data(), imaginaryParts[1].data(), sign, begin, end);
#endif
    gatheredOddFirstStages (data, lower, upper, points, eighthReversed.data(), realParts[0].data(), imaginaryParts[0].data(),
                            realParts[1].data(), imaginaryParts[1].data(), quarterNegation (sign), begin, end);
}

int FftPlan::Core::stagesAfterGathering() const noexcept
{
    if (! quarterReversed.empty())
        return useAvx && points >= 16 ? 4 : 2;
    return 3;
}

void FftPlan::Core::runGathered (float* data, const float* lower, const float* upper) const noexcept
{
#if JOXTRAM_AVX
    if (useAvx && points >= 16 && ! quarterReversed.empty())
    {
        runGatheredAvx (data, lower, upper);
        return;
    }
#endif
    runGatheredPass (data, lower, upper, 0, gatheredGroups());
    const auto done = stagesAfterGathering();
    runStages (data, 1 << done, (size_t) (done - 1));
}

void FftPlan::Core::runFromFirstQuarter (float* data, const float* head) const noexcept
{
#if JOXTRAM_AVX
    if (useAvx && points >= 16)
    {
        runFromFirstQuarterAvx (data, head);
        return;
    }
#endif
    zeroPaddedFirstTwoStages (data, head, points, quarterReversed.data(), quarterNegation (sign));
    runStages (data, 4, 1);
}

void FftPlan::Core::runStagePass (float* data, int h, size_t stage, int uBegin, int uEnd) const noexcept
{
#if JOXTRAM_AVX
    if (useAvx && h >= 4)
    {
        runStagePassAvx (data, h, stage, uBegin, uEnd);
        return;
    }
#endif
    doubleStage (data, h, realParts[stage].data(), imaginaryParts[stage].data(), realParts[stage + 1].data(),
                 imaginaryParts[stage + 1].data(), quarterNegation (sign), uBegin, uEnd);
}

void FftPlan::Core::runStages (float* data, int h, size_t stage) const noexcept
{
    for (; h < points; h *= 4, stage += 2)
    {
#if JOXTRAM_AVX
        if (useAvx && h >= 4)
        {
            runLaterStagesAvx (data, h, stage);
            return;
        }
#endif
        runStagePass (data, h, stage, 0, points / 4);
    }
}
#else
int FftPlan::Core::gatheredGroups() const noexcept { return 0; }
void FftPlan::Core::runGatheredPass (float*, const float*, const float*, int, int) const noexcept {}
int FftPlan::Core::stagesAfterGathering() const noexcept { return 0; }
void FftPlan::Core::runGathered (float*, const float*, const float*) const noexcept {}
void FftPlan::Core::runFromFirstQuarter (float*, const float*) const noexcept {}
void FftPlan::Core::runStagePass (float*, int, size_t, int, int) const noexcept {}

void FftPlan::Core::runStages (float* data, int h, size_t stage) const noexcept
{
    for (; h < points; h *= 2, ++stage)
        laterStage (data, points, h, realParts[stage].data(), imaginaryParts[stage].data());
}
#endif

#if JOXTRAM_AVX
JOXTRAM_AVX_TARGET void FftPlan::Core::runLaterStagesAvx (float* data, int h, size_t stage) const noexcept
{
    const auto negate = quarterNegationAvx (sign);
    for (; h < points; h *= 4, stage += 2)
        doubleStageAvx (data, h, realParts[stage].data(), imaginaryParts[stage].data(), realParts[stage + 1].data(),
                        imaginaryParts[stage + 1].data(), negate, 0, points / 4);
    _mm256_zeroupper();
}

JOXTRAM_AVX_TARGET void FftPlan::Core::runStagePassAvx (float* data, int h, size_t stage, int uBegin, int uEnd) const noexcept
{
    doubleStageAvx (data, h, realParts[stage].data(), imaginaryParts[stage].data(), realParts[stage + 1].data(),
                    imaginaryParts[stage + 1].data(), quarterNegationAvx (sign), uBegin, uEnd);
    _mm256_zeroupper();
}

// doubleStageAvx at half-span 4 on the four values of each group of the first two stages
// that group (m) returns, m = mBegin .. mEnd - 1 in steps of four (points >= 16).
template <typename Group>
JOXTRAM_AVX_TARGET_INLINE inline void firstDoubleStageAvx (float* data, int sign, const float* w1r, const float* w1i,
                                                                                      const float* w2r, const float* w2i, int mBegin, int mEnd,
                                                                                      Group&& group) noexcept
{
    const auto negate = quarterNegationAvx (sign);
    const auto r1 = _mm256_loadu_ps (w1r), i1 = _mm256_loadu_ps (w1i);
    const auto r2 = _mm256_loadu_ps (w2r), i2 = _mm256_loadu_ps (w2i);

    for (int m = mBegin; m < mEnd; m += 4)
    {
        const auto a = group (m), b = group (m + 1), c = group (m + 2), d = group (m + 3);
        auto* p = data + 8 * m;
        RadixFourAvx out;
        radixFourAvx (a, b, c, d, r1, i1, r2, i2, negate, out);
        storeRadixFourAvx (out, p, p + 8, p + 16, p + 24);
    }
}

// zeroPaddedFirstTwoStages and the first doubleStageAvx in one pass: the four groups that
// a group of the double stage combines go from registers into its butterflies. Each of
// them is a value broadcast to its four places and summed with the zeros there, with
// u0 - t made as u0 + (-t), the same sum to the bit.
JOXTRAM_AVX_TARGET void FftPlan::Core::runFromFirstQuarterAvx (float* data, const float* head) const noexcept
{
    const auto negateHigh = _mm_castsi128_ps (_mm_set_epi32 ((int) 0x80000000, (int) 0x80000000, 0, 0));
    const auto zero = _mm_setzero_ps();
    const auto u1 = _mm_add_ps (_mm_movelh_ps (zero, zero), _mm_xor_ps (_mm_movehl_ps (zero, zero), negateHigh));
    const auto t = _mm_movelh_ps (u1, rotateQuarter (_mm_movehl_ps (u1, u1), quarterNegation (sign)));
    const auto signs = _mm_castsi128_ps (_mm_set1_epi32 ((int) 0x80000000));
    const auto zeros = _mm256_setr_m128 (_mm_xor_ps (zero, negateHigh), _mm_xor_ps (zero, negateHigh));
    const auto plusMinusT = _mm256_setr_m128 (t, _mm_xor_ps (t, signs));

    const auto* reversed = quarterReversed.data();
    const auto group = [&] (int m) JOXTRAM_AVX_TARGET_INLINE
    {
        const auto v = _mm256_castpd_ps (_mm256_broadcast_sd (reinterpret_cast<const double*> (head + 2 * reversed[m])));
        return _mm256_add_ps (_mm256_add_ps (v, zeros), plusMinusT);
    };

    firstDoubleStageAvx (data, sign, realParts[1].data(), imaginaryParts[1].data(), realParts[2].data(), imaginaryParts[2].data(),
                         0, points / 4, group);
    _mm256_zeroupper();
    runStages (data, 16, 3);
}

// gatheredFirstTwoStages and the first doubleStageAvx in one pass, in the same way, for
// the groups of four mBegin / 4 to mEnd / 4 - 1.
JOXTRAM_AVX_TARGET void FftPlan::Core::gatheredFourStagesAvx (float* data, const float* lower, const float* upper, int mBegin,
                                                                  int mEnd) const noexcept
{
    const auto quarterNegate = quarterNegation (sign);
    const auto quarter = points / 4;
    const auto* reversed = quarterReversed.data();
    const auto group = [&] (int m) JOXTRAM_AVX_TARGET_INLINE
    {
        __m128 low, high;
        gatheredGroup (lower, upper, reversed[m], quarter, quarterNegate, low, high);
        return _mm256_setr_m128 (low, high);
    };

    firstDoubleStageAvx (data, sign, realParts[1].data(), imaginaryParts[1].data(), realParts[2].data(), imaginaryParts[2].data(),
                         mBegin, mEnd, group);
    _mm256_zeroupper();
}

JOXTRAM_AVX_TARGET void FftPlan::Core::runGatheredAvx (float* data, const float* lower, const float* upper) const noexcept
{
    gatheredFourStagesAvx (data, lower, upper, 0, points / 4);
    runLaterStagesAvx (data, 16, 3);
}
#else
void FftPlan::Core::runGatheredAvx (float*, const float*, const float*) const noexcept {}
void FftPlan::Core::runLaterStagesAvx (float*, int, size_t) const noexcept {}
void FftPlan::Core::runStagePassAvx (float*, int, size_t, int, int) const noexcept {}
void FftPlan::Core::runFromFirstQuarterAvx (float*, const float*) const noexcept {}
void FftPlan::Core::gatheredFourStagesAvx (float*, const float*, const float*, int, int) const noexcept {}
#endif

//==============================================================================
FftPlan::FftPlan (int n, Kind kindToUse, int direction)
    : size (isPowerOfTwo (n) ? n : 1), kind (kindToUse)
{
    if (kind == Kind::complexToComplex)
    {
        core.make (size, direction < 0 ? -1 : 1);
        return;
    }

    // A real transform of n values runs on n / 2 complex values, then separates the
    // spectra of the even and the odd samples with the twiddles exp (-2 pi i k / n).
    const auto half = size / 2;
    core.make (half, kind == Kind::realToComplex ? -1 : 1);

    halfTwiddles.resize ((size_t) (2 * (half / 2 + 2)));
    pairedRe.resize (halfTwiddles.size());
    pairedIm.resize (halfTwiddles.size());
    for (int k = 0; k <= half / 2 + 1; ++k)
    {
        const auto angle = -2.0 * pi * k / size;
        const auto c = (float) std::cos (angle), sn = (float) std::sin (angle);
        halfTwiddles[(size_t) (2 * k)] = c;
        halfTwiddles[(size_t) (2 * k + 1)] = sn;
        pairedRe[(size_t) (2 * k)] = pairedRe[(size_t) (2 * k + 1)] = c;
        pairedIm[(size_t) (2 * k)] = -sn;
        pairedIm[(size_t) (2 * k + 1)] = sn;
    }
}

void FftPlan::transformComplex (const float* in, float* out) const noexcept
{
    if (in != out)
        std::memmove (out, in, sizeof (float) * 2 * (size_t) size);

    core.run (out);
}

void FftPlan::transformRealToComplex (const float* in, float* out) const noexcept
{
    if (size == 1)
    {
        out[0] = in[0];
        out[1] = 0.0f;
        return;
    }

    if (in != out)
        std::memmove (out, in, sizeof (float) * (size_t) size);

    // z[k] = x[2k] + i x[2k + 1]: Z = FFT (z) on size / 2 points.
    core.run (out);
    separateHalves (out, 0, size);
}

void FftPlan::separateHalves (float* out, int kBegin, int kEnd) const noexcept
{
    const auto half = size / 2;

    // X[0] and X[size / 2] from Z[0].
    if (kBegin == 0)
    {
        const auto z0r = out[0], z0i = out[1];
        out[0] = z0r + z0i;
        out[1] = 0.0f;
        out[size] = z0r - z0i;
        out[size + 1] = 0.0f;
    }

    // For each pair k, j = half - k: E = (Z[k] + conj Z[j]) / 2, O = (Z[k] - conj Z[j]) / 2,
    // T = i W^k O; then X[k] = E - T and X[j] = conj (E + T).
    int k = std::max (1, kBegin);
    kEnd = std::min (kEnd, half / 2 + 1);
#if JOXTRAM_AVX
    if (core.useAvx)
        separateHalvesAvx (out, k, kEnd);
#endif
#if JOXTRAM_SSE2
    // Two pairs at a time while k + 1 stays below half / 2, where the four bins are apart.
    {
        const auto timesI = _mm_castsi128_ps (_mm_set_epi32 (0, (int) 0x80000000, 0, (int) 0x80000000));
        const auto halfVector = _mm_set1_ps (0.5f);
        for (; k + 1 < half / 2 && k + 2 <= kEnd; k += 2)
        {
            auto* pk = out + 2 * k;
            auto* pj = out + 2 * (half - k - 1); // Z[j - 1], Z[j]
            const auto a = _mm_loadu_ps (pk);
            const auto conjB = loadMirroredConjugates (pj);

            const auto e = _mm_mul_ps (halfVector, _mm_add_ps (a, conjB));
            const auto o = _mm_mul_ps (halfVector, _mm_sub_ps (a, conjB));
            const auto t = _mm_xor_ps (swapParts (multiplyTwiddle (o, pairedRe.data() + 2 * k, pairedIm.data() + 2 * k)), timesI);

            _mm_storeu_ps (pk, _mm_sub_ps (e, t));
            storeMirroredConjugates (pj, _mm_add_ps (e, t));
        }
    }
#endif
    for (; k < kEnd; ++k)
    {
        const auto j = half - k;
        const auto zkr = out[2 * k], zki = out[2 * k + 1];
        const auto zjr = out[2 * j], zji = out[2 * j + 1];

        const auto er = 0.5f * (zkr + zjr), ei = 0.5f * (zki - zji);
        const auto orr = 0.5f * (zkr - zjr), oi = 0.5f * (zki + zji);

        const auto wr = halfTwiddles[(size_t) (2 * k)], wi = halfTwiddles[(size_t) (2 * k + 1)];
        // i W O = i (wr + i wi) (orr + i oi)
        const auto tr = -(wr * oi + wi * orr);
        const auto ti = wr * orr - wi * oi;

        out[2 * k] = er - tr;
        out[2 * k + 1] = ei - ti;
        if (j != k)
        {
            out[2 * j] = er + tr;
            out[2 * j + 1] = -(ei + ti);
        }
    }
}

void FftPlan::transformZeroPaddedRealToComplex (const float* in, int nonZero, float* out) const noexcept
{
    nonZero = std::clamp (nonZero, 0, size);
#if JOXTRAM_SSE2
    // With the values beyond the first quarter zero, z is zero beyond the first quarter
    // of its points, and of the four values each group of the first passes combines only
    // one can differ from zero.
    if (size >= 4 && nonZero <= size / 4 && core.gathersQuarters())
    {
        const auto* head = in;
        alignas (16) float padded[largestGatheredTransform / 2];
        if (nonZero < size / 4)
        {
            std::memcpy (padded, in, sizeof (float) * (size_t) nonZero);
            std::fill (padded + nonZero, padded + size / 4, 0.0f);
            head = padded;
        }
        core.runFromFirstQuarter (out, head);
        separateHalves (out, 0, size);
        return;
    }
#endif
    std::memmove (out, in, sizeof (float) * (size_t) nonZero);
    std::fill (out + nonZero, out + size, 0.0f);
    transformRealToComplex (out, out);
}

void FftPlan::transformComplexToReal (const float* in, float* out) const noexcept
{
    if (size == 1)
    {
        out[0] = in[0];
        return;
    }

#if JOXTRAM_SSE2
    // The first passes read a copy of their input anyway: the joined spectrum goes
    // straight there.
    if (core.gathers())
    {
        alignas (16) float copy[2 * largestGatheredTransform];
        joinHalves (in, copy, 0, size);
        core.runGathered (out, copy, copy + size / 2);
        return;
    }
#endif
    joinHalves (in, out, 0, size);
    core.run (out);
}

void FftPlan::joinHalves (const float* in, float* out, int kBegin, int kEnd) const noexcept
{
    const auto half = size / 2;

    // Undo the separation, doubled so that the backward transform on half the points
    // gives size times the signal: 2 Z[0] = (X[0] + X[n/2]) + i (X[0] - X[n/2]) and, per
    // pair, 2 Z[k] = 2 (E + O), 2 conj Z[j] = 2 (E - O) with E = (X[k] + conj X[j]) / 2,
    // T = (conj X[j] - X[k]) / 2 and O = -i conj (W^k) T.
    if (kBegin == 0)
    {
        const auto x0 = in[0], xHalf = in[size];
        out[0] = x0 + xHalf;
        out[1] = x0 - xHalf;
    }

    int k = std::max (1, kBegin);
    kEnd = std::min (kEnd, half / 2 + 1);
#if JOXTRAM_AVX
    if (core.useAvx)
        joinHalvesAvx (in, out, k, kEnd);
#endif
#if JOXTRAM_SSE2
    {
        const auto timesMinusI = negateImaginaryParts(); // after swapping the parts
        for (; k + 1 < half / 2 && k + 2 <= kEnd; k += 2)
        {
            const auto pk = 2 * k;
            const auto pj = 2 * (half - k - 1); // X[j - 1], X[j]
            const auto xk = _mm_loadu_ps (in + pk);
            const auto conjXj = loadMirroredConjugates (in + pj);

            const auto e2 = _mm_add_ps (xk, conjXj);
            const auto t2 = _mm_sub_ps (conjXj, xk);
            const auto o2 = _mm_xor_ps (swapParts (multiplyConjugateTwiddle (t2, pairedRe.data() + 2 * k, pairedIm.data() + 2 * k)), timesMinusI);

            _mm_storeu_ps (out + pk, _mm_add_ps (e2, o2));
            storeMirroredConjugates (out + pj, _mm_sub_ps (e2, o2));
        }
    }
#endif
    for (; k < kEnd; ++k)
    {
        const auto j = half - k;
        const auto xkr = in[2 * k], xki = in[2 * k + 1];
        const auto xjr = in[2 * j], xji = in[2 * j + 1];

        const auto er = xkr + xjr, ei = xki - xji;         // 2 E
        const auto trr = xjr - xkr, ti = -xji - xki;        // 2 T

        const auto wr = halfTwiddles[(size_t) (2 * k)], wi = halfTwiddles[(size_t) (2 * k + 1)];
        // 2 O = -i (wr - i wi) (2 T) = (-wi - i wr) (trr + i ti)
        const auto orr = -wi * trr + wr * ti;
        const auto oi = -wr * trr - wi * ti;

        out[2 * k] = er + orr;
        out[2 * k + 1] = ei + oi;
        if (j != k)
        {
            out[2 * j] = er - orr;
            out[2 * j + 1] = -(ei - oi);
        }
    }
}

//==============================================================================
#if JOXTRAM_AVX
// The SSE2 loops of the two functions above, four pairs at a time.
JOXTRAM_AVX_TARGET void FftPlan::separateHalvesAvx (float* out, int& first, int end) const noexcept
{
    // Locals, so that the stores through out need not be taken to change them.
    const auto half = size / 2;
    const auto* wr = pairedRe.data();
    const auto* wi = pairedIm.data();
    const auto timesI = _mm256_castsi256_ps (_mm256_set_epi32 (0, (int) 0x80000000, 0, (int) 0x80000000, 0, (int) 0x80000000, 0, (int) 0x80000000));
    const auto halfVector = _mm256_set1_ps (0.5f);
    int k = first;
    for (; k + 3 < half / 2 && k + 4 <= end; k += 4)
    {
        auto* pk = out + 2 * k;
        auto* pj = out + 2 * (half - k - 3); // Z[j - 3] .. Z[j]
        auto a = _mm256_loadu_ps (pk);
        asm ("" : "+x" (a)); // loaded once
        const auto conjB = loadMirroredConjugatesAvx (pj);

        const auto e = _mm256_mul_ps (halfVector, _mm256_add_ps (a, conjB));
        const auto o = _mm256_mul_ps (halfVector, _mm256_sub_ps (a, conjB));
        const auto t = _mm256_xor_ps (swapPartsAvx (multiplyTwiddleAvx (o, wr + 2 * k, wi + 2 * k)), timesI);

        _mm256_storeu_ps (pk, _mm256_sub_ps (e, t));
        storeMirroredConjugatesAvx (pj, _mm256_add_ps (e, t));
    }
    first = k;
    _mm256_zeroupper();
}

JOXTRAM_AVX_TARGET void FftPlan::joinHalvesAvx (const float* in, float* out, int& first, int end) const noexcept
{
    const auto half = size / 2;
    const auto* wr = pairedRe.data();
    const auto* wi = pairedIm.data();
    const auto timesMinusI = negateImaginaryPartsAvx(); // after swapping the parts
    int k = first;
    for (; k + 3 < half / 2 && k + 4 <= end; k += 4)
    {
        auto* pk = out + 2 * k;
        auto* pj = out + 2 * (half - k - 3); // X[j - 3] .. X[j]
        auto xk = _mm256_loadu_ps (in + 2 * k);
        asm ("" : "+x" (xk));
        const auto conjXj = loadMirroredConjugatesAvx (in + 2 * (half - k - 3));

        const auto e2 = _mm256_add_ps (xk, conjXj);
        const auto t2 = _mm256_sub_ps (conjXj, xk);
        const auto o2 = _mm256_xor_ps (swapPartsAvx (multiplyConjugateTwiddleAvx (t2, wr + 2 * k, wi + 2 * k)), timesMinusI);

        _mm256_storeu_ps (pk, _mm256_add_ps (e2, o2));
        storeMirroredConjugatesAvx (pj, _mm256_sub_ps (e2, o2));
    }
    first = k;
    _mm256_zeroupper();
}
#else
void FftPlan::separateHalvesAvx (float*, int&, int) const noexcept {}
void FftPlan::joinHalvesAvx (const float*, float*, int&, int) const noexcept {}
#endif

//==============================================================================
std::vector<FftPlan::Piece> FftPlan::makePieces (int valuesPerPiece) const
{
    std::vector<Piece> pieces;
    const auto points = core.points;
    if (kind == Kind::complexToComplex || points < 16)
        return pieces;

    valuesPerPiece = std::max (16, valuesPerPiece);
    const auto add = [&pieces] (Piece::Pass pass, int h, int stage, int units, int unitsPerPiece, int valuesPerUnit)
    {
        unitsPerPiece = std::max (1, unitsPerPiece);
        for (int begin = 0; begin < units; begin += unitsPerPiece)
        {
            Piece piece;
            piece.pass = pass;
            piece.h = h;
            piece.stage = stage;
            piece.begin = begin;
            piece.end = std::min (units, begin + unitsPerPiece);
            piece.values = (piece.end - piece.begin) * valuesPerUnit;
            pieces.push_back (piece);
        }
    };

    // Pairs of bins in fours, so that the fastest loops take them.
    const auto pairs = points / 2 + 1;
    const auto pairsPerPiece = std::max (4, valuesPerPiece / 2 / 4 * 4);

    // A transform whose passes together come to about two pieces, and whose first pass
    // gathers its values, goes whole: the same passes, called once.
    const auto wholeValues = points * (1 + (core.stages - core.stagesAfterGathering() + 1) / 2) + 2 * pairs;
    if (core.gathers() && wholeValues <= 2 * valuesPerPiece)
    {
        Piece piece;
        piece.pass = Piece::Pass::whole;
        piece.end = 1;
        piece.values = wholeValues;
        pieces.push_back (piece);
        return pieces;
    }

    if (kind == Kind::complexToReal)
        add (Piece::Pass::join, 0, 0, pairs, pairsPerPiece, 2);

    const auto groups = core.gatheredGroups();
    const auto valuesPerGroup = points / groups;
    add (Piece::Pass::gather, 0, 0, groups, valuesPerPiece / valuesPerGroup, valuesPerGroup);

    // Butterflies of four values, in whole groups or in runs of columns of one group.
    auto butterflies = 1;
    while (butterflies * 2 * 4 <= valuesPerPiece)
        butterflies *= 2;
    butterflies = std::max (4, butterflies);
    const auto done = core.stagesAfterGathering();
    for (int h = 1 << done, stage = done - 1; h < points; h *= 4, stage += 2)
        add (Piece::Pass::stages, h, stage, points / 4, butterflies >= h ? butterflies / h * h : butterflies, 4);

    if (kind == Kind::realToComplex)
        add (Piece::Pass::separate, 0, 0, pairs, pairsPerPiece, 2);

    return pieces;
}

void FftPlan::runForwardPiece (const Piece& piece, const float* firstHalf, const float* secondHalf, float* out) const noexcept
{
    switch (piece.pass)
    {
        case Piece::Pass::gather:
            core.runGatheredPass (out, firstHalf, secondHalf, piece.begin, piece.end);
            break;
        case Piece::Pass::stages:
            core.runStagePass (out, piece.h, (size_t) piece.stage, piece.begin, piece.end);
            break;
        case Piece::Pass::separate:
            separateHalves (out, piece.begin, piece.end);
            break;
        case Piece::Pass::whole:
            core.runGathered (out, firstHalf, secondHalf);
            separateHalves (out, 0, size);
            break;
        case Piece::Pass::join:
            break;
    }
}

void FftPlan::runBackwardPiece (const Piece& piece, const float* in, float* spare, float* out) const noexcept
{
    switch (piece.pass)
    {
        case Piece::Pass::join:
            joinHalves (in, spare, piece.begin, piece.end);
            break;
        case Piece::Pass::gather:
            core.runGatheredPass (out, spare, spare + size / 2, piece.begin, piece.end);
            break;
        case Piece::Pass::stages:
            core.runStagePass (out, piece.h, (size_t) piece.stage, piece.begin, piece.end);
            break;
        case Piece::Pass::whole:
            joinHalves (in, spare, 0, size);
            core.runGathered (out, spare, spare + size / 2);
            break;
        case Piece::Pass::separate:
            break;
    }
}

//==============================================================================
// juce::dsp::FFT takes its engine from FFTW's single-precision planner when the module is
// compiled with JUCE_DSP_USE_STATIC_FFTW; these are the seven entry points it calls, served
// by the plans above. JUCE's own fallback engine costs several times more, and FFTW itself
// allocates while transforming, which the audio thread must never do. JUCE serialises the
// plan calls; transforms may run on any thread.
extern "C"
{
void* fftwf_plan_dft_1d (int n, void*, void*, int sign, int)
{
    return new FftPlan (n, FftPlan::Kind::complexToComplex, sign);
}

void* fftwf_plan_dft_r2c_1d (int n, void*, void*, int)
{
    return new FftPlan (n, FftPlan::Kind::realToComplex, -1);
}

void* fftwf_plan_dft_c2r_1d (int n, void*, void*, int)
{
    return new FftPlan (n, FftPlan::Kind::complexToReal, 1);
}

void fftwf_destroy_plan (void* plan)
{
    delete static_cast<FftPlan*> (plan);
}

void fftwf_execute_dft (void* plan, void* in, void* out)
{
    static_cast<const FftPlan*> (plan)->transformComplex (static_cast<const float*> (in), static_cast<float*> (out));
}

void fftwf_execute_dft_r2c (void* plan, void* in, void* out)
{
    static_cast<const FftPlan*> (plan)->transformRealToComplex (static_cast<const float*> (in), static_cast<float*> (out));
}

void fftwf_execute_dft_c2r (void* plan, void* in, void* out)
{
    static_cast<const FftPlan*> (plan)->transformComplexToReal (static_cast<const float*> (in), static_cast<float*> (out));
}
}
