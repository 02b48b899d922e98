/*
 * Runs one block of the 7170 guitar preamp on one chain, or on two chains in step, and passes the
 * 777 preamp on to its own processor. processAmpEntry or processAmpEntryPair must run first for a
 * block of the same length. It fills envelopeBuffer and tightBuffer, moves the tone ramps and
 * fills AmpBlockValues. processPreamp7170 then reads all of these. Preamp7170Run runs its phases
 * in a fixed order, and the drives and gains it works out in firstStage serve the later stages.
 * Filters are redesigned only when a value cached in keys changes, so blocks with steady settings
 * design nothing.
 */
#include "AmpChannelState.h"

#include "AmpCurves.h"
#include "AmpDsp.h"
#include "AmpStageSettings.h"
#include "ProcessParams.h"

#include <cmath>

using namespace AmpDsp;

namespace
{
// The 7170's developer values for one block, each clamped to the range the preamp can use.
struct DevValues7170
{
    explicit DevValues7170 (const ProcessParams& p)
        : s1 (clampLowFirst (p.devS1, 0.5f, 5.0f)),
          s2 (clampLowFirst (p.devS2, 0.5f, 5.0f)),
          s3 (clampLowFirst (p.devS3, 0.5f, 5.0f)),
          s4Gain (clampLowFirst (p.devS4Gain, 0.5f, 4.0f)),
          s4Sat (clampLowFirst (p.devS4Sat, 0.1f, 7.0f)),
          s0Gain (clampLowFirst (p.devS0Gain, 0.0f, 100.0f)),
          preMult (clampLowFirst (p.devPreBloomMult, 0.1f, 1.0f)),
          postMult (clampLowFirst (p.devPostBloomMult, 0.1f, 1.0f)),
          midPosition (clampLowFirst (p.devMidPosition, 0, 4)),
          trebleMode (clampLowFirst (p.devTrebleMode, 0, 1))
    {
    }

    float s1, s2, s3, s4Gain, s4Sat, s0Gain, preMult, postMult;
    int32_t midPosition, trebleMode;
};

// A triode-like stage biased by the envelope: the bias is subtracted back so that silence
// stays silent.
JOXTRAM_CURVE float biasedTanh (float x, float drive, float bias) noexcept
{
    // Taking fastTanh as tanh, with drive 2 and bias 0.1: x = 0.5 gives tanh(1.2) - tanh(0.2) ≈
    // 0.64, and x = -0.5 gives tanh(-0.8) - tanh(0.2) ≈ -0.86. A positive bias therefore squashes
    // the two half-waves unevenly.
    return fastTanh (drive * (bias + x)) - fastTanh (drive * bias);
}
// x + r (curve (x) - x) per sample, r from the ramp's values.
template <typename Curve>
JOXTRAM_STAGE_BODY void blendInCurve (float* x, const float* ramp, int n, Curve&& curve) noexcept
{
    // A ramp value of 0 leaves the sample dry and 1 gives the full curve. For example, ramp 0.25,
    // dry 0.4 and curve 0.3 give 0.4 + 0.25 * (0.3 - 0.4) = 0.375.
    for (int i = 0; i < n; ++i)
    {
        const auto dry = x[i];
        x[i] = dry + ramp[i] * (curve (dry) - dry);
    }
}
} // namespace

void AmpChannelState::prepareAmpModels()
{
    envelopeFollower.setTimes (sampleRate, 1.0f, 80.0f);

    // The follower's times are set first, so the reset and later blocks use the current rate.
    resetAmpModels (sampleRate);
}

void AmpChannelState::resetAmpModels (double rate)
{
    envelopeFollower.reset();

    // Bass, mid, treble, S0 and S4 glide over one length, and Tight and Bright over a slightly
    // longer one. All of them start still at 0. Presence, depth and the power-tube ramp are not
    // touched here.
    const auto steps23 = rampSteps (0.023, rate);
    const auto steps25 = rampSteps (0.025, rate);
    for (auto* ramp : { &bassRamp, &midRamp, &trebleRamp, &s0Ramp, &s4Ramp })
        setStill (*ramp, steps23, 0.0f);
    for (auto* ramp : { &tightRamp, &brightRamp })
        setStill (*ramp, steps25, 0.0f);

    // The first block after a reset snaps the tone ramps to the knobs instead of gliding up from
    // 0. From 0, bass alone would start at an 18 dB cut.
    toneRampsReady = false;
}

