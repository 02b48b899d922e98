#include "TestSupport.h"

#include <cmath>
#include <complex>

namespace
{
// The knobs the stage reads, as the processor's raw parameter values would hold them.
struct EqKnobs
{
    std::atomic<float> hpf { 80.0f }, lpf { 9000.0f };
    std::array<std::atomic<float>, 8> bands;
    std::atomic<bool> dirty { false };

    EqKnobs()
    {
        for (auto& b : bands)
            b.store (0.0f);
    }

    CabEqStage::ParameterSource source()
    {
        CabEqStage::ParameterSource s;
        s.hpf = &hpf;
        s.lpf = &lpf;
        for (size_t i = 0; i < bands.size(); ++i)
            s.bands[i] = &bands[i];
        s.dirty = &dirty;
        return s;
    }
};

struct EqRig
{
    EqKnobs knobs;
    CabEqStage eq;
    double fs;

    explicit EqRig (double sampleRate, bool bypassed = false, int block = 256) : fs (sampleRate)
    {
        eq.bindParameters (knobs.source());
        eq.prepare (fs, block, bypassed);
        eq.updateCoefficients (1, true);
    }

    // Gain in dB of a steady sine through the EQ (2 s, measured over the last second).
    double gainDbAt (double frequency, int channels = 1)
    {
        juce::AudioBuffer<float> buffer (channels, 256);
        std::vector<float> tail;
        const auto total = (int) (2.0 * fs);
        for (int position = 0; position < total; position += 256)
        {
            fillSine (buffer, frequency, fs, 0.25f, position);
            eq.process (buffer, 256, channels);
            if (position >= total / 2)
                tail.insert (tail.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
        }
        return 20.0 * std::log10 (toneAmplitude (tail.data(), (int) tail.size(), frequency, fs) / 0.25);
    }
};

// Magnitude of an audio-EQ-cookbook peaking filter at f, for checking the Q a band uses.
double peakingGainDb (double fs, double centre, double q, double gainDb, double f)
{
    const auto a = std::pow (10.0, gainDb / 40.0);
    const auto w0 = 2.0 * juce::MathConstants<double>::pi * centre / fs;
    const auto alpha = std::sin (w0) / (2.0 * q);
    const std::complex<double> z = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f / fs);
    const auto num = (1.0 + alpha * a) - 2.0 * std::cos (w0) * z + (1.0 - alpha * a) * z * z;
    const auto den = (1.0 + alpha / a) - 2.0 * std::cos (w0) * z + (1.0 - alpha / a) * z * z;
    return 20.0 * std::log10 (std::abs (num / den));
}
} // namespace

TEST (CabEq, BandQFollowsGainAndDirection)
{
    EXPECT_NEAR (CabEqStage::bandQ (0, 12.0f), 0.60f, 1.0e-6f);
    EXPECT_NEAR (CabEqStage::bandQ (7, 12.0f), 1.00f, 1.0e-6f);
    EXPECT_NEAR (CabEqStage::bandQ (0, -12.0f), 0.90f, 1.0e-6f);
    EXPECT_NEAR (CabEqStage::bandQ (7, -12.0f), 0.98f, 1.0e-6f);
    EXPECT_NEAR (CabEqStage::bandQ (0, 6.0f), 0.6535f, 1.0e-6f);
    EXPECT_NEAR (CabEqStage::bandQ (4, 0.0f), 0.6f, 1.0e-6f);
    EXPECT_NEAR (CabEqStage::bandQ (2, -24.0f), 1.05f, 1.0e-6f) << "beyond 12 dB the Q stays put";
}

TEST (CabEq, FlatSettingIsAHighPassAndALowPass)
{
    EqRig rig (48000.0);
    // Both corners are prewarped second-order sections with Q 0.707: -3.01 dB at the
    // corner. The bands sit at exactly 0 dB, the other corner 3 octaves or more away.
    EXPECT_NEAR (rig.gainDbAt (80.0), -3.01, 0.03);
    EXPECT_NEAR (rig.gainDbAt (9000.0), -3.01, 0.03);
    EXPECT_NEAR (rig.gainDbAt (1000.0), 0.0, 0.01);
    EXPECT_LT (rig.gainDbAt (20.0), -20.0);
    EXPECT_LT (rig.gainDbAt (20000.0), -12.0);
}

