/*
 * Runs the 7170 preamp on a block: an entry trim and a Tight peak, up to five saturating stages
 * whose bias follows the input envelope, fixed filters after the first stage, and a
 * bass/mid/treble tone stack. Run<C> holds one block's clamped developer values and per-chain
 * drives, and runChains calls its phases in a fixed order for one or two chains at once. Filters
 * are redesigned only when a value differs from what DesignKeys recorded, so prepare, reset and
 * instant glides clear the keys to force fresh designs. The developer's mid position decides
 * whether the mid band runs inside this preamp or is handed on through outputBands with the air,
 * low and treble bands, which this code never runs itself.
 */
#include "Preamp7170.h"

#include "AmpCurves.h"

#include <cmath>

using namespace AmpDsp;

namespace
{
// The developer's values for one block, each clamped to the range the preamp can use.
struct DevValues7170
{
    // Clamping once per block means every stage reads drives in range. midPosition 0..4 picks
    // where the mid band runs, and trebleMode 0..1 picks a peak or a shelf for the treble band.
    JOXTRAM_LAMBDA_INLINE explicit DevValues7170 (const Preamp7170::Developer& d)
        : s1 (clampLowFirst (d.s1, 0.5f, 5.0f)),
          s2 (clampLowFirst (d.s2, 0.5f, 5.0f)),
          s3 (clampLowFirst (d.s3, 0.5f, 5.0f)),
          s4Gain (clampLowFirst (d.s4Gain, 0.5f, 4.0f)),
          s4Sat (clampLowFirst (d.s4Sat, 0.1f, 7.0f)),
          s0Gain (clampLowFirst (d.s0Gain, 0.0f, 100.0f)),
          preMult (clampLowFirst (d.preBloomMult, 0.1f, 1.0f)),
          postMult (clampLowFirst (d.postBloomMult, 0.1f, 1.0f)),
          midPosition (clampLowFirst (d.midPosition, 0, 4)),
          trebleMode (clampLowFirst (d.trebleMode, 0, 1))
    {
    }

    float s1, s2, s3, s4Gain, s4Sat, s0Gain, preMult, postMult;
    // midPosition: 0 runs the mid band in the tone stack, 1 after S3, 2 after S4 and the bloom,
    // and 3 or 4 hands it on through outputBands.
    int32_t midPosition, trebleMode;
};

// A triode-like stage biased by the envelope: the bias is subtracted back so that silence
// stays silent.
JOXTRAM_CURVE float biasedTanh (float x, float drive, float bias) noexcept
{
    // Subtracting the bias term keeps f(0) = 0. For example, with drive 2, bias 0.1 and x 0, the
    // result is tanh(0.2) - tanh(0.2) = 0. The bias makes the two half-waves clip unevenly.
    return fastTanh (drive * (bias + x)) - fastTanh (drive * bias);
}

// x = step (x, a) per sample. The chain's samples and the values read beside them are
// separate buffers: said so, the vectorised loop needs no check for overlap (and no
// second, scalar copy of the curve for when they would).
template <typename Step>
JOXTRAM_STAGE_BODY void stepAlong (float* __restrict x, const float* __restrict a, int n, Step&& step) noexcept
{
    for (int i = 0; i < n; ++i)
        x[i] = step (x[i], a[i]);
}

// dry + r (curve (dry) - dry) per sample with dry = x g, r from the ramp's values.
template <typename Curve>
JOXTRAM_STAGE_BODY void blendInCurve (float* __restrict x, float g, const float* __restrict ramp, int n, Curve&& curve) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto dry = x[i] * g;
        // The ramp blends from the plain gain (r = 0 gives dry) to the full curve (r = 1 gives
        // curve(dry)). The gain g is always applied, whatever r is.
        x[i] = dry + ramp[i] * (curve (dry) - dry);
    }
}

