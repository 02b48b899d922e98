#include "TestSupport.h"
#include "AmpCurves.h"
#include "AmpDsp.h"

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// The chain's lean building blocks stand in for JUCE classes; they must give the very same
// samples, so these comparisons are exact.
namespace
{
constexpr double rate = 48000.0;

void processJuce (juce::dsp::IIR::Filter<float>& filter, float* x, int n)
{
    float* channels[] = { x };
    juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
    filter.process (juce::dsp::ProcessContextReplacing<float> (block));
}
} // namespace

TEST (AmpDsp, BiquadsAndCascadesFilterExactlyLikeJuceFilters)
{
    using Designs = juce::dsp::IIR::ArrayCoefficients<float>;
    const std::array<float, 6> designs[] = {
        Designs::makePeakFilter (rate, 105.0f, 2.0f, 2.0f),
        Designs::makeHighPass (rate, 25.0f, 0.707f),
        Designs::makeHighShelf (rate, 12000.0f, 0.6f, 2.8f),
        Designs::makeLowPass (rate, 17000.0f, 0.707f),
    };

    std::vector<juce::dsp::IIR::Filter<float>> reference (4);
    std::array<AmpDsp::Biquad, 4> lean;
    for (size_t k = 0; k < 4; ++k)
    {
        reference[k].coefficients = new juce::dsp::IIR::Coefficients<float> (designs[k]);
        reference[k].reset();
        lean[k].setDesign (designs[k]);
    }

    // Loud blocks, then a long fade to silence that takes the states through the flush.
    auto x = whiteNoise (4096, 1);
    for (size_t i = 2048; i < x.size(); ++i)
        x[i] *= std::pow (0.98f, (float) (i - 2048));

    auto expected = x, cascaded = x, single = x;
    for (int start = 0; start < (int) x.size(); start += 128)
    {
        for (auto& f : reference)
            processJuce (f, expected.data() + start, 128);

        AmpDsp::processCascade<4> ({ &lean[0], &lean[1], &lean[2], &lean[3] }, cascaded.data() + start, 128);
    }

    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (cascaded[i], expected[i]) << "sample " << i;

    // Sample by sample (no flush), as the tone stacks run while a knob glides.
    juce::dsp::IIR::Filter<float> perSample (new juce::dsp::IIR::Coefficients<float> (designs[0]));
    AmpDsp::Biquad leanPerSample;
    leanPerSample.setDesign (designs[0]);
    for (auto v : single)
        ASSERT_EQ (leanPerSample.processSample (v), perSample.processSample (v));
}