TEST (CabEq, BandGainsAtTheirCentresAndTheirQ)
{
    struct Case { int band; float gain; double offCentreRatio; };
    for (const auto& c : { Case { 4, 12.0f, 1.5 }, Case { 4, -12.0f, 1.5 }, Case { 7, 12.0f, 0.7 },
                           Case { 7, -12.0f, 0.7 }, Case { 2, 6.0f, 1.4 }, Case { 5, -6.0f, 0.75 } })
    {
        const auto centre = (double) CabEqStage::bandTable[(size_t) c.band].centre;
        SCOPED_TRACE (juce::String (centre) + " Hz at " + juce::String (c.gain) + " dB");

        EqRig rig (48000.0);
        // Corners moved out of the way so the bands are measured alone.
        rig.knobs.hpf.store (20.0f);
        rig.knobs.lpf.store (20000.0f);
        rig.knobs.bands[(size_t) c.band].store (c.gain);
        rig.eq.updateCoefficients (1, true);
        rig.gainDbAt (centre); // lets the glide finish

        const auto q = (double) CabEqStage::bandQ (c.band, c.gain);
        const auto off = centre * c.offCentreRatio;
        const auto expectedAt = [&] (double f) { return peakingGainDb (48000.0, centre, q, c.gain, f); };

        // The 18 kHz low-pass and 20 Hz high-pass cost at most 0.05 dB at 8 kHz down to
        // 500 Hz; the off-centre point pins the Q (a 10 % wrong Q moves it by > 0.2 dB).
        EXPECT_NEAR (rig.gainDbAt (centre), c.gain, 0.06);
        EXPECT_NEAR (rig.gainDbAt (off), expectedAt (off), 0.06);
    }
}

TEST (CabEq, LowPassCornerIsClampedToTheRate)
{
    struct Case { double fs; float lpf; double expectedCorner; };
    for (const auto& c : { Case { 44100.0, 20000.0f, 18000.0 }, Case { 32000.0, 20000.0f, 14400.0 },
                           Case { 48000.0, 500.0f, 1000.0 } })
    {
        SCOPED_TRACE (juce::String (c.fs) + " Hz, LPF " + juce::String (c.lpf));
        EqRig rig (c.fs);
        rig.knobs.hpf.store (20.0f);
        rig.knobs.lpf.store (c.lpf);
        rig.eq.updateCoefficients (1, true);
        rig.gainDbAt (c.expectedCorner);
        EXPECT_NEAR (rig.gainDbAt (c.expectedCorner), -3.01, 0.05);
    }
}

TEST (CabEq, BandKnobGlidesOverTwentyThreeMilliseconds)
{
    EqRig rig (48000.0);
    rig.gainDbAt (1000.0);
    rig.knobs.bands[4].store (12.0f);

    // Short windows of the 1 kHz tone (48 samples: one cycle) along the glide.
    juce::AudioBuffer<float> buffer (1, 48);
    std::vector<double> levels;
    for (int w = 0; w < 40; ++w)
    {
        fillSine (buffer, 1000.0, 48000.0, 0.25f, w * 48);
        rig.eq.process (buffer, 48, 1);
        levels.push_back (20.0 * std::log10 (toneAmplitude (buffer.getReadPointer (0), 48, 1000.0, 48000.0) / 0.25));
    }

    // 1104 samples = 23 windows: rising through the middle, settled by the end.
    EXPECT_LT (levels[2], 3.0);
    EXPECT_GT (levels[12], 3.0);
    EXPECT_LT (levels[12], 10.0);
    EXPECT_NEAR (levels[30], 12.0, 0.1);
    for (size_t w = 1; w < 24; ++w)
        EXPECT_GE (levels[w], levels[w - 1] - 0.05) << "window " << w;
}