// S4 blended in by its ramp and out by Tight, on separate buffers as stepAlong's.
JOXTRAM_STAGE_BODY void fourthStage (float* __restrict x, const float* __restrict tight, const float* __restrict ramp, int n,
                                     float drive) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto dry = x[i];
        const auto sat = fastTanh (drive * dry);
        // With Tight at 1 or the ramp at 0, the sample passes unchanged.
        x[i] = dry + (1.0f - tight[i]) * ramp[i] * (sat - dry);
    }
}
} // namespace

// The one list through which the constructor, prepare, reset and clearHistory touch all ten
// filters together.
std::array<Biquad*, 10> Preamp7170::filters() noexcept
{
    return { &tightPeak, &preampPeak7170, &postS1Hpf, &postS1Lpf, &bassCut7170, &bassBoost7170, &midPeak7170,
             &airPeak7170, &lowPeak7170, &trebleFilter7170 };
}

Preamp7170::Preamp7170()
{
    // Until a design replaces them, the filters pass the signal through with cleared state.
    for (auto* f : filters())
    {
        makePassThrough (*f);
        f->reset();
    }
}

// Gain glides are set to 23 ms, the S0 and S4 ramps are held still at 0, and only the Tight peak
// is designed here; every other filter waits for update or the tone stack.
void Preamp7170::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    sampleRate = processSpec.sampleRate;

    for (auto* f : filters())
    {
        makePassThrough (*f);
        f->reset();
    }

    for (auto* g : { &stage1Gain, &stage2Gain, &stage3Gain, &preBloomGain, &postBloomGain })
    {
        g->prepare (processSpec);
        g->setRampDurationSeconds (0.023);
    }

    const auto steps = rampSteps (0.023, sampleRate);
    setStill (s0Ramp, steps, 0.0f);
    setStill (s4Ramp, steps, 0.0f);

    designFixedFilters();
    // The filters were just made pass-through, so the keys are cleared to make the next update and
    // tone-stack call design them rather than match old keys.
    keys = DesignKeys {};
}

// Only filter state is cleared; designs and keys stay, so no redesign follows.
void Preamp7170::clearHistory() noexcept
{
    for (auto* f : filters())
        f->reset();
}

void Preamp7170::reset()
{
    for (auto* f : filters())
    {
        makePassThrough (*f);
        f->reset();
    }
    // Without a known rate the Tight peak stays pass-through until update brings one. The 44100
    // fallback below only sizes the ramps.
    if (sampleRate > 0.0)
        designFixedFilters();
    for (auto* g : { &stage1Gain, &stage2Gain, &stage3Gain, &preBloomGain, &postBloomGain })
        restartGain (*g);

    const auto steps = rampSteps (0.023, sampleRate > 0.0 ? sampleRate : 44100.0);
    setStill (s0Ramp, steps, 0.0f);
    setStill (s4Ramp, steps, 0.0f);
    // Back to peak-type treble and a mid band handed out at the end, until firstStage reads the
    // developer values again.
    blockTrebleMode = 0;
    blockMidPosition = 4;
    keys = DesignKeys {};
}

void Preamp7170::setInstantGlides (bool instant)
{
    for (auto* g : { &stage1Gain, &stage2Gain, &stage3Gain, &preBloomGain, &postBloomGain })
        setGlideSeconds (*g, 0.023, instant);

    const auto steps = rampSteps (0.023, sampleRate > 0.0 ? sampleRate : 44100.0);
    setGlideSteps (s0Ramp, steps, instant);
    setGlideSteps (s4Ramp, steps, instant);
    // Instant glides also force every filter to be designed afresh at its next use.
    if (instant)
        keys = DesignKeys {};
}

void Preamp7170::designFixedFilters()
{
    // Tight peak at 320 Hz, Q 1.75, gain 10^-0.2, which is about 0.63 or -4 dB.
    designPeak (tightPeak, sampleRate, 320.0f, 1.75f, std::pow (10.0f, -0.2f));
}