void AmpChannelState::initialiseToneRamps (const ProcessParams& params)
{
    // This happens only once per reset: later blocks just set new targets, so knob moves glide.
    if (toneRampsReady)
        return;

    bassRamp.setCurrentAndTargetValue (params.ampBass);
    midRamp.setCurrentAndTargetValue (params.ampMid);
    trebleRamp.setCurrentAndTargetValue (params.ampTreble);
    presenceRamp.setCurrentAndTargetValue (params.ampPresence);
    depthRamp.setCurrentAndTargetValue (params.ampDepth);
    toneRampsReady = true;
}

void AmpChannelState::designPreampFixedFilters()
{
    // 10^0.2 ≈ 1.585 gives +4 dB above 3 kHz for Bright, and 10^-0.2 gives a 4 dB dip at 320 Hz
    // for Tight. These depend only on the rate.
    designHighShelf (brightShelf, sampleRate, 3000.0f, 0.5f, std::pow (10.0f, 0.2f));
    designPeak (tightPeak, sampleRate, 320.0f, 1.75f, std::pow (10.0f, -0.2f));
}

void AmpChannelState::designPreampFilters (const ProcessParams& params)
{
    const auto fs = sampleRate;

    const auto peakHz = 1200.0f, peakQ = 0.2f;
    const auto peakDb = params.ampBright ? 15.0f : 10.0f;
    // The peak is redesigned only when changedBeyond reports a change in one of the three cached
    // keys, and the keys are updated only with a new design.
    if (changedBeyond (keys.preampPeakFrequency, peakHz) || changedBeyond (keys.preampPeakGain, peakDb)
        || changedBeyond (keys.preampPeakQ, peakQ))
    {
        designPeak (preampPeak7170, fs, peakHz, peakQ, dbToGain (peakDb));
        keys.preampPeakFrequency = peakHz;
        keys.preampPeakGain = peakDb;
        keys.preampPeakQ = peakQ;
    }

    // A corner at or below 0 Hz has no design: the same 10 Hz floor as the low-pass.
    const auto hpfHz = (params.channelSwitch && params.ampDjent) ? 215.0f
                                                                  : clampLowFirst (params.preampHighPassFreq, 10.0f, 20000.0f);
    // With the channel switch and Djent both on, the high-pass is fixed at 215 Hz whatever the
    // knob says.
    if (changedBeyond (keys.postS1Hpf, hpfHz))
    {
        designHighPass (postS1Hpf, fs, hpfHz, 0.707f);
        keys.postS1Hpf = hpfHz;
    }

    // The ceiling is the lower of 18 kHz and 0.45 times the rate: 18 kHz at 44.1 kHz, but 14.4 kHz
    // at 32 kHz, which keeps the corner below Nyquist.
    const auto lpfHz = clampLowFirst (params.preampLowPassFreq, 10.0f, juce::jmin (18000.0f, (float) (0.45 * fs)));
    if (changedBeyond (keys.postS1Lpf, lpfHz))
    {
        designLowPass (postS1Lpf, fs, lpfHz, 0.707f);
        keys.postS1Lpf = lpfHz;
    }
}

