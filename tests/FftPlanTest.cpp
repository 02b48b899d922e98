#include "FftPlan.h"
#include "TestSupport.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
using Spectrum = std::vector<std::complex<double>>;

// The plain O(n^2) transform in double precision.
Spectrum referenceTransform (const Spectrum& x, int sign)
{
    const auto n = x.size();
    Spectrum result (n);
    for (size_t k = 0; k < n; ++k)
    {
        std::complex<double> sum = 0.0;
        for (size_t j = 0; j < n; ++j)
        {
            const auto angle = sign * 2.0 * juce::MathConstants<double>::pi * (double) ((j * k) % n) / (double) n;
            sum += x[j] * std::complex<double> (std::cos (angle), std::sin (angle));
        }
        result[k] = sum;
    }
    return result;
}

// RMS error over RMS of the reference. A float FFT of these sizes lands near 1e-7; an
// error in a twiddle, a pair or the ordering shows as a fraction near 1.
double relativeError (const float* got, const Spectrum& reference, size_t count)
{
    double error = 0.0, energy = 0.0;
    for (size_t k = 0; k < count; ++k)
    {
        const std::complex<double> value (got[2 * k], got[2 * k + 1]);
        error += std::norm (value - reference[k]);
        energy += std::norm (reference[k]);
    }
    return energy > 0.0 ? std::sqrt (error / energy) : std::sqrt (error);
}

constexpr double tolerance = 2.0e-6;
} // namespace

TEST (FftPlan, TransformsMatchThePlainTransformAtEverySize)
{
    for (int n = 1; n <= 2048; n *= 2)
    {
        SCOPED_TRACE (n);
        const auto values = whiteNoise (2 * (size_t) n + 2, n);

        // Complex, both directions, in place and out of place.
        for (const auto sign : { -1, 1 })
        {
            Spectrum x ((size_t) n);
            for (size_t j = 0; j < (size_t) n; ++j)
                x[j] = { values[2 * j], values[2 * j + 1] };
            const auto reference = referenceTransform (x, sign);

            FftPlan plan (n, FftPlan::Kind::complexToComplex, sign);
            std::vector<float> out ((size_t) (2 * n));
            plan.transformComplex (values.data(), out.data());
            EXPECT_LT (relativeError (out.data(), reference, (size_t) n), tolerance) << "out of place, sign " << sign;

            std::vector<float> inPlace (values.begin(), values.begin() + 2 * n);
            plan.transformComplex (inPlace.data(), inPlace.data());
            EXPECT_LT (relativeError (inPlace.data(), reference, (size_t) n), tolerance) << "in place, sign " << sign;
        }

        // Real to complex: the n / 2 + 1 bins of the real signal.
        Spectrum real ((size_t) n);
        for (size_t j = 0; j < (size_t) n; ++j)
            real[j] = values[j];
        const auto spectrum = referenceTransform (real, -1);

        FftPlan forward (n, FftPlan::Kind::realToComplex, -1);
        std::vector<float> bins ((size_t) (2 * n + 2));
        std::copy (values.begin(), values.begin() + n, bins.begin());
        forward.transformRealToComplex (bins.data(), bins.data());
        EXPECT_LT (relativeError (bins.data(), spectrum, (size_t) n / 2 + 1), tolerance) << "real to complex";

        // Complex to real: n times the signal, from the bins just made; the imaginary
        // parts of bins 0 and n / 2 are ignored.
        bins[1] = 0.5f;
        if (n > 1)
            bins[(size_t) n + 1] = -0.25f;
        FftPlan inverse (n, FftPlan::Kind::complexToReal, 1);
        std::vector<float> back ((size_t) (n + 2));
        inverse.transformComplexToReal (bins.data(), back.data());
        auto worst = 0.0, peak = 0.0;
        for (size_t j = 0; j < (size_t) n; ++j)
        {
            worst = std::max (worst, std::abs ((double) back[j] - n * (double) values[j]));
            peak = std::max (peak, std::abs (n * (double) values[j]));
        }
        EXPECT_LT (worst, tolerance * peak * std::log2 (2.0 * n)) << "complex to real";
    }
}