void Preamp7170::update (const Settings& settings, double newSampleRate)
{
    // A new rate invalidates every design, not just the fixed ones, so the keys are cleared too.
    if (newSampleRate != sampleRate)
    {
        sampleRate = newSampleRate;
        designFixedFilters();
        keys = DesignKeys {};
    }

    const auto fs = sampleRate;

    // Bright lifts the 1200 Hz peak from 10 to 15 dB.
    const auto peakDb = settings.bright ? 15.0f : 10.0f;
    if (changedBeyond (keys.preampPeakGain, peakDb))
    {
        designPeak (preampPeak7170, fs, 1200.0f, 0.2f, dbToGain (peakDb));
        keys.preampPeakGain = peakDb;
    }

    // A corner at or below 0 Hz has no design: the same 10 Hz floor as the low-pass.
    const auto hpfHz = settings.djentHighPass ? 215.0f : clampLowFirst (settings.highPassHz, 10.0f, 20000.0f);
    if (changedBeyond (keys.postS1Hpf, hpfHz))
    {
        designHighPass (postS1Hpf, fs, hpfHz, 0.707f);
        keys.postS1Hpf = hpfHz;
    }

    // The ceiling keeps the corner under Nyquist. At 32 kHz it is min(18000, 14400) = 14.4 kHz.
    const auto lpfHz = clampLowFirst (settings.lowPassHz, 10.0f, juce::jmin (18000.0f, (float) (0.45 * fs)));
    if (changedBeyond (keys.postS1Lpf, lpfHz))
    {
        designLowPass (postS1Lpf, fs, lpfHz, 0.707f);
        keys.postS1Lpf = lpfHz;
    }
}

Preamp7170::OutputBands Preamp7170::outputBands() noexcept
{
    // The first or last slot carries the mid band only at position 3 or 4. Otherwise it is null,
    // because the mid band already ran inside the preamp.
    return { blockMidPosition == 3 ? &midPeak7170 : nullptr, &airPeak7170, &lowPeak7170, &trebleFilter7170,
             blockMidPosition == 4 ? &midPeak7170 : nullptr };
}

//==============================================================================
// One block of the preamp on one or two chains, as its phases: the entry trim and Tight,
// S0 and S1, the filters after S1, S2, the tone stack, S3, and S4 with the bloom stages;
// the mid band sits where the developer's mid position puts it.
template <int C>
struct Preamp7170::Run
{
    // These references point at the caller's arrays and stay valid only while runChains runs.
    const std::array<Preamp7170*, (size_t) C>& preamps;
    const ChainSamples<C>& xs;
    const std::array<const Entry*, (size_t) C>& entries;
    const std::array<const Scratch*, (size_t) C>& scratch;
    const int n;
    const Settings& settings;
    const DevValues7170 dev { settings.dev };
    // Chain 0's flag stands for every chain; processPair splits chains that disagree.
    const bool toneMoving = entries[0]->tone.moving;
    std::array<float, (size_t) C> d1 {}, d2 {}, d3 {}, gS {};

    JOXTRAM_STAGE_BODY void entryTrimAndTight() noexcept
    {
        if (settings.ampOn)
        {
            // 10^-0.35 is about 0.447, or -7 dB, and is applied only while the amp is on.
            const auto entryTrim = std::pow (10.0f, -0.35f);
            for (auto* x : xs)
                for (int i = 0; i < n; ++i)
                    x[i] *= entryTrim;
        }

        std::array<Biquad*, (size_t) C> tightPeaks;
        std::array<const float*, (size_t) C> tights;
        for (size_t c = 0; c < (size_t) C; ++c)
        {
            tightPeaks[c] = &preamps[c]->tightPeak;
            tights[c] = entries[c]->tight;
        }
        // Each sample's Tight value steers how the Tight peak is blended in on its chain.
        blendFilteredChains<C> (tightPeaks, xs, n, [&tights] (int c, int i) JOXTRAM_LAMBDA_INLINE
        {
            return tights[(size_t) c][i];
        });
    }