//==============================================================================
template <int C>
JOXTRAM_STAGE_BODY void AmpChannelState::ampEntryChains (const std::array<AmpChannelState*, (size_t) C>& chains,
                                                         const ChainSamples<C>& xs, int n, const ProcessParams& params,
                                                         const std::array<AmpBlockValues*, (size_t) C>& blockValues)
{
    if constexpr (C == 1)
    {
        auto& follower = chains[0]->envelopeFollower;
        auto* env = chains[0]->envelopeBuffer.data();
        const auto* x = xs[0];
        for (int i = 0; i < n; ++i)
            env[i] = follower.next (x[i]);
    }
    else
    {
        // The followers are copied so both chains advance in one loop. Only level is written back,
        // so next must leave every other field of the follower unchanged.
        auto fa = chains[0]->envelopeFollower;
        auto fb = chains[1]->envelopeFollower;
        auto* envA = chains[0]->envelopeBuffer.data();
        auto* envB = chains[1]->envelopeBuffer.data();
        const auto* xa = xs[0];
        const auto* xb = xs[1];
        for (int i = 0; i < n; ++i)
        {
            envA[i] = fa.next (xa[i]);
            envB[i] = fb.next (xb[i]);
        }
        chains[0]->envelopeFollower.level = fa.level;
        chains[1]->envelopeFollower.level = fb.level;
    }

    std::array<Biquad*, (size_t) C> shelves;
    std::array<Ramp*, (size_t) C> brightRamps;

    for (size_t c = 0; c < (size_t) C; ++c)
    {
        auto& s = *chains[c];
        auto& values = *blockValues[c];
        // Every field starts from its default each block; the preamp and the pair dispatch read
        // what is set below.
        values = AmpBlockValues {};

        s.initialiseToneRamps (params);
        s.bassRamp.setTargetValue (params.ampBass);
        s.midRamp.setTargetValue (params.ampMid);
        s.trebleRamp.setTargetValue (params.ampTreble);
        s.presenceRamp.setTargetValue (params.ampPresence);
        s.depthRamp.setTargetValue (params.ampDepth);
        // Only bass, mid and treble decide toneMoving. Presence and depth are reduced to one value
        // per block instead.
        values.toneMoving = s.bassRamp.isSmoothing() || s.midRamp.isSmoothing() || s.trebleRamp.isSmoothing();

        values.presence = advanceSmoothedValue (n, s.presenceRamp);
        values.depth = advanceSmoothedValue (n, s.depthRamp);

        s.tightRamp.setTargetValue (params.ampDjent ? 1.0f : 0.0f);
        // tightBuffer holds one Tight value per sample. The preamp reads its last value for the
        // drives and every value for the S4 blend.
        fillRamp (s.tightRamp, s.tightBuffer.data(), n);

        // Only the target is set here; this file never advances the power-tube ramp.
        s.powerTubeRamp.setTargetValue (params.ampPowerAmp6L6 ? 1.0f : 0.0f);
        s.brightRamp.setTargetValue (params.ampBright ? 1.0f : 0.0f);

        shelves[c] = &s.brightShelf;
        brightRamps[c] = &s.brightRamp;
        // For example, Vol 2 bloom at 5 gives 12 dB. firstStage and fourthStageAndBloom scale this
        // by the pre and post multipliers.
        values.bloomDb = 2.4f * params.ampVol2Bloom;
    }

    // The shelf runs on every block so that switching Bright never meets a cold filter.
    blendFilteredChains<C> (shelves, xs, n, [&brightRamps] (int c, int) { return brightRamps[(size_t) c]->getNextValue(); });
}

JOXTRAM_AVX_CLONES AmpChannelState::AmpBlockValues AmpChannelState::processAmpEntry (float* x, int n, const ProcessParams& params)
{
    AmpBlockValues values;
    ampEntryChains<1> ({ this }, { x }, n, params, { &values });
    return values;
}

JOXTRAM_AVX_CLONES void AmpChannelState::processAmpEntryPair (AmpChannelState& a, float* xa, AmpChannelState& b, float* xb, int n,
                                                              const ProcessParams& params, AmpBlockValues& va,
                                                              AmpBlockValues& vb)
{
    ampEntryChains<2> ({ &a, &b }, { xa, xb }, n, params, { &va, &vb });
}

//==============================================================================
// One block of the 7170 preamp on one or two chains, as its phases: the entry trim and
// Tight, S0 and S1, the filters after S1, S2, the tone stack, S3, and S4 with the bloom
// stages; the mid band sits where the developer's mid position puts it.
template <int C>
struct AmpChannelState::Preamp7170Run
{
    // These members refer to the caller's arrays, so a run lives only for one call of
    // preamp7170Chains.
    const std::array<AmpChannelState*, (size_t) C>& chains;
    const ChainSamples<C>& xs;
    const int n;
    const ProcessParams& params;
    const std::array<AmpBlockValues*, (size_t) C>& blockValues;
    // Members initialise in declaration order, so dev and toneMoving must stay below params and
    // blockValues.
    const DevValues7170 dev { params };
    // Chain 0 stands for both chains: the pair dispatch runs chains whose toneMoving differs one
    // at a time.
    const bool toneMoving = blockValues[0]->toneMoving;
    // firstStage fills these, and secondStage and thirdStage read them, so firstStage must come
    // first.
    std::array<float, (size_t) C> d1 {}, d2 {}, d3 {}, gS {};
    std::array<const float*, (size_t) C> tights {};

