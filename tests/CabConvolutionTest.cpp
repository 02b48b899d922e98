#include "CabConvolution.h"
#include "FactoryCabs.h"
#include "TestSupport.h"

#include <cmath>
#include <vector>

// Friend of the convolution: which form of the segment sums it runs, and how it cut the
// response.
struct CabConvolutionTestAccess
{
    static bool usesAvx (const CabConvolution& c) { return c.useAvx; }

    static void useAvx (CabConvolution& c, bool on)
    {
        c.useAvx = on;
        for (auto& level : c.levels)
            level.useAvx = on;
    }

    static int headBlock (const CabConvolution& c) { return c.blockSize; }

    static std::vector<int> levelPartitions (const CabConvolution& c)
    {
        std::vector<int> partitions;
        for (const auto& level : c.levels)
            partitions.push_back (level.partition);
        return partitions;
    }
};

namespace
{
constexpr double rate = 48000.0;

std::vector<float> noise (size_t count, int seed, float decay = 0.0f)
{
    auto values = whiteNoise (count, seed);
    for (size_t i = 0; i < count; ++i)
        values[i] *= std::exp (-decay * (float) i / (float) count);
    return values;
}

// Runs x through the convolution (ours or JUCE's) in pieces of the given lengths, in turn.
template <typename Convolution>
std::vector<float> render (Convolution& convolution, std::vector<float> x, const std::vector<int>& pieces)
{
    size_t start = 0;
    for (size_t p = 0; start < x.size(); p = (p + 1) % pieces.size())
    {
        const auto n = juce::jmin ((size_t) pieces[p], x.size() - start);
        float* channels[] = { x.data() + start };
        juce::dsp::AudioBlock<float> block (channels, 1, n);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
        start += n;
    }
    return x;
}
} // namespace

// The partitioned convolution against the plain sum in double precision, for responses
// shorter and longer than a segment, block sizes on both sides of 128 (where the transform
// changes from 4 to 2 blocks), small blocks with long responses (where levels of larger
// partitions take the response past the head, and the head is a plain filter at 16 and
// 32 samples), and hosts that hand over pieces of any
// length up to the prepared block. Float transforms leave errors near 1e-7 of the output's
// RMS; 1e-5 is far below any audible change and far above that, while a misplaced
// segment, block, frame or overlap is an error of order 1.
TEST (CabConvolution, MatchesTheDirectSumForAnyPiecesAndBlockSizes)
{
    struct Case { int responseLength, maxBlock; std::vector<int> pieces; bool levels; };
    const Case cases[] = {
        { 1, 128, { 128 }, false },
        { 300, 128, { 128 }, false },
        { 5000, 128, { 128 }, false },
        { 5000, 128, { 64, 37, 1, 26 }, false },
        { 5000, 64, { 64, 63, 1 }, true },
        { 2000, 512, { 512, 100, 412 }, false },
        { 777, 1, { 1 }, true },
        { 40, 16, { 16, 3, 13 }, false },
        { 20000, 16, { 16 }, true },
        { 20000, 32, { 32, 5, 27, 1, 31 }, true },
        { 12000, 1, { 1, 2, 13 }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "response " << c.responseLength << ", block " << c.maxBlock);

        const auto h = noise ((size_t) c.responseLength, c.responseLength, 4.0f);
        juce::AudioBuffer<float> response (1, c.responseLength);
        response.copyFrom (0, 0, h.data(), c.responseLength);

        CabConvolution convolution;
        convolution.loadImpulseResponse (std::move (response), rate, CabConvolution::Trim::no, CabConvolution::Normalise::no);
        convolution.prepare ({ rate, (juce::uint32) c.maxBlock, 1 });
        ASSERT_EQ (convolution.getCurrentIRSize(), c.responseLength);
        EXPECT_EQ (! CabConvolutionTestAccess::levelPartitions (convolution).empty(), c.levels);
        // A tiny declared block is no reason to partition at that size.
        EXPECT_GE (CabConvolutionTestAccess::headBlock (convolution), CabConvolution::smallestBlock);

        const auto x = noise ((size_t) juce::jmax (12000, c.responseLength + 4000), 99);
        const auto y = render (convolution, x, c.pieces);

        auto error = 0.0, energy = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            auto expected = 0.0;
            for (size_t k = 0; k < h.size() && k <= i; ++k)
                expected += (double) h[k] * x[i - k];
            error += (y[i] - expected) * (y[i] - expected);
            energy += expected * expected;
        }
        EXPECT_LT (std::sqrt (error / energy), 1.0e-5);
    }
}