    JOXTRAM_STAGE_BODY void firstStage() noexcept
    {
        for (size_t c = 0; c < (size_t) C; ++c)
        {
            auto& s = *preamps[c];
            auto* x = xs[c];
            const auto& entry = *entries[c];
            const auto* env = entry.envelope;

            // Stored per block so that updateToneStack and outputBands, later in this block and in
            // the power amp, see this block's developer choices.
            s.blockMidPosition = dev.midPosition;
            s.blockTrebleMode = dev.trebleMode;

            // Tight pulls the three drives towards fixed values.
            const auto t = n > 0 ? entry.tight[n - 1] : entry.tightNow;
            d1[c] = dev.s1 + t * (1.3f - dev.s1);
            d2[c] = dev.s2 + t * (1.6f - dev.s2);
            d3[c] = dev.s3 + t * (2.3f - dev.s3);

            // At rest the stack is designed once per block here; while a knob glides, toneStack
            // designs it per sample instead.
            if (! entry.tone.moving)
                s.updateToneStack (entry.tone.bass.getCurrentValue(), entry.tone.mid.getCurrentValue(),
                                   entry.tone.treble.getCurrentValue());

            // The gains are taken in the loops after them, in the same order.
            const auto bloomDb = 2.4f * settings.vol2Bloom;
            s.preBloomGain.setGainDecibels (bloomDb * dev.preMult);
            auto gPre = gainForLoop (s.preBloomGain, x, n);

            // S0: an extra triode in front, blended in with Bright.
            s.s0Ramp.setTargetValue (settings.bright ? 1.0f : 0.0f);
            // S0 is skipped only once its ramp has settled at off; the 1e-4 threshold treats a
            // near-zero target as off.
            if (s.s0Ramp.isSmoothing() || s.s0Ramp.getTargetValue() > 1.0e-4f)
            {
                const auto g0 = 1.0f + 0.23f * dev.s0Gain;
                const auto bloom = juce::jlimit (0.0f, 10.0f, settings.vol2Bloom);
                // Bloom above 5 raises q. Bloom 8 gives q = 17.8 and k0 = 1 + 0.11 × 17.8 ≈ 2.96;
                // at bloom 5 or less, k0 = 2.1.
                const auto q = bloom <= 5.0f ? 10.0f : 10.0f + 2.6f * (bloom - 5.0f);
                const auto k0 = 1.0f + 0.11f * q;
                auto* ramp = scratch[c]->ramp;
                fillRamp (s.s0Ramp, ramp, n);

                if (settings.dev.newTriode)
                    blendInCurve (x, gPre, ramp, n, [g0, k0] (float dry) JOXTRAM_LAMBDA_INLINE
                    {
                        return shapeBiasedRational (g0 * dry, k0);
                    });
                else
                    blendInCurve (x, gPre, ramp, n, [g0, k0] (float dry) JOXTRAM_LAMBDA_INLINE
                    {
                        return shapeRational (g0 * dry, k0);
                    });
                // blendInCurve already applied gPre through dry, so it must not be applied again
                // in stage 1.
                gPre = 1.0f;
            }

            // Tight trims the gain by 15%. Gain 6 with t = 1 gives gS = 5.1, and stage 1 then has
            // 1 + 0.5 × 5.1 = 3.55.
            gS[c] = settings.gain * (1.0f - 0.15f * t);

            s.stage1Gain.setGainLinear (1.0f + 0.5f * gS[c]);
            // While stage 1's gain glides, the bloom gain is applied on its own first, so it still
            // comes before the glide's gain.
            if (s.stage1Gain.isSmoothing() && gPre != 1.0f)
            {
                // The bloom's gain before the glide's.
                for (int i = 0; i < n; ++i)
                    x[i] *= gPre;
                gPre = 1.0f;
            }
            const auto g1 = gainForLoop (s.stage1Gain, x, n);
            const auto drive = d1[c];
            stepAlong (x, env, n, [gPre, g1, drive] (float v, float e) JOXTRAM_LAMBDA_INLINE
            {
                // The envelope term is capped at 0.1, so the bias runs from 0.05 to 0.15 as the
                // input grows louder.
                const auto b = AmpMath::clampZeroTo (0.1f * e, 0.1f) + 0.05f;
                return biasedTanh ((v * gPre) * g1, drive, b);
            });
        }
    }