    JOXTRAM_STAGE_BODY void entryTrimAndTight() noexcept
    {
        if (! params.tabBypassAmp)
        {
            // 10^-0.35 ≈ 0.447, about -7 dB, which is skipped when the amp tab is bypassed.
            const auto entryTrim = std::pow (10.0f, -0.35f);
            for (auto* x : xs)
                for (int i = 0; i < n; ++i)
                    x[i] *= entryTrim;
        }

        std::array<Biquad*, (size_t) C> tightPeaks;
        for (size_t c = 0; c < (size_t) C; ++c)
        {
            tightPeaks[c] = &chains[c]->tightPeak;
            tights[c] = chains[c]->tightBuffer.data();
        }
        const auto& tightValues = tights;
        blendFilteredChains<C> (tightPeaks, xs, n, [&tightValues] (int c, int i) { return tightValues[(size_t) c][i]; });
    }

    JOXTRAM_STAGE_BODY void firstStage() noexcept
    {
        for (size_t c = 0; c < (size_t) C; ++c)
        {
            auto& s = *chains[c];
            auto* x = xs[c];
            auto& values = *blockValues[c];
            const auto* env = s.envelopeBuffer.data();
            const auto* tight = tights[c];

            values.midPosition = dev.midPosition;
            s.blockTrebleMode = dev.trebleMode;

            // Tight pulls the three drives towards fixed values.
            const auto t = n > 0 ? tight[n - 1] : s.tightRamp.getCurrentValue();
            d1[c] = dev.s1 + t * (1.3f - dev.s1);
            d2[c] = dev.s2 + t * (1.6f - dev.s2);
            d3[c] = dev.s3 + t * (2.3f - dev.s3);

            // With the knobs still, the stack is designed once here. blockTrebleMode is set just
            // above because updateToneStack7170 reads it.
            if (! values.toneMoving)
                s.updateToneStack7170 (s.bassRamp.getCurrentValue(), s.midRamp.getCurrentValue(), s.trebleRamp.getCurrentValue());

            s.preBloomGain.setGainDecibels (values.bloomDb * dev.preMult);
            run (s.preBloomGain, x, n);

            // S0: an extra triode in front, blended in with Bright.
            s.s0Ramp.setTargetValue (params.ampBright ? 1.0f : 0.0f);
            // S0 costs nothing once its ramp has settled at 0. Its gain g0 runs from 1 to 24 over
            // the s0Gain range.
            if (s.s0Ramp.isSmoothing() || s.s0Ramp.getTargetValue() > 1.0e-4f)
            {
                const auto g0 = 1.0f + 0.23f * dev.s0Gain;
                const auto bloom = juce::jlimit (0.0f, 10.0f, params.ampVol2Bloom);
                // Bloom up to 5 keeps q at 10; bloom 10 gives q = 23. k0 therefore runs from 2.1
                // to 3.53.
                const auto q = bloom <= 5.0f ? 10.0f : 10.0f + 2.6f * (bloom - 5.0f);
                const auto k0 = 1.0f + 0.11f * q;
                auto* ramp = s.scratchB.getWritePointer (0);
                fillRamp (s.s0Ramp, ramp, n);

                if (params.devNewTriode)
                    blendInCurve (x, ramp, n, [g0, k0] (float dry) { return shapeBiasedRational (g0 * dry, k0); });
                else
                    blendInCurve (x, ramp, n, [g0, k0] (float dry) { return shapeRational (g0 * dry, k0); });
            }

            // Full Tight takes 15% off the gain. For example, gain 10 with t = 0 gives stage 1 a
            // linear gain of 1 + 0.5 * 10 = 6.
            gS[c] = params.ampGain * (1.0f - 0.15f * t);

            s.stage1Gain.setGainLinear (1.0f + 0.5f * gS[c]);
            run (s.stage1Gain, x, n);
            const auto drive = d1[c];
            for (int i = 0; i < n; ++i)
            {
                // The bias rises with the envelope from 0.05 and tops out at 0.15 once 0.1 * env
                // is clamped at 0.1.
                const auto b = AmpMath::clampZeroTo (0.1f * env[i], 0.1f) + 0.05f;
                x[i] = biasedTanh (x[i], drive, b);
            }
        }
    }