TEST (CabEq, BypassCrossfadesAndLeavesTheSignalUntouched)
{
    constexpr double fs = 48000.0;
    const auto rampSamples = (int) std::floor (fs * (double) 0.023f);
    ASSERT_EQ (rampSamples, 1104);

    // `eq` switches; `reference` stays on all along and shows what the filters would say.
    EqRig eq (fs), reference (fs);
    for (auto* r : { &eq, &reference })
    {
        r->knobs.bands[4].store (12.0f);
        r->eq.updateCoefficients (1, true);
        r->gainDbAt (1000.0);
    }

    juce::AudioBuffer<float> a (1, 64), b (1, 64);
    int position = 0;
    auto runBlock = [&] (std::vector<float>& out, std::vector<float>& ref, std::vector<float>& dry)
    {
        fillSine (a, 1000.0, fs, 0.25f, position);
        b.makeCopyOf (a);
        dry.insert (dry.end(), a.getReadPointer (0), a.getReadPointer (0) + 64);
        eq.eq.process (a, 64, 1);
        reference.eq.process (b, 64, 1);
        out.insert (out.end(), a.getReadPointer (0), a.getReadPointer (0) + 64);
        ref.insert (ref.end(), b.getReadPointer (0), b.getReadPointer (0) + 64);
        position += 64;
    };

    std::vector<float> out, ref, dry;
    eq.eq.wetSmoother.setTargetValue (0.0f);
    for (int blk = 0; blk < 40; ++blk)
        runBlock (out, ref, dry);

    // Crossfade: out = eq + (dry - eq) * (1 - w), with w stepping down linearly.
    for (size_t j = 0; j < (size_t) rampSamples; ++j)
    {
        const auto w = 1.0f - (float) (j + 1) / (float) rampSamples;
        ASSERT_NEAR (out[j], dry[j] + (ref[j] - dry[j]) * w, 1.0e-5f) << "sample " << j;
    }
    for (size_t j = (size_t) rampSamples; j < out.size(); ++j)
        ASSERT_EQ (out[j], dry[j]) << "bypassed output is the input, bit for bit, at " << j;

    // Back on: the filters kept running on the copy, so the equalised signal fades in
    // exactly as the always-on reference has it, with no restart transient.
    out.clear();
    ref.clear();
    dry.clear();
    eq.eq.wetSmoother.setTargetValue (1.0f);
    for (int blk = 0; blk < 40; ++blk)
        runBlock (out, ref, dry);

    for (size_t j = 0; j < out.size(); ++j)
    {
        const auto w = juce::jmin (1.0f, (float) (j + 1) / (float) rampSamples);
        ASSERT_NEAR (out[j], dry[j] + (ref[j] - dry[j]) * w, 1.0e-5f) << "sample " << j;
    }
}

// The routing turns from one chain to two and back: the bank that takes over carries on from
// the one that played on the first side, sample for sample as if one bank had played it all,
// and the second side starts from silence, as a bank that never played.
TEST (CabEq, TheBankThatTakesOverCarriesOnTheFirstSide)
{
    constexpr double fs = 48000.0;
    EqRig switching (fs), monoOnly (fs), fresh (fs);
    for (auto* r : { &switching, &monoOnly, &fresh })
    {
        r->knobs.bands[1].store (12.0f);
        r->eq.updateCoefficients (1, true);
        r->eq.updateCoefficients (2048, false); // finish the glide
    }

    juce::AudioBuffer<float> stereo (2, 256), mono (1, 256), other (2, 256);
    const auto play = [&] (int blk, int channels)
    {
        fillSine (mono, 125.0, fs, 0.8f, blk * 256);
        juce::AudioBuffer<float> alone (1, 256);
        alone.makeCopyOf (mono);
        monoOnly.eq.process (alone, 256, 1);

        if (channels == 1)
        {
            switching.eq.process (mono, 256, 1);
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (mono.getSample (0, i), alone.getSample (0, i)) << "block " << blk << ", sample " << i;
            return;
        }

        stereo.copyFrom (0, 0, mono, 0, 0, 256);
        fillSine (other, 700.0, fs, 0.5f, blk * 256);
        stereo.copyFrom (1, 0, other, 0, 0, 256);
        switching.eq.process (stereo, 256, 2);
        fresh.eq.process (other, 256, 2);
        for (int i = 0; i < 256; ++i)
        {
            ASSERT_EQ (stereo.getSample (0, i), alone.getSample (0, i)) << "block " << blk << ", sample " << i;
            ASSERT_EQ (stereo.getSample (1, i), other.getSample (1, i)) << "block " << blk << ", sample " << i;
        }
    };

    // The fresh stage plays the other signal on both sides from the switch on: its second
    // side is what the switching stage's must be.
    for (int blk = 0; blk < 10; ++blk)
        play (blk, 1);
    for (int blk = 10; blk < 20; ++blk)
        play (blk, 2);
    for (int blk = 20; blk < 30; ++blk)
        play (blk, 1);
}