    JOXTRAM_STAGE_BODY void filtersAfterFirstStage() noexcept
    {
        ChainFilters<3, C> filters;
        for (size_t c = 0; c < (size_t) C; ++c)
            filters[c] = { &preamps[c]->preampPeak7170, &preamps[c]->postS1Hpf, &preamps[c]->postS1Lpf };
        // Per chain, the signal goes through the 1200 Hz peak, then the high-pass, then the
        // low-pass, in series.
        processCascades<3, C> (filters, xs, n);
    }

    JOXTRAM_STAGE_BODY void secondStage() noexcept
    {
        for (size_t c = 0; c < (size_t) C; ++c)
        {
            auto& s = *preamps[c];
            auto* x = xs[c];
            const auto* env = entries[c]->envelope;

            s.stage2Gain.setGainLinear (1.0f + 0.5f * gS[c]);
            const auto g2 = gainForLoop (s.stage2Gain, x, n);
            const auto drive = d2[c];
            stepAlong (x, env, n, [g2, drive] (float v, float e) JOXTRAM_LAMBDA_INLINE
            {
                // This bias starts at -0.03 in silence and reaches 0.05, so its asymmetry flips
                // sign as the envelope rises.
                const auto b = AmpMath::clampZeroTo (0.08f * e, 0.08f) - 0.03f;
                return biasedTanh (v * g2, drive, b);
            });
        }
    }