    JOXTRAM_STAGE_BODY void filtersAfterFirstStage() noexcept
    {
        ChainFilters<3, C> filters;
        for (size_t c = 0; c < (size_t) C; ++c)
            filters[c] = { &chains[c]->preampPeak7170, &chains[c]->postS1Hpf, &chains[c]->postS1Lpf };
        // Each chain runs the 1200 Hz peak, then the high-pass, then the low-pass.
        processCascades<3, C> (filters, xs, n);
    }

    JOXTRAM_STAGE_BODY void secondStage() noexcept
    {
        for (size_t c = 0; c < (size_t) C; ++c)
        {
            auto& s = *chains[c];
            auto* x = xs[c];
            const auto* env = s.envelopeBuffer.data();

            s.stage2Gain.setGainLinear (1.0f + 0.5f * gS[c]);
            run (s.stage2Gain, x, n);
            const auto drive = d2[c];
            for (int i = 0; i < n; ++i)
            {
                // Here the bias starts below zero, at -0.03, and reaches at most 0.05, so the
                // stage's asymmetry flips as the envelope grows.
                const auto b = AmpMath::clampZeroTo (0.08f * env[i], 0.08f) - 0.03f;
                x[i] = biasedTanh (x[i], drive, b);
            }
        }
    }

    // The bass cut and boost, and the mid band when it comes first; while a tone knob
    // glides the stack is designed again for every sample.
    JOXTRAM_STAGE_BODY void toneStack() noexcept
    {
        // Mid position 0 puts the mid peak in the stack, 1 after S3 and 2 after S4 and the bloom.
        // Positions 3 and 4, which the clamp allows, run no mid band.
        const auto midFirst = dev.midPosition == 0;
        if (toneMoving)
        {
            for (size_t c = 0; c < (size_t) C; ++c)
            {
                auto& s = *chains[c];
                auto* x = xs[c];
                for (int i = 0; i < n; ++i)
                {
                    // Each sample advances the ramps one step, so after the block they stand n
                    // steps on. The still branches leave them where they are.
                    const auto bass = s.bassRamp.getNextValue();
                    const auto mid = s.midRamp.getNextValue();
                    const auto treble = s.trebleRamp.getNextValue();
                    s.updateToneStack7170 (bass, mid, treble);

                    auto y = s.bassBoost7170.processSample (s.bassCut7170.processSample (x[i]));
                    if (midFirst)
                        y = s.midPeak7170.processSample (y);
                    x[i] = y;
                }
            }
        }
        else if (midFirst)
        {
            ChainFilters<3, C> filters;
            for (size_t c = 0; c < (size_t) C; ++c)
                filters[c] = { &chains[c]->bassCut7170, &chains[c]->bassBoost7170, &chains[c]->midPeak7170 };
            processCascades<3, C> (filters, xs, n);
        }
        else
        {
            ChainFilters<2, C> filters;
            for (size_t c = 0; c < (size_t) C; ++c)
                filters[c] = { &chains[c]->bassCut7170, &chains[c]->bassBoost7170 };
            processCascades<2, C> (filters, xs, n);
        }
    }

    JOXTRAM_STAGE_BODY void thirdStage() noexcept
    {
        for (size_t c = 0; c < (size_t) C; ++c)
        {
            auto& s = *chains[c];
            auto* x = xs[c];
            const auto* env = s.envelopeBuffer.data();

            s.stage3Gain.setGainLinear (1.0f + 0.6f * gS[c]);
            run (s.stage3Gain, x, n);
            const auto drive = d3[c];
            for (int i = 0; i < n; ++i)
            {
                // Taking fastPow as a power, |x|^1.1 with the sign kept pulls small samples in
                // (0.5 to about 0.467) and pushes large ones out (2 to about 2.14) before the
                // tanh.
                const auto y = std::copysign (fastPow (std::abs (x[i]), 1.1f), x[i]);
                // The bias runs from 0.09 to at most 0.14 with the envelope.
                const auto b = AmpMath::clampZeroTo (0.05f * env[i], 0.05f) + 0.09f;
                x[i] = biasedTanh (y, drive, b);
            }
        }
    }