// The wavefront against filtering the block with each filter in turn, with a gain in the
// middle (its own on each channel), pass-through lanes, and blocks shorter than the
// wavefront itself; in every form this processor has (four lanes with SSE2, eight with
// AVX2), on one channel and on two.
TEST (AmpDsp, WavefrontCascadeMatchesFilteringInTurn)
{
    using Designs = juce::dsp::IIR::ArrayCoefficients<float>;
    const auto designFor = [] (size_t k)
    {
        const auto hz = 60.0f * std::pow (1.35f, (float) k);
        return k % 3 == 0 ? Designs::makeHighPass (rate, hz, 0.7f)
                          : Designs::makePeakFilter (rate, hz, 0.5f + 0.3f * (float) (k % 4), k % 2 == 0 ? 1.8f : 0.6f);
    };

#if JOXTRAM_AMP_AVX2_WAVEFRONT
    const auto hasAvx2 = AmpDsp::wavefrontUsesAvx2();
    const bool forms[] = { false, true };
#else
    const bool forms[] = { false };
#endif

    for (const auto avx2 : forms)
    {
#if JOXTRAM_AMP_AVX2_WAVEFRONT
        if (avx2 && ! hasAvx2)
            continue;
        AmpDsp::wavefrontUsesAvx2() = avx2;
#endif
        for (const auto channels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << (avx2 ? "AVX2" : "SSE2") << ", channels " << channels);

            // Channel c's filter k in forTurn[c][k]; the lanes hold nine filters, a
            // pass-through, nine more and a pass-through, per channel.
            std::array<std::array<AmpDsp::Biquad, 18>, 2> forTurn, forWave;
            for (size_t c = 0; c < 2; ++c)
                for (size_t k = 0; k < 18; ++k)
                {
                    forTurn[c][k].setDesign (designFor (k));
                    forWave[c][k].setDesign (designFor (k));
                }

            std::array<AmpDsp::Biquad*, 20> lanes1 {};
            std::array<AmpDsp::Biquad*, 40> lanes2 {};
            for (size_t k = 0; k < 18; ++k)
            {
                const auto filter = k < 9 ? k : k + 1; // filter 9 and filter 19 pass through
                lanes1[filter] = &forWave[0][k];
                lanes2[2 * filter] = &forWave[0][k];
                lanes2[2 * filter + 1] = &forWave[1][k];
            }

            const float gains[] = { 0.3981f, 1.7783f };
            std::array<std::vector<float>, 2> x { whiteNoise (3000, 4), whiteNoise (3000, 9) };
            for (auto& v : x)
                for (size_t i = 2000; i < v.size(); ++i)
                    v[i] *= std::pow (0.97f, (float) (i - 2000)); // into the flush range

            auto expected = x, got = x;
            const int lengths[] = { 128, 128, 7, 19, 1, 128, 64, 16, 21, 2, 32, 9, 8, 40, 3 };
            int start = 0;
            for (size_t b = 0; start < (int) x[0].size(); ++b)
            {
                const auto n = juce::jmin (lengths[b % std::size (lengths)], (int) x[0].size() - start);
                for (int c = 0; c < channels; ++c)
                    for (size_t k = 0; k < 18; ++k)
                    {
                        if (k == 6)
                            juce::FloatVectorOperations::multiply (expected[(size_t) c].data() + start, gains[c], n);
                        forTurn[(size_t) c][k].process (expected[(size_t) c].data() + start, n);
                    }

                if (channels == 1)
                {
                    AmpDsp::processWavefront<5> (lanes1, got[0].data() + start, n, 6, gains[0]);
                }
                else
                {
                    float* const pointers[] = { got[0].data() + start, got[1].data() + start };
                    AmpDsp::processWavefront<10, 2> (lanes2, pointers, n, 6, { gains[0], gains[1] });
                }
                start += n;
            }

            for (int c = 0; c < channels; ++c)
            {
                for (size_t i = 0; i < x[0].size(); ++i)
                    ASSERT_EQ (got[(size_t) c][i], expected[(size_t) c][i]) << "channel " << c << ", sample " << i;
                for (size_t k = 0; k < 18; ++k)
                {
                    EXPECT_EQ (forWave[(size_t) c][k].s1, forTurn[(size_t) c][k].s1) << "filter " << k;
                    EXPECT_EQ (forWave[(size_t) c][k].s2, forTurn[(size_t) c][k].s2) << "filter " << k;
                }
            }
        }
    }

#if JOXTRAM_AMP_AVX2_WAVEFRONT
    AmpDsp::wavefrontUsesAvx2() = hasAvx2;
#endif
}

