#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Power-of-two Fourier transforms in single precision: complex to complex, real to
// complex and complex to real. Interleaved (re, im) data, in place or out of place,
// unnormalised; the forward direction uses exp (-2 pi i j k / n), the backward one
// exp (+2 pi i j k / n). A real transform of n samples holds n / 2 + 1 bins (n + 2
// floats): bin 0 and bin n / 2 are real, and the complex-to-real transform ignores their
// imaginary parts.
//
// Everything a transform needs is worked out when the plan is made; transforming
// allocates nothing and writes nothing but the output, so one plan may serve several
// threads at once.
class FftPlan
{
public:
    enum class Kind
    {
        complexToComplex,
        realToComplex,
        complexToReal
    };

    // size: a power of two from 1 on. direction: -1 forward, +1 backward (complex only;
    // real to complex is always forward, complex to real always backward).
    FftPlan (int size, Kind kind, int direction);

    // size complex values in, size complex values out.
    void transformComplex (const float* in, float* out) const noexcept;

    // size reals in, size / 2 + 1 bins out; out holds at least size + 2 floats.
    void transformRealToComplex (const float* in, float* out) const noexcept;

    // The same for size reals of which only the first `nonZero` may differ from +0: in
    // holds those nonZero values, and the rest are taken as +0 without being read. The
    // bins are those of the padded transform to the bit; when nonZero is at most size / 4
    // the passes skip the sums with zeros. out holds at least size + 2 floats and may
    // not overlap in.
    void transformZeroPaddedRealToComplex (const float* in, int nonZero, float* out) const noexcept;

    // size / 2 + 1 bins in, size reals out (size * the signal whose spectrum came in);
    // out holds at least size + 2 floats and may be in.
    void transformComplexToReal (const float* in, float* out) const noexcept;

private:
    friend struct FftPlanTestAccess;

    // Four pairs of bins at a time from pair k on, as far as they stay apart; k is left
    // at the first pair not done.
    void separateHalvesAvx (float* out, int& k) const noexcept;
    void joinHalvesAvx (const float* in, float* out, int& k) const noexcept;

    // The real spectrum from the half-size complex transform in out.
    void separateHalves (float* out) const noexcept;
    // The half-size complex spectrum, doubled, from the real one; out may be in.
    void joinHalves (const float* in, float* out) const noexcept;

    // The complex transform at the core: `points` values in place, in `sign` direction.
    struct Core
    {
        void make (int points, int sign);
        void run (float* data) const noexcept;
        // Whether the reordering is folded into the first passes, which then read a copy.
        bool gathers() const noexcept { return ! quarterReversed.empty(); }
        // The transform of `copy` into data (gathering cores only).
        void runGathered (float* data, const float* copy) const noexcept;
        // The transform of the first quarter of the values, `head`, followed by zeros,
        // into data (gathering cores only).
        void runFromFirstQuarter (float* data, const float* head) const noexcept;
        // The passes from half-span h on (stage: its index among the twiddle tables).
        void runStages (float* data, int h, std::size_t stage) const noexcept;
        void runLaterStagesAvx (float* data, int h, std::size_t stage) const noexcept;
        void runFromFirstQuarterAvx (float* data, const float* head) const noexcept;
        void runGatheredAvx (float* data, const float* copy) const noexcept;

        int points = 0, sign = -1, stages = 0;
        bool useAvx = false; // the AVX form of the passes, where the processor has it
        std::vector<std::pair<uint32_t, uint32_t>> swaps; // bit-reversal exchanges
        std::vector<uint32_t> quarterReversed; // per group of four: the reversal of its index
        // Per stage of half-span h = 2, 4, ... points / 2: (wr, wr) and (-wi, wi) per
        // twiddle exp (sign i pi j / h), laid out for two complex values at a time.
        std::vector<std::vector<float>> realParts, imaginaryParts;
    };

    int size = 0;
    Core core;
    std::vector<float> halfTwiddles; // exp (-2 pi i k / size) for k <= size / 4 + 1, interleaved
    std::vector<float> pairedRe, pairedIm; // the same as (c, c) and (-s, s) per k
};