    JOXTRAM_STAGE_BODY void midBand() noexcept
    {
        std::array<Biquad*, (size_t) C> midPeaks;
        for (size_t c = 0; c < (size_t) C; ++c)
            midPeaks[c] = &chains[c]->midPeak7170;
        processFilters<C> (midPeaks, xs, n);
    }

    JOXTRAM_STAGE_BODY void fourthStageAndBloom() noexcept
    {
        for (size_t c = 0; c < (size_t) C; ++c)
        {
            auto& s = *chains[c];
            auto* x = xs[c];
            const auto* tight = tights[c];
            auto& values = *blockValues[c];

            // S4: a last hard stage, which Tight blends out entirely.
            s.s4Ramp.setTargetValue (params.devS4StageOn ? 1.0f : 0.0f);
            // Gated as S0 is. scratchB holds the ramp again, since S0 has finished with it for
            // this chain.
            if (s.s4Ramp.isSmoothing() || s.s4Ramp.getTargetValue() > 1.0e-4f)
            {
                // With the clamped ranges, the drive runs from 0.05 to 28.
                const auto drive = dev.s4Sat * dev.s4Gain;
                auto* ramp = s.scratchB.getWritePointer (0);
                fillRamp (s.s4Ramp, ramp, n);
                for (int i = 0; i < n; ++i)
                {
                    const auto dry = x[i];
                    const auto sat = fastTanh (drive * dry);
                    // Tight 1 removes S4 whatever its ramp says. For example, tight 0.5 with ramp
                    // 1 takes half of the saturation.
                    x[i] = dry + (1.0f - tight[i]) * ramp[i] * (sat - dry);
                }
            }

            s.postBloomGain.setGainDecibels (values.bloomDb * dev.postMult);
            run (s.postBloomGain, x, n);
            shape (x, n, shapeTanh1p1x);
        }
    }
};

template <int C>
JOXTRAM_STAGE_BODY void AmpChannelState::preamp7170Chains (const std::array<AmpChannelState*, (size_t) C>& chains,
                                                           const ChainSamples<C>& xs, int n, const ProcessParams& params,
                                                           const std::array<AmpBlockValues*, (size_t) C>& blockValues)
{
    Preamp7170Run<C> preamp { chains, xs, n, params, blockValues };

    preamp.entryTrimAndTight();
    preamp.firstStage();
    preamp.filtersAfterFirstStage();
    preamp.secondStage();
    preamp.toneStack();
    preamp.thirdStage();
    // The mid band runs after S3 for position 1, or after S4 and the bloom for position 2, as set
    // in the comment at the tone stack.
    if (preamp.dev.midPosition == 1)
        preamp.midBand();
    preamp.fourthStageAndBloom();
    if (preamp.dev.midPosition == 2)
        preamp.midBand();
}

JOXTRAM_AVX_CLONES void AmpChannelState::processPreamp7170 (float* x, int n, const ProcessParams& params, AmpBlockValues& values)
{
    preamp7170Chains<1> ({ this }, { x }, n, params, { &values });
}

JOXTRAM_AVX_CLONES void AmpChannelState::processPreamp7170Pair (AmpChannelState& a, float* xa, AmpChannelState& b, float* xb, int n,
                                                                const ProcessParams& params, AmpBlockValues& va,
                                                                AmpBlockValues& vb)
{
    // A tone knob gliding on one chain only takes that chain sample by sample: apart.
    if (va.toneMoving != vb.toneMoving)
    {
        // Run alone, each chain takes the per-sample stack only if its own knobs glide.
        preamp7170Chains<1> ({ &a }, { xa }, n, params, { &va });
        preamp7170Chains<1> ({ &b }, { xb }, n, params, { &vb });
        return;
    }

    preamp7170Chains<2> ({ &a, &b }, { xa, xb }, n, params, { &va, &vb });
}