// juce::dsp::FFT (the tuner's transform) runs on these plans: the same results as the
// plain transform, and no allocation while transforming.
TEST (FftPlan, JuceTransformsRunOnThePlansWithoutAllocating)
{
    for (const auto order : { 8, 9, 10, 12 })
    {
        SCOPED_TRACE (order);
        const auto n = 1 << order;
        juce::dsp::FFT fft (order);

        const auto values = whiteNoise ((size_t) n, order);
        Spectrum real ((size_t) n);
        for (size_t j = 0; j < (size_t) n; ++j)
            real[j] = values[j];
        const auto spectrum = referenceTransform (real, -1);

        std::vector<float> data ((size_t) (2 * n), 0.0f);
        std::copy (values.begin(), values.end(), data.begin());

        int64_t allocations = 0;
        {
            ScopedAllocationCounter counter;
            fft.performRealOnlyForwardTransform (data.data());
            allocations = counter.count();
        }
        EXPECT_EQ (allocations, 0);
        EXPECT_LT (relativeError (data.data(), spectrum, (size_t) n), tolerance);

        {
            ScopedAllocationCounter counter;
            fft.performRealOnlyInverseTransform (data.data());
            allocations = counter.count();
        }
        EXPECT_EQ (allocations, 0);

        auto worst = 0.0f;
        for (size_t j = 0; j < (size_t) n; ++j)
            worst = std::max (worst, std::abs (data[j] - values[j]));
        EXPECT_LT (worst, 1.0e-5f);
    }
}

// Friend of the plan: which form of the passes it runs.
struct FftPlanTestAccess
{
    static bool& usesAvx (FftPlan& plan) { return plan.core.useAvx; }

    // Back to the reordering by exchanges ahead of the first stages.
    static void reorderApart (FftPlan& plan)
    {
        plan.core.quarterReversed.clear();
        plan.core.eighthReversed.clear();
    }
};

// Processors with AVX run the passes four complex values at a time, and transforms of up
// to 1024 points fold their reordering into the first pass; every kind of transform at
// every size must give the bits of the plain SSE2 form, whichever processor a cabinet is
// played on.
TEST (FftPlan, EveryFormOfThePassesGivesTheSameBits)
{
    enum class Form { plain, gathered, gatheredAvx };

    for (int n = 1; n <= 4096; n *= 2)
    {
        SCOPED_TRACE (n);
        const auto values = whiteNoise (2 * (size_t) n + 2, 7 * n);

        for (const auto& [kind, sign] : { std::pair (FftPlan::Kind::complexToComplex, -1),
                                          std::pair (FftPlan::Kind::complexToComplex, 1),
                                          std::pair (FftPlan::Kind::realToComplex, -1),
                                          std::pair (FftPlan::Kind::complexToReal, 1) })
        {
            SCOPED_TRACE ((int) kind * 10 + sign);
            std::vector<std::vector<float>> outputs;
            for (const auto form : { Form::plain, Form::gathered, Form::gatheredAvx })
            {
                FftPlan plan (n, kind, sign);
                if (form == Form::gatheredAvx && n >= 4 && ! FftPlanTestAccess::usesAvx (plan))
                    GTEST_SKIP() << "this processor has no AVX";
                FftPlanTestAccess::usesAvx (plan) = form == Form::gatheredAvx && n >= 4;
                if (form == Form::plain)
                    FftPlanTestAccess::reorderApart (plan);

                std::vector<float> out (2 * (size_t) n + 2, 0.0f);
                if (kind == FftPlan::Kind::complexToComplex)
                    plan.transformComplex (values.data(), out.data());
                else if (kind == FftPlan::Kind::realToComplex)
                    plan.transformRealToComplex (values.data(), out.data());
                else
                    plan.transformComplexToReal (values.data(), out.data());
                outputs.push_back (out);
            }

            for (size_t form = 1; form < outputs.size(); ++form)
                for (size_t i = 0; i < outputs[0].size(); ++i)
                    ASSERT_EQ (outputs[0][i], outputs[form][i]) << "form " << form << ", value " << i;
        }
    }
}