// The partitioned convolution written out plainly, a bin at a time, with the very
// operations of the class in the same order (segment spectra scaled by 1 / N, products
// of the older blocks summed from segment 1 up, then the newest block's product): the
// bits the class must give, whatever it does to get there faster.
std::vector<float> plainPartitioned (const std::vector<float>& h, int maxBlock, std::vector<float> x, const std::vector<int>& pieces)
{
    const auto B = juce::nextPowerOfTwo (juce::jmax (CabConvolution::smallestBlock, maxBlock));
    const auto N = B > 128 ? 2 * B : 4 * B;
    const auto L = N - B, perSegment = L / B, bins = N / 2 + 1;
    const auto segments = juce::jmax (1, ((int) h.size() + L - 1) / L);
    const auto ringLength = (segments - 1) * perSegment + 1;
    FftPlan forward (N, FftPlan::Kind::realToComplex, -1), inverse (N, FftPlan::Kind::complexToReal, 1);

    std::vector<std::vector<float>> hr ((size_t) segments), hi ((size_t) segments);
    for (int k = 0; k < segments; ++k)
    {
        std::vector<float> t ((size_t) N + 2, 0.0f);
        for (int i = 0; i < L && k * L + i < (int) h.size(); ++i)
            t[(size_t) i] = h[(size_t) (k * L + i)];
        forward.transformRealToComplex (t.data(), t.data());
        for (int b = 0; b < bins; ++b)
        {
            hr[(size_t) k].push_back (t[(size_t) (2 * b)] * (1.0f / (float) N));
            hi[(size_t) k].push_back (t[(size_t) (2 * b + 1)] * (1.0f / (float) N));
        }
    }

    std::vector<std::vector<float>> xr ((size_t) ringLength, std::vector<float> ((size_t) bins)), xi = xr;
    std::vector<float> olderRe ((size_t) bins), olderIm ((size_t) bins), overlap ((size_t) (N - B)), input ((size_t) B);
    int position = 0, current = 0;

    size_t start = 0;
    for (size_t p = 0; start < x.size(); p = (p + 1) % pieces.size())
    {
        const auto n = (int) juce::jmin ((size_t) pieces[p], x.size() - start);
        auto* samples = x.data() + start;
        start += (size_t) n;

        std::copy (samples, samples + n, input.begin() + position);
        const auto filled = position + n;
        std::vector<float> t ((size_t) N + 2, 0.0f);
        std::copy (input.begin(), input.begin() + filled, t.begin());
        forward.transformRealToComplex (t.data(), t.data());
        for (int b = 0; b < bins; ++b)
        {
            xr[(size_t) current][(size_t) b] = t[(size_t) (2 * b)];
            xi[(size_t) current][(size_t) b] = t[(size_t) (2 * b + 1)];
        }

        if (position == 0)
        {
            for (int b = 0; b < bins; ++b)
            {
                auto sumRe = 0.0f, sumIm = 0.0f;
                for (int k = 1; k < segments; ++k)
                {
                    auto slot = current - k * perSegment;
                    slot += slot < 0 ? ringLength : 0;
                    const auto a = xr[(size_t) slot][(size_t) b], bb = xi[(size_t) slot][(size_t) b];
                    const auto c = hr[(size_t) k][(size_t) b], d = hi[(size_t) k][(size_t) b];
                    sumRe = sumRe + (a * c - bb * d);
                    sumIm = sumIm + (a * d + bb * c);
                }
                olderRe[(size_t) b] = sumRe;
                olderIm[(size_t) b] = sumIm;
            }
        }

        for (int b = 0; b < bins; ++b)
        {
            const auto a = xr[(size_t) current][(size_t) b], bb = xi[(size_t) current][(size_t) b];
            const auto c = hr[0][(size_t) b], d = hi[0][(size_t) b];
            t[(size_t) (2 * b)] = olderRe[(size_t) b] + a * c - bb * d;
            t[(size_t) (2 * b + 1)] = olderIm[(size_t) b] + a * d + bb * c;
        }
        inverse.transformComplexToReal (t.data(), t.data());

        for (int i = 0; i < n; ++i)
            samples[i] = t[(size_t) (position + i)] + overlap[(size_t) (position + i)];

        position = filled;
        if (position == B)
        {
            const auto tail = N - B, carried = tail - B;
            for (int j = 0; j < carried; ++j)
                overlap[(size_t) j] = t[(size_t) (B + j)] + overlap[(size_t) (j + B)];
            for (int j = juce::jmax (0, carried); j < tail; ++j)
                overlap[(size_t) j] = t[(size_t) (B + j)] + 0.0f;
            position = 0;
            current = current + 1 < ringLength ? current + 1 : 0;
        }
    }
    return x;
}