namespace
{
// Filters filterCount filters on each of Channels channels through the wavefront of
// Groups groups of four lanes (the lanes past the filters pass their input on), in blocks
// of many lengths, against filtering each block with each filter in turn.
template <int Groups, int Channels>
void expectWavefrontMatchesFilteringInTurn (int filterCount)
{
    SCOPED_TRACE (testing::Message() << Groups << " groups, " << Channels << " channels, " << filterCount << " filters");
    using Designs = juce::dsp::IIR::ArrayCoefficients<float>;
    std::array<std::vector<AmpDsp::Biquad>, 2> forTurn, forWave;
    std::array<AmpDsp::Biquad*, (size_t) (4 * Groups)> lanes {};
    for (size_t c = 0; c < 2; ++c)
        for (int k = 0; k < filterCount; ++k)
        {
            const auto design = Designs::makePeakFilter (rate, 60.0f * std::pow (1.25f, (float) k), 0.7f + 0.2f * (float) c, k % 2 == 0 ? 1.9f : 0.55f);
            forTurn[c].emplace_back().setDesign (design);
            forWave[c].emplace_back().setDesign (design);
        }
    for (int c = 0; c < Channels; ++c)
        for (int k = 0; k < filterCount; ++k)
            lanes[(size_t) (Channels * k + c)] = &forWave[(size_t) c][(size_t) k];

    std::array<std::vector<float>, 2> x { whiteNoise (1500, 5), whiteNoise (1500, 6) };
    auto expected = x, got = x;
    const int lengths[] = { 16, 1, 2, 3, 17, 5, 9, 11, 33, 4, 64, 8, 19, 12, 7 };
    for (size_t b = 0, start = 0; start < x[0].size(); ++b)
    {
        const auto n = juce::jmin (lengths[b % std::size (lengths)], (int) (x[0].size() - start));
        for (size_t c = 0; c < (size_t) Channels; ++c)
            for (auto& f : forTurn[c])
                f.process (expected[c].data() + start, n);

        float* const pointers[] = { got[0].data() + start, got[1].data() + start };
        AmpDsp::processWavefront<Groups, Channels> (lanes, pointers, n);
        start += (size_t) n;
    }

    for (size_t c = 0; c < (size_t) Channels; ++c)
    {
        for (size_t i = 0; i < x[0].size(); ++i)
            ASSERT_EQ (got[c][i], expected[c][i]) << "channel " << c << ", sample " << i;
        for (size_t k = 0; k < (size_t) filterCount; ++k)
        {
            EXPECT_EQ (forWave[c][k].s1, forTurn[c][k].s1) << "filter " << k;
            EXPECT_EQ (forWave[c][k].s2, forTurn[c][k].s2) << "filter " << k;
        }
    }
}
} // namespace

// Each wavefront shape the chain runs (a run's first and last steps are written out for
// each shape), with blocks longer and shorter than the series, in both forms.
TEST (AmpDsp, EveryWavefrontShapeMatchesFilteringInTurn)
{
#if JOXTRAM_AMP_AVX2_WAVEFRONT
    const auto hasAvx2 = AmpDsp::wavefrontUsesAvx2();
    for (const auto avx2 : { false, true })
    {
        if (avx2 && ! hasAvx2)
            continue;
        AmpDsp::wavefrontUsesAvx2() = avx2;
        SCOPED_TRACE (avx2 ? "AVX2" : "SSE2");
#endif
        expectWavefrontMatchesFilteringInTurn<1, 1> (3);
        expectWavefrontMatchesFilteringInTurn<2, 2> (3);
        expectWavefrontMatchesFilteringInTurn<3, 1> (10);
        expectWavefrontMatchesFilteringInTurn<5, 2> (10);
        expectWavefrontMatchesFilteringInTurn<6, 2> (12);
        expectWavefrontMatchesFilteringInTurn<10, 2> (19);
#if JOXTRAM_AMP_AVX2_WAVEFRONT
    }
    AmpDsp::wavefrontUsesAvx2() = hasAvx2;
#endif
}

TEST (AmpDsp, PeakFollowerAndDelayMatchTheirJuceCounterparts)
{
    const auto x = whiteNoise (6000, 2, 0.5f);

    juce::dsp::BallisticsFilter<float> ballistics;
    ballistics.setAttackTime (1.0f);
    ballistics.setReleaseTime (80.0f);
    ballistics.prepare ({ rate, 128, 1 });
    AmpDsp::PeakFollower follower;
    follower.setTimes (rate, 1.0f, 80.0f);
    for (auto v : x)
        ASSERT_EQ (follower.next (v), ballistics.processSample (0, v));

    // Integer, fractional and out-of-range delays, changed between blocks of varying length.
    const auto maxDelay = (int) std::ceil (0.03 * rate);
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> line;
    line.setMaximumDelayInSamples (maxDelay);
    line.prepare ({ rate, 128, 1 });
    AmpDsp::LinearDelay delay;
    delay.prepare (maxDelay, 128);

    auto expected = x, got = x;
    const float delays[] = { 0.0f, 33.6f, 96.0f, 0.25f, 5000.0f, 12.5f };
    const int lengths[] = { 128, 64, 1, 127, 128, 100 };
    int start = 0;
    for (size_t b = 0; start + 128 <= (int) x.size(); ++b)
    {
        const auto d = delays[b % 6];
        const auto n = lengths[b % 6];
        line.setDelay (juce::jlimit (0.0f, (float) maxDelay, d));
        delay.setDelay (d);

        float* channels[] = { expected.data() + start };
        juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
        line.process (juce::dsp::ProcessContextReplacing<float> (block));
        delay.process (got.data() + start, n);
        start += n;
    }

    for (int i = 0; i < start; ++i)
        ASSERT_EQ (got[(size_t) i], expected[(size_t) i]) << "sample " << i;
}