void AmpChannelState::processPreamp777 (float* x, int n, const ProcessParams& params, const AmpBlockValues& values)
{
    // The 777 gets its settings from AmpStageSettings, and the same tone ramps and toneMoving
    // flag, in place of the 7170 stack.
    preamp777.process (x, n, AmpStageSettings::preamp777 (params), { bassRamp, midRamp, trebleRamp, values.toneMoving });
}

//==============================================================================
void AmpChannelState::updateToneStack7170 (float bass, float mid, float treble)
{
    const auto fs = sampleRate;

    // Below 5 the bass knob cuts at 200 Hz; above it boosts lower, at 120 Hz.
    const auto lowHalf = bass < 5.0f;
    // At bass 0 the 200 Hz cut is -18 dB and the 70 Hz peak -6 dB. Both reach 0 dB at 5, where the
    // 120 Hz boost takes over, up to +8 dB and +4 dB at 10. The curves meet without a jump.
    const auto cutDb = lowHalf ? 3.6f * bass - 18.0f : 0.0f;
    const auto boostDb = lowHalf ? 0.0f : 1.6f * (bass - 5.0f);
    const auto lowDb = lowHalf ? 1.2f * bass - 6.0f : 0.8f * (bass - 5.0f);

    if (changedBeyond (keys.bassCut7170, cutDb))
    {
        designLowShelf (bassCut7170, fs, 200.0f, 0.7f, dbToGain (cutDb));
        keys.bassCut7170 = cutDb;
    }

    if (changedBeyond (keys.bassBoost7170, boostDb))
    {
        designLowShelf (bassBoost7170, fs, 120.0f, 0.5f, dbToGain (boostDb));
        keys.bassBoost7170 = boostDb;
    }

    if (changedBeyond (keys.lowPeak7170, lowDb))
    {
        designPeak (lowPeak7170, fs, 70.0f, 0.9f, dbToGain (lowDb));
        keys.lowPeak7170 = lowDb;
    }

    // The mid band jumps from a 400 Hz scoop to a 700 Hz push at the knob's centre.
    const auto midHz = mid < 5.0f ? 400.0f : 700.0f;
    // The gain is 0 dB on both sides of 5 (0.96 * 5 - 4.8 = 0), so the jump in frequency there
    // changes nothing heard. The range runs from -4.8 dB at 0 to +4 dB at 10.
    const auto midDb = mid < 5.0f ? 0.96f * mid - 4.8f : 0.8f * (mid - 5.0f);
    if (changedBeyond (keys.midPeak7170, midDb) || changedBeyond (keys.midFrequency7170, midHz))
    {
        designPeak (midPeak7170, fs, midHz, 0.6f, dbToGain (midDb));
        keys.midPeak7170 = midDb;
        keys.midFrequency7170 = midHz;
    }

    // The air band runs from -4.5 dB at treble 0 to +4.05 dB at 10.
    const auto airDb = 0.855f * treble - 4.5f;
    if (changedBeyond (keys.airPeak7170, airDb))
    {
        designPeak (airPeak7170, fs, 6200.0f, 0.2f, dbToGain (airDb));
        keys.airPeak7170 = airDb;
    }

    // Treble runs from -2 dB at 0 through 0 dB at 5 to +2.88 dB at 10.
    const auto trebleDb = treble <= 5.0f ? 0.4f * treble - 2.0f : 0.576f * (treble - 5.0f);
    // The same filter holds either a 2.3 kHz shelf or a 3.2 kHz peak, so a mode change forces a
    // new design even at unchanged gain.
    if (changedBeyond (keys.trebleFilter7170, trebleDb) || keys.trebleMode7170 != blockTrebleMode)
    {
        if (blockTrebleMode == 1)
            designHighShelf (trebleFilter7170, fs, 2300.0f, 0.707f, dbToGain (trebleDb));
        else
            designPeak (trebleFilter7170, fs, 3200.0f, 0.4f, dbToGain (trebleDb));

        keys.trebleFilter7170 = trebleDb;
        keys.trebleMode7170 = blockTrebleMode;
    }
}