// Bit for bit against the plain form, on noise with zeros of both signs and a stretch of
// silence, for short and long responses, block sizes on both sides of 128 and pieces of
// any length. (These responses all fit the head; the levels past it are held to the
// direct sum above.)
TEST (CabConvolution, GivesThePlainPartitionedSumsToTheBit)
{
    struct Case { int responseLength, maxBlock; std::vector<int> pieces; };
    const Case cases[] = {
        { 1, 128, { 128 } },
        { 300, 128, { 128 } },
        { 4500, 128, { 128 } },
        { 4500, 128, { 64, 37, 1, 26 } },
        { 2500, 64, { 64, 63, 1 } },
        { 2000, 512, { 512, 100, 412 } },
        { 777, 64, { 64, 1, 63 } },
    };

    auto x = noise (12000, 31);
    for (size_t i = 0; i < x.size(); i += 7)
        x[i] = i % 14 == 0 ? -0.0f : 0.0f;
    std::fill (x.begin() + 3000, x.begin() + 4100, -0.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "response " << c.responseLength << ", block " << c.maxBlock);
        const auto h = noise ((size_t) c.responseLength, c.responseLength + 1, 4.0f);
        juce::AudioBuffer<float> response (1, c.responseLength);
        response.copyFrom (0, 0, h.data(), c.responseLength);

        CabConvolution convolution;
        convolution.loadImpulseResponse (std::move (response), rate, CabConvolution::Trim::no, CabConvolution::Normalise::no);
        convolution.prepare ({ rate, (juce::uint32) c.maxBlock, 1 });
        ASSERT_TRUE (CabConvolutionTestAccess::levelPartitions (convolution).empty());

        const auto expected = plainPartitioned (h, c.maxBlock, x, c.pieces);
        // Once from prepare, once more after a reset in mid-flight: nothing of the first
        // run may remain.
        for (const auto pass : { 0, 1 })
        {
            SCOPED_TRACE (pass);
            if (pass == 1)
            {
                render (convolution, std::vector<float> (x.begin(), x.begin() + 1000), c.pieces);
                convolution.reset();
            }
            const auto y = render (convolution, x, c.pieces);
            for (size_t i = 0; i < x.size(); ++i)
            {
                ASSERT_EQ (y[i], expected[i]) << "sample " << i;
                ASSERT_EQ (std::signbit (y[i]), std::signbit (expected[i])) << "sample " << i;
            }
        }
    }
}


// Processors with AVX sum the segments (of the head and of the levels) eight bins at a
// time, and the plain head of the smallest blocks sixteen outputs at a time; the sums must
// be those of the SSE2 forms to the bit, whichever processor a cabinet is played on.
TEST (CabConvolution, EveryFormOfTheSegmentSumsGivesTheSameSamples)
{
    const auto h = noise (9000, 5, 4.0f);
    const auto x = noise (20000, 6);

    struct Case { int maxBlock; std::vector<int> pieces; };
    for (const auto& c : { Case { 128, { 128, 37, 91 } }, Case { 16, { 16, 5, 11 } } })
    {
        SCOPED_TRACE (c.maxBlock);
        std::vector<std::vector<float>> outputs;
        for (const auto avx : { false, true })
        {
            juce::AudioBuffer<float> response (1, (int) h.size());
            response.copyFrom (0, 0, h.data(), (int) h.size());
            CabConvolution convolution;
            convolution.loadImpulseResponse (std::move (response), rate, CabConvolution::Trim::no, CabConvolution::Normalise::no);
            convolution.prepare ({ rate, (juce::uint32) c.maxBlock, 1 });

            if (avx && ! CabConvolutionTestAccess::usesAvx (convolution))
                GTEST_SKIP() << "this processor has no AVX";
            CabConvolutionTestAccess::useAvx (convolution, avx);
            outputs.push_back (render (convolution, x, c.pieces));
        }

        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ (outputs[0][i], outputs[1][i]) << "sample " << i;
    }
}