TEST (AmpDsp, SamplesBeyondALimitBecomeZero)
{
    const auto inf = std::numeric_limits<float>::infinity();
    struct Case { float in, out; };
    const Case cases[] = {
        { 31.5f, 31.5f }, { 32.0f, 32.0f }, { -32.0f, -32.0f }, { std::nextafter (32.0f, 40.0f), 0.0f },
        { -40.0f, 0.0f }, { inf, 0.0f }, { -inf, 0.0f }, { 1.0e-40f, 1.0e-40f }, { 0.0f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (AmpMath::zeroUnlessWithin (c.in, 32.0f), c.out) << c.in;

    EXPECT_EQ (AmpMath::zeroUnlessWithin (std::numeric_limits<float>::quiet_NaN(), 32.0f), 0.0f);
    EXPECT_TRUE (std::signbit (AmpMath::zeroUnlessWithin (-0.0f, 32.0f))) << "a sample within passes untouched";
}

namespace
{
// Rates from 8 kHz to 768 kHz a percent apart, with the ones hosts offer and those at
// which single-precision designs used to fail.
std::vector<double> sweptRates()
{
    std::vector<double> rates;
    for (auto r = 8000.0; r <= 768000.0; r *= 1.01)
        rates.push_back (std::round (r));
    for (const auto r : { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0,
                          352800.0, 384000.0, 705600.0, 720000.0, 735000.0, 740000.0, 750000.0, 755000.0, 760000.0, 767999.0,
                          768000.0 })
        rates.push_back (r);
    return rates;
}

// The response of normalised coefficients { b0, b1, b2, a1, a2 }, worked out in doubles.
double magnitudeDb (const std::array<double, 5>& c, double hz, double sampleRate)
{
    const auto w = juce::MathConstants<double>::twoPi * hz / sampleRate;
    const auto z1 = std::polar (1.0, -w), z2 = z1 * z1;
    return 20.0 * std::log10 (std::abs ((c[0] + c[1] * z1 + c[2] * z2) / (1.0 + c[3] * z1 + c[4] * z2)));
}
} // namespace

// Every second-order design of the chain's kinds, at every rate from 8 kHz to 768 kHz,
// keeps its poles inside the unit circle, and sounds as the design asks wherever floats can
// hold it: a high-pass or band-pass blocks 0 Hz exactly, the response from four times the
// corner up is within a quarter of a decibel of the double-precision design, and up to the
// usual rates a design that floats hold well is JUCE's single-precision design to the bit.
TEST (AmpDsp, SectionDesignsStayStableAndTrueAtEveryRate)
{
    enum class Kind { highPass, lowPass, bandPass, lowShelf, highShelf, peak };
    struct Case
    {
        Kind kind;
        float hz, q, gainDb;
        bool responseHeld; // false: a corner below what the highest rates can hold
    };
    const Case cases[] = {
        { Kind::highPass, 25.0f, 0.707f, 0.0f, true },  { Kind::highPass, 35.0f, 0.707f, 0.0f, true },
        { Kind::highPass, 180.0f, 0.707f, 0.0f, true }, { Kind::highPass, 10.0f, 0.707f, 0.0f, false },
        { Kind::lowPass, 17000.0f, 0.707f, 0.0f, true }, { Kind::bandPass, 700.0f, 0.7f, 0.0f, true },
        { Kind::bandPass, 40.0f, 2.0f, 0.0f, true },    { Kind::lowShelf, 120.0f, 0.5f, 12.0f, true },
        { Kind::lowShelf, 200.0f, 0.7f, -18.0f, true }, { Kind::highShelf, 3000.0f, 0.5f, 4.0f, true },
        { Kind::peak, 80.0f, 0.7f, 1.5f, true },        { Kind::peak, 70.0f, 0.9f, 12.0f, true },
        { Kind::peak, 50.0f, 0.6f, -12.0f, true },      { Kind::peak, 4440.0f, 4.0f, -2.0f, true },
    };

    const auto step = std::ldexp (1.0, -23);
    for (const auto& c : cases)
    {
        for (const auto sampleRate : sweptRates())
        {
            SCOPED_TRACE ("kind " + std::to_string ((int) c.kind) + " at " + std::to_string (c.hz) + " Hz, rate "
                          + std::to_string (sampleRate));

            const auto gain = juce::Decibels::decibelsToGain (c.gainDb);
            const auto corner = AmpDsp::designFrequency (sampleRate, c.hz);
            const auto factor = AmpDsp::designGain (gain);

            AmpDsp::Biquad f;
            switch (c.kind)
            {
                case Kind::highPass:  AmpDsp::designHighPass (f, sampleRate, c.hz, c.q); break;
                case Kind::lowPass:   AmpDsp::designLowPass (f, sampleRate, c.hz, c.q); break;
                case Kind::bandPass:  AmpDsp::designBandPass (f, sampleRate, c.hz, c.q); break;
                case Kind::lowShelf:  AmpDsp::designLowShelf (f, sampleRate, c.hz, c.q, gain); break;
                case Kind::highShelf: AmpDsp::designHighShelf (f, sampleRate, c.hz, c.q, gain); break;
                case Kind::peak:      AmpDsp::designPeak (f, sampleRate, c.hz, c.q, gain); break;
            }

            // The same design straight from JUCE, in floats or in doubles.
            auto juceDesign = [&] (auto zero)
            {
                using Designs = juce::dsp::IIR::ArrayCoefficients<decltype (zero)>;
                switch (c.kind)
                {
                    case Kind::lowPass:   return Designs::makeLowPass (sampleRate, corner, c.q);
                    case Kind::bandPass:  return Designs::makeBandPass (sampleRate, corner, c.q);
                    case Kind::lowShelf:  return Designs::makeLowShelf (sampleRate, corner, c.q, factor);
                    case Kind::highShelf: return Designs::makeHighShelf (sampleRate, corner, c.q, factor);
                    case Kind::peak:      return Designs::makePeakFilter (sampleRate, corner, c.q, factor);
                    case Kind::highPass:  break;
                }
                return Designs::makeHighPass (sampleRate, corner, c.q);
            };
            const auto single = juceDesign (0.0f);
            const auto precise = juceDesign (0.0);

            const double a1 = f.a1, a2 = f.a2;
            ASSERT_GT (1.0 + a1 + a2, 0.0);
            ASSERT_GT (1.0 - a1 + a2, 0.0);
            ASSERT_GT (1.0 - a2, 0.0);

            if (c.kind == Kind::highPass || c.kind == Kind::bandPass)
            {
                ASSERT_EQ ((double) f.b0 + (double) f.b1 + (double) f.b2, 0.0) << "0 Hz blocked exactly";
            }

            if (sampleRate <= 192000.0)
            {
                AmpDsp::Biquad asJuceHasIt;
                asJuceHasIt.setDesign (single);
                if (1.0 + (double) asJuceHasIt.a1 + (double) asJuceHasIt.a2 >= 4.0 * step)
                {
                    ASSERT_EQ (std::memcmp (&f, &asJuceHasIt, sizeof (f)), 0) << "JUCE's float design, to the bit";
                    continue;
                }
            }

            if (! c.responseHeld)
                continue;

            const auto a0 = precise[3];
            const std::array<double, 5> wanted { precise[0] / a0, precise[1] / a0, precise[2] / a0, precise[4] / a0, precise[5] / a0 };
            const std::array<double, 5> got { f.b0, f.b1, f.b2, a1, a2 };
            for (auto hz = 4.0 * corner; hz <= juce::jmin (20000.0, 0.4 * sampleRate); hz *= 1.1)
                ASSERT_NEAR (magnitudeDb (got, hz, sampleRate), magnitudeDb (wanted, hz, sampleRate), 0.25) << hz << " Hz";
        }
    }
}