    // The bass cut and boost, and the mid band when it comes first; while a tone knob
    // glides the stack is designed again for every sample.
    JOXTRAM_STAGE_BODY void toneStack() noexcept
    {
        const auto midFirst = dev.midPosition == 0;
        if (toneMoving)
        {
            for (size_t c = 0; c < (size_t) C; ++c)
            {
                auto& s = *preamps[c];
                auto* x = xs[c];
                const auto& tone = entries[c]->tone;
                // getNextValue advances each knob's glide one sample. updateToneStack returns
                // early when nothing changed, and the filters run sample by sample so each sample
                // meets its own coefficients.
                for (int i = 0; i < n; ++i)
                {
                    const auto bass = tone.bass.getNextValue();
                    const auto mid = tone.mid.getNextValue();
                    const auto treble = tone.treble.getNextValue();
                    s.updateToneStack (bass, mid, treble);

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
                filters[c] = { &preamps[c]->bassCut7170, &preamps[c]->bassBoost7170, &preamps[c]->midPeak7170 };
            processCascades<3, C> (filters, xs, n);
        }
        else
        {
            ChainFilters<2, C> filters;
            for (size_t c = 0; c < (size_t) C; ++c)
                filters[c] = { &preamps[c]->bassCut7170, &preamps[c]->bassBoost7170 };
            processCascades<2, C> (filters, xs, n);
        }
    }

    JOXTRAM_STAGE_BODY void thirdStage() noexcept
    {
        for (size_t c = 0; c < (size_t) C; ++c)
        {
            auto& s = *preamps[c];
            auto* x = xs[c];
            const auto* env = entries[c]->envelope;

            s.stage3Gain.setGainLinear (1.0f + 0.6f * gS[c]);
            const auto g3 = gainForLoop (s.stage3Gain, x, n);
            const auto drive = d3[c];
            stepAlong (x, env, n, [g3, drive] (float in, float e) JOXTRAM_LAMBDA_INLINE
            {
                const auto v = in * g3;
                // A sign-keeping power of 1.1 shapes the signal before the tanh; for example, 0.5
                // becomes about 0.467.
                const auto y = std::copysign (fastPow (std::abs (v), 1.1f), v);
                // The bias runs from 0.09 to 0.14.
                const auto b = AmpMath::clampZeroTo (0.05f * e, 0.05f) + 0.09f;
                return biasedTanh (y, drive, b);
            });
        }
    }

    JOXTRAM_STAGE_BODY void midBand() noexcept
    {
        std::array<Biquad*, (size_t) C> midPeaks;
        for (size_t c = 0; c < (size_t) C; ++c)
            midPeaks[c] = &preamps[c]->midPeak7170;
        // Runs the mid peak alone on each chain; it is used only for mid positions 1 and 2.
        processFilters<C> (midPeaks, xs, n);
    }

    JOXTRAM_STAGE_BODY void fourthStageAndBloom() noexcept
    {
        for (size_t c = 0; c < (size_t) C; ++c)
        {
            auto& s = *preamps[c];
            auto* x = xs[c];
            const auto* tight = entries[c]->tight;

            // S4: a last hard stage, which Tight blends out entirely.
            s.s4Ramp.setTargetValue (settings.dev.s4On ? 1.0f : 0.0f);
            if (s.s4Ramp.isSmoothing() || s.s4Ramp.getTargetValue() > 1.0e-4f)
            {
                // The drive is the product of the two developer values, so it ranges from 0.05 up
                // to 28; for example, 2 × 1.5 gives 3.
                const auto drive = dev.s4Sat * dev.s4Gain;
                auto* ramp = scratch[c]->ramp;
                fillRamp (s.s4Ramp, ramp, n);
                fourthStage (x, tight, ramp, n, drive);
            }

            // 2.4 dB per bloom step scaled by postMult; bloom 5 with a multiplier of 1 gives 12
            // dB.
            s.postBloomGain.setGainDecibels (2.4f * settings.vol2Bloom * dev.postMult);
            const auto gPost = gainForLoop (s.postBloomGain, x, n);
            shape (x, n, [gPost] (float v) JOXTRAM_LAMBDA_INLINE { return shapeTanh1p1x (v * gPost); });
        }
    }
};

template <int C>
JOXTRAM_STAGE_BODY void Preamp7170::runChains (const std::array<Preamp7170*, (size_t) C>& preamps, const ChainSamples<C>& xs,
                                               const std::array<const Entry*, (size_t) C>& entries,
                                               const std::array<const Scratch*, (size_t) C>& scratch, int n,
                                               const Settings& settings) noexcept
{
    // The developer values are clamped once here for the whole block and shared by every phase and
    // chain.
    Run<C> preamp { preamps, xs, entries, scratch, n, settings };

    preamp.entryTrimAndTight();
    preamp.firstStage();
    preamp.filtersAfterFirstStage();
    preamp.secondStage();
    preamp.toneStack();
    preamp.thirdStage();
    // Position 1 puts the mid band between S3 and S4, position 2 after the bloom, and position 0
    // inside toneStack. Positions 3 and 4 run no mid band here.
    if (preamp.dev.midPosition == 1)
        preamp.midBand();
    preamp.fourthStageAndBloom();
    if (preamp.dev.midPosition == 2)
        preamp.midBand();
}

JOXTRAM_AVX_CLONES void Preamp7170::process (float* x, int n, const Settings& settings, const Entry& entry,
                                             const Scratch& scratch) noexcept
{
    runChains<1> ({ this }, { x }, { &entry }, { &scratch }, n, settings);
}

JOXTRAM_AVX_CLONES void Preamp7170::processPair (Preamp7170& a, float* xa, const Entry& entryA, const Scratch& scratchA,
                                                 Preamp7170& b, float* xb, const Entry& entryB, const Scratch& scratchB,
                                                 int n, const Settings& settings) noexcept
{
    // A tone knob gliding on one chain only takes that chain sample by sample: apart.
    if (entryA.tone.moving != entryB.tone.moving)
    {
        runChains<1> ({ &a }, { xa }, { &entryA }, { &scratchA }, n, settings);
        runChains<1> ({ &b }, { xb }, { &entryB }, { &scratchB }, n, settings);
        return;
    }

    // Both chains share one Settings, so one set of clamped developer values serves them both.
    runChains<2> ({ &a, &b }, { xa, xb }, { &entryA, &entryB }, { &scratchA, &scratchB }, n, settings);
}

//==============================================================================
void Preamp7170::updateToneStack (float bass, float mid, float treble) noexcept
{
    // Also cuts short the per-sample calls made during a glide. A treble-mode change alone must
    // still redesign, which is why the mode is compared here.
    if (bass == keys.bass && mid == keys.mid && treble == keys.treble && blockTrebleMode == keys.trebleMode)
        return;
    keys.bass = bass;
    keys.mid = mid;
    keys.treble = treble;

    const auto fs = sampleRate;

    // Below 5 the bass knob cuts at 200 Hz; above it boosts lower, at 120 Hz.
    const auto lowHalf = bass < 5.0f;
    // Bass 2 gives a cut of -10.8 dB, no boost and low -3.6 dB. Bass 8 gives no cut, a boost of
    // 4.8 dB and low 2.4 dB. All three meet at 0 dB at bass 5, so there is no jump there.
    const auto cutDb = lowHalf ? 3.6f * bass - 18.0f : 0.0f;
    const auto boostDb = lowHalf ? 0.0f : 1.6f * (bass - 5.0f);
    const auto lowDb = lowHalf ? 1.2f * bass - 6.0f : 0.8f * (bass - 5.0f);

    if (changedBeyond (keys.bassCut, cutDb))
    {
        designLowShelf (bassCut7170, fs, 200.0f, 0.7f, dbToGain (cutDb));
        keys.bassCut = cutDb;
    }

    if (changedBeyond (keys.bassBoost, boostDb))
    {
        designLowShelf (bassBoost7170, fs, 120.0f, 0.5f, dbToGain (boostDb));
        keys.bassBoost = boostDb;
    }

    if (changedBeyond (keys.lowPeak, lowDb))
    {
        designPeak (lowPeak7170, fs, 70.0f, 0.9f, dbToGain (lowDb));
        keys.lowPeak = lowDb;
    }

    // The mid band jumps from a 400 Hz scoop to a 700 Hz push at the knob's centre.
    const auto midHz = mid < 5.0f ? 400.0f : 700.0f;
    // Mid 0 gives -4.8 dB at 400 Hz and mid 10 gives +4 dB at 700 Hz. Near 5 the gain is about 0,
    // so the frequency jump stays quiet.
    const auto midDb = mid < 5.0f ? 0.96f * mid - 4.8f : 0.8f * (mid - 5.0f);
    // The frequency is keyed as well, so crossing 5 redesigns the filter even when the gain barely
    // moves.
    if (changedBeyond (keys.midPeak, midDb) || changedBeyond (keys.midFrequency, midHz))
    {
        designPeak (midPeak7170, fs, midHz, 0.6f, dbToGain (midDb));
        keys.midPeak = midDb;
        keys.midFrequency = midHz;
    }

    // Treble 0 gives -4.5 dB and treble 10 gives +4.05 dB on a wide 6200 Hz peak.
    const auto airDb = 0.855f * treble - 4.5f;
    if (changedBeyond (keys.airPeak, airDb))
    {
        designPeak (airPeak7170, fs, 6200.0f, 0.2f, dbToGain (airDb));
        keys.airPeak = airDb;
    }

    // Treble 0 gives -2 dB, 5 gives 0 dB and 10 gives 2.88 dB.
    const auto trebleDb = treble <= 5.0f ? 0.4f * treble - 2.0f : 0.576f * (treble - 5.0f);
    if (changedBeyond (keys.trebleFilter, trebleDb) || keys.trebleMode != blockTrebleMode)
    {
        // Mode 1 makes a 2300 Hz high shelf; any other mode makes a 3200 Hz peak with the same
        // gain.
        if (blockTrebleMode == 1)
            designHighShelf (trebleFilter7170, fs, 2300.0f, 0.707f, dbToGain (trebleDb));
        else
            designPeak (trebleFilter7170, fs, 3200.0f, 0.4f, dbToGain (trebleDb));

        keys.trebleFilter = trebleDb;
        keys.trebleMode = blockTrebleMode;
    }
}
