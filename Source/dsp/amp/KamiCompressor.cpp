/*
 * Runs a compressor pedal on one chain, or on two in step. The stage writes a per-sample peak
 * level into scratch and derives a 6:1 gain from it. Then come the makeup and output gain stages,
 * a tanh limit, and a blend with the dry copy while the footswitch fades. beginSwitched decides
 * per block, through the on ramp and RestWatch, whether the pedal is skipped, blended or run. When
 * it stops, the detector is cleared. The threshold and the output level go from dB to linear
 * through Memo members.
 */
#include "KamiCompressor.h"

#include "AmpCurves.h"
#include "SwitchedPair.h"

#include <cmath>

using namespace AmpDsp;

void KamiCompressor::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    sampleRate = processSpec.sampleRate;
    for (auto* g : { &kamiMakeup, &kamiOutput })
    {
        g->prepare (processSpec);
        g->setRampDurationSeconds (0.023);
    }
    kamiDetector.setTimes (sampleRate, 1.0f, 100.0f);
    // reset builds the on ramp from sampleRate, so the rate must be stored before this call.
    reset();
}

void KamiCompressor::reset()
{
    restartGain (kamiMakeup);
    restartGain (kamiOutput);
    setStill (kamiOnRamp, rampSteps (0.023, sampleRate > 0.0 ? sampleRate : 44100.0), 0.0f);
    clearHistory();
    rest.cleared();
}

SwitchedStage KamiCompressor::beginSwitched (bool on, float* dry, const float* x, int n) noexcept
{
    // The lambda is the clearHistory that beginSwitchedStage calls when the pedal stops.
    return beginSwitchedStage (kamiOnRamp, rest, on, dry, x, n, [this] { clearHistory(); });
}

void KamiCompressor::setInstantGlides (bool instant)
{
    for (auto* g : { &kamiMakeup, &kamiOutput })
        setGlideSeconds (*g, 0.023, instant);
    setGlideSteps (kamiOnRamp, rampSteps (0.023, sampleRate > 0.0 ? sampleRate : 44100.0), instant);
}

template <int C>
JOXTRAM_STAGE_BODY void KamiCompressor::runChains (const std::array<KamiCompressor*, (size_t) C>& kamis,
                                                   const ChainSamples<C>& xs, const std::array<Scratch, (size_t) C>& scratch,
                                                   int n, const Settings& settings,
                                                   const std::array<SwitchedStage, (size_t) C>& stages) noexcept
{
    const auto compression = settings.compression;
    // COMP 0 gives -10 dB and COMP 10 gives -40 dB; the makeup set below then runs from 3 dB to 12
    // dB.
    const auto thresholdDb = -10.0f - 3.0f * compression;

    if constexpr (C == 1)
    {
        auto& detector = kamis[0]->kamiDetector;
        auto* level = scratch[0].level;
        const auto* x = xs[0];
        for (int i = 0; i < n; ++i)
            level[i] = detector.next (x[i]) + 1.0e-9f;
    }
    else
    {
        // With two chains, each detector runs on a local copy in one shared loop. Afterwards only
        // its level field is written back to the member.
        auto da = kamis[0]->kamiDetector;
        auto db = kamis[1]->kamiDetector;
        auto* levelA = scratch[0].level;
        auto* levelB = scratch[1].level;
        const auto* xa = xs[0];
        const auto* xb = xs[1];
        for (int i = 0; i < n; ++i)
        {
            // The 1e-9 keeps every level, and so r, strictly positive. That way the integer
            // compare of bit patterns orders like the floats, and fastPow never sees zero.
            levelA[i] = da.next (xa[i]) + 1.0e-9f;
            levelB[i] = db.next (xb[i]) + 1.0e-9f;
        }
        kamis[0]->kamiDetector.level = da.level;
        kamis[1]->kamiDetector.level = db.level;
    }

    for (size_t c = 0; c < (size_t) C; ++c)
    {
        auto& s = *kamis[c];
        auto* x = xs[c];
        const auto* level = scratch[c].level;
        s.kamiMakeup.setGainDecibels (3.0f + 0.9f * compression);

        // A 6:1 ratio takes back five sixths of the overshoot: with r = level / threshold, the
        // gain 10^(-0.8333 * 20 log10 (r) / 20) = r^-0.8333 above the threshold, and silence
        // from 120 dB over it (where the reduction passes -100 dB). The choices are made on the
        // bit patterns of r, which is positive, so that the loop vectorises.
        const auto threshold = s.kamiThresholdMemo (thresholdDb, [] (float dB) { return std::pow (10.0f, dB / 20.0f); });
        for (int i = 0; i < n; ++i)
        {
            // For example, a threshold of -10 dB is 0.3162. A level of 0.6325 gives r = 2, and the
            // gain is 2^-0.8333 ≈ 0.561 (about -5 dB), leaving 1 dB of the 6 dB overshoot.
            const auto r = level[i] / threshold;
            const auto bits = AmpMath::floatToBits (r);
            // Negating a 0 or 1 gives a mask of all zeros or all ones. The factor is then the
            // reduction's bits when over and not silenced, 0 when silenced, and the bits of 1.0 at
            // or below the threshold.
            const auto over = -(int32_t) (bits > 0x3F800000);        // r > 1
            const auto silenced = -(int32_t) (bits >= 0x49742400);   // r >= 1e6
            const auto reduction = AmpMath::floatToBits (fastPow (r, -0.8333333f));
            const auto factor = (reduction & over & ~silenced) | (0x3F800000 & ~over);
            x[i] *= AmpMath::bitsToFloat ((uint32_t) factor);
        }

        run (s.kamiMakeup, x, n);
        s.kamiOutput.setGainLinear (s.kamiOutputMemo (settings.outputDb, [] (float dB) { return dbToGain (dB); }));
        run (s.kamiOutput, x, n);

        // Near zero the limit has a slope of 1.8 × 0.63095737 ≈ 1.136.
        for (int i = 0; i < n; ++i)
            x[i] = fastTanh (1.8f * x[i]) * 0.63095737f;

        // scratch dry holds the input that beginSwitched kept, so a blend mixes it with the
        // processed block along kamiOnRamp.
        if (stages[c] == SwitchedStage::blend)
            blendWithDry (x, scratch[c].dry, n, s.kamiOnRamp);
    }
}

JOXTRAM_AVX_CLONES void KamiCompressor::process (float* x, int n, const Settings& settings, const Scratch& scratch) noexcept
{
    const auto stage = beginSwitched (settings.on, scratch.dry, x, n);
    // On skip the block passes untouched and the detector does not advance.
    if (stage != SwitchedStage::skip)
        runChains<1> ({ this }, { x }, { scratch }, n, settings, { stage });
}

JOXTRAM_AVX_CLONES void KamiCompressor::processPair (KamiCompressor& a, float* xa, const Scratch& scratchA, KamiCompressor& b,
                                                     float* xb, const Scratch& scratchB, int n, const Settings& settings) noexcept
{
    // runSwitchedPair hands the lambda arrays sized by how many chains run this block, and
    // tuple_size turns that count into C, so a single running chain takes the one-chain path.
    runSwitchedPair (a, xa, scratchA, b, xb, scratchB, n, settings.on,
                     [n, &settings] (const auto& kamis, const auto& xs, const auto& scratch, const auto& stages) JOXTRAM_LAMBDA_INLINE
                     {
                         runChains<(int) std::tuple_size<std::decay_t<decltype (kamis)>>::value> (kamis, xs, scratch, n, settings, stages);
                     });
}