TEST (CabEq, OddBlockSizesMatchOneLongRun)
{
    // 150 samples go through as 64, 64 and 22; blocks longer than prepared are split.
    constexpr double fs = 48000.0;
    EqRig a (fs, false, 150), b (fs, false, 150);
    for (auto* r : { &a, &b })
        r->knobs.bands[6].store (-9.0f);

    juce::AudioBuffer<float> x (1, 150 * 8), y (1, 150 * 8);
    fillSine (x, 4000.0, fs, 0.3f);
    y.makeCopyOf (x);

    for (int k = 0; k < 8; ++k)
    {
        juce::AudioBuffer<float> view (x.getArrayOfWritePointers(), 1, k * 150, 150);
        a.eq.process (view, 150, 1);
    }
    // The same signal as one 1200-sample call on a stage prepared for 150.
    b.eq.process (y, 1200, 1);

    for (int i = 0; i < x.getNumSamples(); ++i)
        ASSERT_EQ (x.getSample (0, i), y.getSample (0, i)) << "sample " << i;
}

// Friend of the stage: the designs its bank holds right now.
struct CabEqStageTestAccess
{
    // The ten designs of channel ch (2 for the mono set), in signal order, as JUCE filters'
    // coefficient arrays { b0, b1, b2, a0 = 1, a1, a2 }.
    static std::array<std::array<float, 6>, 10> designs (const CabEqStage& stage, int ch)
    {
        std::array<const AmpDsp::Biquad*, 10> bank {};
        bank[0] = ch < 2 ? &stage.hpfStereo[(size_t) ch] : &stage.hpfMono;
        for (size_t b = 0; b < 8; ++b)
            bank[b + 1] = ch < 2 ? &stage.bandStereo[(size_t) ch][b] : &stage.bandMono[b];
        bank[9] = ch < 2 ? &stage.lpfStereo[(size_t) ch] : &stage.lpfMono;

        std::array<std::array<float, 6>, 10> result {};
        for (size_t k = 0; k < 10; ++k)
            result[k] = { bank[k]->b0, bank[k]->b1, bank[k]->b2, 1.0f, bank[k]->a1, bank[k]->a2 };
        return result;
    }
};