// A block followed by zeros, the cabinets' case: the transform that skips the sums with
// zeros must give the padded transform's bits, signed zeros included, for every length of
// the block (short ones take the skipping passes, long ones the full transform), on both
// forms of the passes.
TEST (FftPlan, ZeroPaddedInputGivesThePaddedTransformsBits)
{
    for (int n = 1; n <= 4096; n *= 2)
    {
        SCOPED_TRACE (n);
        auto values = whiteNoise ((size_t) n, 3 * n + 1);
        // Zeros of both signs among the block's values.
        for (size_t i = 0; i < values.size(); i += 5)
            values[i] = i % 10 == 0 ? -0.0f : 0.0f;

        for (const auto nonZero : { 0, 1, 2, 3, n / 8, n / 8 + 1, n / 4 - 1, n / 4, n / 4 + 1, n / 2, n })
        {
            if (nonZero < 0 || nonZero > n)
                continue;
            SCOPED_TRACE (nonZero);

            for (const auto avx : { false, true })
            {
                FftPlan plan (n, FftPlan::Kind::realToComplex, -1);
                if (avx && n >= 4 && ! FftPlanTestAccess::usesAvx (plan))
                    continue;
                FftPlanTestAccess::usesAvx (plan) = avx && n >= 4;

                std::vector<float> padded ((size_t) n + 2, 0.0f);
                std::copy (values.begin(), values.begin() + nonZero, padded.begin());
                plan.transformRealToComplex (padded.data(), padded.data());

                // Whatever out held before must not matter.
                std::vector<float> out ((size_t) n + 2, 7.0f);
                plan.transformZeroPaddedRealToComplex (values.data(), nonZero, out.data());

                const auto floats = 2 * (size_t) (n / 2 + 1);
                for (size_t i = 0; i < floats; ++i)
                    ASSERT_EQ (std::signbit (out[i]), std::signbit (padded[i])) << "avx " << avx << ", value " << i;
                for (size_t i = 0; i < floats; ++i)
                    ASSERT_EQ (out[i], padded[i]) << "avx " << avx << ", value " << i;
            }
        }
    }
}

// A real transform made piece by piece, as the cabinets spread the work of their long
// partitions over many blocks: in order, pieces of any size give the whole transform's
// bits, in both forms of the passes. The forward transform reads its halves from two
// places of one array, the second half ahead of the first; the backward one may overwrite
// its spare room freely.
TEST (FftPlan, TransformsMadeInPiecesGiveTheWholeTransformsBits)
{
    for (int n = 32; n <= 8192; n *= 2)
    {
        SCOPED_TRACE (n);
        const auto values = whiteNoise ((size_t) n + 2, 11 * n);

        for (const auto kind : { FftPlan::Kind::realToComplex, FftPlan::Kind::complexToReal })
        {
            for (const auto avx : { false, true })
            {
                FftPlan plan (n, kind, kind == FftPlan::Kind::realToComplex ? -1 : 1);
                if (avx && ! FftPlanTestAccess::usesAvx (plan))
                    continue;
                FftPlanTestAccess::usesAvx (plan) = avx;

                std::vector<float> whole (values.begin(), values.end());
                if (kind == FftPlan::Kind::realToComplex)
                    plan.transformRealToComplex (whole.data(), whole.data());
                else
                    plan.transformComplexToReal (whole.data(), whole.data());
                const auto count = kind == FftPlan::Kind::realToComplex ? (size_t) n + 2 : (size_t) n;

                for (const auto valuesPerPiece : { 16, 48, 256, 1 << 20 })
                {
                    SCOPED_TRACE (testing::Message() << (avx ? "AVX" : "SSE2") << ", pieces of " << valuesPerPiece);
                    const auto pieces = plan.makePieces (valuesPerPiece);
                    ASSERT_FALSE (pieces.empty());

                    std::vector<float> out ((size_t) n + 2, 5.0f), spare ((size_t) n + 2, 3.0f);
                    if (kind == FftPlan::Kind::realToComplex)
                    {
                        // [second half | gap | first half]
                        std::vector<float> source ((size_t) n + 8, 9.0f);
                        std::copy (values.begin() + n / 2, values.begin() + n, source.begin());
                        std::copy (values.begin(), values.begin() + n / 2, source.begin() + n / 2 + 8);
                        for (const auto& piece : pieces)
                            plan.runForwardPiece (piece, source.data() + n / 2 + 8, source.data(), out.data());
                    }
                    else
                    {
                        for (const auto& piece : pieces)
                            plan.runBackwardPiece (piece, values.data(), spare.data(), out.data());
                    }

                    for (size_t i = 0; i < count; ++i)
                        ASSERT_EQ (out[i], whole[i]) << "value " << i;
                }
            }
        }
    }
}
