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

    // A real transform made in pieces, one after another, so that its work can be spread
    // over time. Each piece is a part of one pass over the values; made in order, the
    // pieces give the bits of the whole transform. The forward transform reads its size
    // reals as two halves, which need not be adjacent but lie in one array, and leaves
    // them as they are; the backward one reads the bins from `in`, works in `spare`
    // (size + 2 floats) and writes the size reals to out. Plans of 32 points and more.
    struct Piece
    {
        enum class Pass : uint8_t
        {
            join,
            gather,
            stages,
            separate,
            whole // every pass of a transform small enough for one piece
        };

        Pass pass = Pass::gather;
        int h = 0, stage = 0; // the double stage of a stages piece
        int begin = 0, end = 0;
        int values = 0; // complex values worked on: a measure of the piece's cost
    };

    // Pieces of about valuesPerPiece complex values each (powers of two work best).
    std::vector<Piece> makePieces (int valuesPerPiece) const;
    void runForwardPiece (const Piece& piece, const float* firstHalf, const float* secondHalf, float* out) const noexcept;
    void runBackwardPiece (const Piece& piece, const float* in, float* spare, float* out) const noexcept;

private:
    friend struct FftPlanTestAccess;

    // Four pairs of bins at a time from pair k on, as far as they stay apart and below
    // end; k is left at the first pair not done.
    void separateHalvesAvx (float* out, int& k, int end) const noexcept;
    void joinHalvesAvx (const float* in, float* out, int& k, int end) const noexcept;

    // The real spectrum from the half-size complex transform in out: pairs of bins k and
    // size / 2 - k for k from kBegin to kEnd - 1 (0 stands for bins 0 and size / 2).
    void separateHalves (float* out, int kBegin, int kEnd) const noexcept;
    // The half-size complex spectrum, doubled, from the real one, pairs as above; out may
    // be in.
    void joinHalves (const float* in, float* out, int kBegin, int kEnd) const noexcept;

    // The complex transform at the core: `points` values in place, in `sign` direction.
    struct Core
    {
        void make (int points, int sign);
        void run (float* data) const noexcept;
        // Whether a whole transform folds the reordering into its first pass, which then
        // reads a copy.
        bool gathers() const noexcept;
        bool gathersQuarters() const noexcept { return gathers() && ! quarterReversed.empty(); }
        // The first pass, which reorders the values as it reads them: groups begin to
        // end - 1 of gatheredGroups(), read from a source in two halves (values 0 to
        // points / 2 - 1 in lower, the rest in upper). It makes the first
        // stagesAfterGathering() stages.
        int gatheredGroups() const noexcept;
        void runGatheredPass (float* data, const float* lower, const float* upper, int begin, int end) const noexcept;
        int stagesAfterGathering() const noexcept;
        // The whole transform of a source in two halves into data.
        void runGathered (float* data, const float* lower, const float* upper) const noexcept;
        // The transform of the first quarter of the values, `head`, followed by zeros,
        // into data (cores that gather in quarters).
        void runFromFirstQuarter (float* data, const float* head) const noexcept;
        // The double stage of half-spans h and 2 h (stage: the index of h among the
        // twiddle tables), butterflies uBegin to uEnd - 1 of points / 4.
        void runStagePass (float* data, int h, std::size_t stage, int uBegin, int uEnd) const noexcept;
        void runStagePassAvx (float* data, int h, std::size_t stage, int uBegin, int uEnd) const noexcept;
        // The passes from half-span h on.
        void runStages (float* data, int h, std::size_t stage) const noexcept;
        void runLaterStagesAvx (float* data, int h, std::size_t stage) const noexcept;
        void runFromFirstQuarterAvx (float* data, const float* head) const noexcept;
        void gatheredFourStagesAvx (float* data, const float* lower, const float* upper, int mBegin, int mEnd) const noexcept;
        void runGatheredAvx (float* data, const float* lower, const float* upper) const noexcept;

        int points = 0, sign = -1, stages = 0;
        bool useAvx = false; // the AVX form of the passes, where the processor has it
        std::vector<std::pair<uint32_t, uint32_t>> swaps; // bit-reversal exchanges
        // Per group of four (an even number of stages) or of eight (an odd one): the
        // reversal of its index.
        std::vector<uint32_t> quarterReversed, eighthReversed;
        // Per stage of half-span h = 2, 4, ... points / 2: (wr, wr) and (-wi, wi) per
        // twiddle exp (sign i pi j / h), laid out for two complex values at a time.
        std::vector<std::vector<float>> realParts, imaginaryParts;
    };

    int size = 0;
    Kind kind = Kind::complexToComplex; // which passes a transform made in pieces takes
    Core core;
    std::vector<float> halfTwiddles; // exp (-2 pi i k / size) for k <= size / 4 + 1, interleaved
    std::vector<float> pairedRe, pairedIm; // the same as (c, c) and (-s, s) per k
};