// With the head alone (128) and with levels past it (16): a reset forgets everything of
// the past, and processing allocates nothing.
TEST (CabConvolution, ResetForgetsThePastAndProcessingAllocatesNothing)
{
    struct Case { int maxBlock; std::vector<int> pieces; };
    for (const auto& c : { Case { 128, { 128, 17, 111 } }, Case { 16, { 16, 7, 9 } } })
    {
        SCOPED_TRACE (c.maxBlock);
        const auto h = noise (3000, 5, 3.0f);
        juce::AudioBuffer<float> response (1, 3000);
        response.copyFrom (0, 0, h.data(), 3000);

        CabConvolution convolution;
        convolution.loadImpulseResponse (std::move (response), rate, CabConvolution::Trim::no, CabConvolution::Normalise::no);
        convolution.prepare ({ rate, (juce::uint32) c.maxBlock, 1 });
        EXPECT_EQ (CabConvolutionTestAccess::levelPartitions (convolution).empty(), c.maxBlock == 128);

        render (convolution, noise (4100, 6), c.pieces);
        convolution.reset();

        std::vector<float> y (4096, 0.0f);
        y[0] = 1.0f;
        {
            ScopedAllocationCounter counter;
            size_t start = 0;
            for (size_t p = 0; start < y.size(); p = (p + 1) % c.pieces.size())
            {
                const auto n = juce::jmin ((size_t) c.pieces[p], y.size() - start);
                float* channels[] = { y.data() + start };
                juce::dsp::AudioBlock<float> block (channels, 1, n);
                convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
                start += n;
            }
            EXPECT_EQ (counter.count(), 0);
        }

        for (size_t i = 0; i < y.size(); ++i)
            ASSERT_NEAR (y[i], i < h.size() ? h[i] : 0.0f, 1.0e-6f) << "sample " << i;
    }
}

// The energy normalisation is made at the response's own rate: a single tap plays at
// 0.125. At another rate the normalised response is resampled as JUCE's convolution
// resamples a response it does not normalise, scaled by the ratio of the rates, so that
// it keeps its level (normalised after resampling, it would gain 3 dB per doubling).
TEST (CabConvolution, LoadsTrimsAndNormalisesLikeTheCabinetsNeed)
{
    for (const auto responseRate : { 48000.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE (responseRate);
        juce::AudioBuffer<float> response (1, 10);
        response.clear();
        response.setSample (0, 3, 0.5f); // three silent samples in front are trimmed

        CabConvolution convolution;
        convolution.loadImpulseResponse (std::move (response), responseRate, CabConvolution::Trim::yes, CabConvolution::Normalise::yes);
        convolution.prepare ({ rate, 64, 1 });

        std::vector<float> impulse (256, 0.0f);
        impulse[0] = 1.0f;
        const auto y = render (convolution, impulse, { 64 });

        if (responseRate == rate)
        {
            auto energy = 0.0f;
            for (auto v : y)
                energy += v * v;
            EXPECT_NEAR (std::sqrt (energy), 0.125f, 1.0e-4f);
            EXPECT_NEAR (y[0], 0.125f, 1.0e-6f) << "trimmed to the tap";
            continue;
        }

        juce::AudioBuffer<float> normalised (1, 1);
        normalised.setSample (0, 0, 0.125f);
        juce::dsp::Convolution reference;
        reference.loadImpulseResponse (std::move (normalised), responseRate, juce::dsp::Convolution::Stereo::no,
                                       juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
        reference.prepare ({ rate, 64, 1 });
        const auto expected = render (reference, impulse, { 64 });
        for (size_t i = 0; i < y.size(); ++i)
            ASSERT_NEAR (y[i], expected[i], 1.0e-6f) << "sample " << i;
        EXPECT_GT (std::abs (y[0]), 0.01f);
    }

    // Bytes no reader understands play as a unit impulse.
    const char garbage[] = "not an audio file at all";
    CabConvolution convolution;
    convolution.loadImpulseResponse (garbage, sizeof (garbage), CabConvolution::Trim::yes, CabConvolution::Normalise::yes);
    convolution.prepare ({ rate, 64, 1 });
    std::vector<float> impulse (64, 0.0f);
    impulse[0] = 1.0f;
    const auto y = render (convolution, impulse, { 64 });
    EXPECT_NEAR (y[0], 1.0f, 1.0e-6f);
    EXPECT_NEAR (y[1], 0.0f, 1.0e-6f);
}