// The bank runs as one wavefront; it must give what JUCE's IIR filters give with the same
// designs, one filter after the other per 64-sample sub-block, to the bit: stereo and mono,
// bypassed (on the copy) and on, while knobs glide and states decay into the flush range.
TEST (CabEq, BankFiltersExactlyLikeJuceFiltersInTurn)
{
    constexpr double fs = 48000.0;
    for (const auto channels : { 2, 1 })
    {
        for (const auto bypassed : { false, true })
        {
            SCOPED_TRACE (testing::Message() << channels << " channels" << (bypassed ? ", bypassed" : ""));
            EqRig rig (fs, bypassed, 64);
            rig.knobs.bands[0].store (9.0f);
            rig.knobs.bands[5].store (-7.5f);
            rig.knobs.hpf.store (120.0f);
            rig.eq.updateCoefficients (1, true);

            std::array<std::array<juce::dsp::IIR::Filter<float>, 10>, 2> reference;
            for (auto& bank : reference)
                for (auto& f : bank)
                {
                    f.coefficients = new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
                    f.reset();
                }

            juce::Random random (11);
            juce::AudioBuffer<float> buffer (channels, 64), expected (channels, 64);
            for (int blk = 0; blk < 300; ++blk)
            {
                // Noise, then a long fade to silence that takes the states through the flush.
                const auto level = blk < 150 ? 0.5f : 0.5f * std::pow (0.8f, (float) (blk - 150));
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < 64; ++i)
                        buffer.setSample (ch, i, level * (random.nextFloat() * 2.0f - 1.0f));
                expected.makeCopyOf (buffer);

                if (blk == 40)
                    rig.knobs.bands[3].store (12.0f); // glides over the next 23 ms
                if (blk == 90)
                    rig.knobs.lpf.store (3000.0f);

                rig.eq.process (buffer, 64, channels);

                for (int ch = 0; ch < channels; ++ch)
                {
                    const auto designs = CabEqStageTestAccess::designs (rig.eq, channels == 2 ? ch : 2);
                    auto* x = expected.getWritePointer (ch);
                    juce::dsp::AudioBlock<float> block (&x, 1, 64);
                    for (size_t k = 0; k < 10; ++k)
                    {
                        *reference[(size_t) ch][k].coefficients = designs[k];
                        reference[(size_t) ch][k].process (juce::dsp::ProcessContextReplacing<float> (block));
                    }

                    // Bypassed, the signal passes untouched and the bank runs on the copy.
                    const auto* want = bypassed ? buffer.getReadPointer (ch) : expected.getReadPointer (ch);
                    const auto* got = buffer.getReadPointer (ch);
                    for (int i = 0; i < 64; ++i)
                        ASSERT_EQ (got[i], want[i]) << "block " << blk << ", sample " << i;
                }
            }

            // The bank's states, bypassed or not, are those of the reference filters.
            juce::AudioBuffer<float> impulse (channels, 64), impulseExpected (channels, 64);
            impulse.clear();
            for (int ch = 0; ch < channels; ++ch)
                impulse.setSample (ch, 0, 1.0f);
            impulseExpected.makeCopyOf (impulse);
            rig.eq.wetSmoother.setCurrentAndTargetValue (1.0f);
            rig.eq.process (impulse, 64, channels);
            for (int ch = 0; ch < channels; ++ch)
            {
                auto* x = impulseExpected.getWritePointer (ch);
                juce::dsp::AudioBlock<float> block (&x, 1, 64);
                for (auto& f : reference[(size_t) ch])
                    f.process (juce::dsp::ProcessContextReplacing<float> (block));
                for (int i = 0; i < 64; ++i)
                    ASSERT_EQ (impulse.getSample (ch, i), impulseExpected.getSample (ch, i)) << "sample " << i;
            }
        }
    }
}

//==============================================================================
namespace
{
class CabEqInProcessor : public JuceTest
{
protected:
    juce::MidiBuffer midi;

    // Level of a 1 kHz tone at the output, EQ switched on or off, one band set.
    double outputLevel (bool eqOn, const char* band, float gainDb)
    {
        JoxtramAudioProcessor proc;
        setParameter (proc, "cabEqBypass", eqOn ? 0.0f : 1.0f);
        setParameter (proc, band, gainDb);
        prepareProcessor (proc, 1, 1, 48000.0, 480);

        juce::AudioBuffer<float> buffer (1, 480);
        std::vector<float> tail;
        for (int b = 0; b < 200; ++b)
        {
            fillSine (buffer, 1000.0, 48000.0, 0.05f, b * 480);
            proc.processBlock (buffer, midi);
            if (b >= 100)
                tail.insert (tail.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 480);
        }
        return 20.0 * std::log10 (toneAmplitude (tail.data(), (int) tail.size(), 1000.0, 48000.0));
    }
};
} // namespace

TEST_F (CabEqInProcessor, BandKnobShapesTheProcessorOutput)
{
    // Whatever the chain in front does to a 1 kHz tone, the EQ adds its band gain on top:
    // the 80 Hz and 9 kHz corners cost under 0.01 dB at 1 kHz.
    const auto off = outputLevel (false, "eq1k", 12.0f);
    EXPECT_NEAR (outputLevel (true, "eq1k", 12.0f) - off, 12.0, 0.05);
    EXPECT_NEAR (outputLevel (true, "eq1k", -6.0f) - off, -6.0, 0.05);
    EXPECT_NEAR (outputLevel (true, "eq8k", 12.0f) - off, 0.0, 0.25) << "a far band barely touches 1 kHz";
}
