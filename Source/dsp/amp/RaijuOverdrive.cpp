/*
 * Runs the RAIJU overdrive on one or two chains: a high-pass, a pre-gain and tanh clipper both
 * scaled by DRIVE, a cascade of the fixed mid peak, the TONE low-pass and the BITE peak, then
 * VOLUME and the trim, blended with the dry input while the footswitch fades. update designs only
 * the filters whose values moved beyond those kept in keys; the fixed peak is designed only on
 * prepare, reset and a new rate. process and processPair both call beginSwitched first and then
 * runChains, which does the work for every chain that is not skipped. Scratch's dry buffer holds
 * the input for the blend.
 */
#include "RaijuOverdrive.h"

#include "AmpCurves.h"
#include "DesignKeys.h"
#include "SwitchedPair.h"

#include <cmath>

using namespace AmpDsp;

// The filters start as pass-throughs until a rate is known and update designs them.
RaijuOverdrive::RaijuOverdrive()
{
    for (auto* f : filters())
    {
        makePassThrough (*f);
        f->reset();
    }
}

void RaijuOverdrive::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    sampleRate = processSpec.sampleRate;

    for (auto* f : filters())
    {
        makePassThrough (*f);
        f->reset();
    }

    for (auto* g : { &raijuPreGain, &raijuLevel, &raijuTrim })
    {
        g->prepare (processSpec);
        g->setRampDurationSeconds (0.023);
    }
    // The trim is fixed at −10 dB and never set again.
    raijuTrim.setGainDecibels (-10.0f);
    raijuTrim.reset();

    // The footswitch fade starts still at 0, the pedal off.
    setStill (raijuOnRamp, rampSteps (0.023, sampleRate), 0.0f);
    designFixedFilters();
    // The fixed peak is designed at once; cleared keys make the next update design the other three
    // filters.
    keys = DesignKeys {};
}

void RaijuOverdrive::reset()
{
    for (auto* f : filters())
    {
        makePassThrough (*f);
        f->reset();
    }
    // Before prepare the rate is 0, so the fixed peak stays a pass-through.
    if (sampleRate > 0.0)
        designFixedFilters();
    restartGain (raijuPreGain);
    restartGain (raijuLevel);
    raijuTrim.reset();

    // Before prepare, 44.1 kHz stands in as the rate so the fade still gets a length.
    setStill (raijuOnRamp, rampSteps (0.023, sampleRate > 0.0 ? sampleRate : 44100.0), 0.0f);
    keys = DesignKeys {};
    rest.cleared();
}

SwitchedStage RaijuOverdrive::beginSwitched (bool on, float* dry, const float* x, int n) noexcept
{
    // Hands clearHistory over to be called when the pedal stops.
    return beginSwitchedStage (raijuOnRamp, rest, on, dry, x, n, [this] { clearHistory(); });
}

// Only filter state is dropped; designs and keys stay.
void RaijuOverdrive::clearHistory() noexcept
{
    for (auto* f : filters())
        f->reset();
}

void RaijuOverdrive::setInstantGlides (bool instant)
{
    for (auto* g : { &raijuPreGain, &raijuLevel, &raijuTrim })
        setGlideSeconds (*g, 0.023, instant);
    // The footswitch fade turns instant with the levels.
    setGlideSteps (raijuOnRamp, rampSteps (0.023, sampleRate > 0.0 ? sampleRate : 44100.0), instant);
    if (instant)
        keys = DesignKeys {};
}

void RaijuOverdrive::designFixedFilters()
{
    // A gain of 10^0.075 is +1.5 dB.
    designPeak (raijuMidPeak, sampleRate, 1200.0f, 0.8f, std::pow (10.0f, 0.075f));
}

void RaijuOverdrive::update (const Settings& settings, double newSampleRate)
{
    if (newSampleRate != sampleRate)
    {
        sampleRate = newSampleRate;
        designFixedFilters();
        keys = DesignKeys {};
    }

    const auto fs = sampleRate;

    const auto corner = settings.vintage ? 180.0f : 300.0f;
    if (changedBeyond (keys.hpf, corner))
    {
        designHighPass (raijuHpf, fs, corner, 0.7f);
        keys.hpf = corner;
    }

    // TONE 0 gives 300 Hz at Q 0.7, 5 gives 4650 Hz at Q 0.95, and 10 gives 9000 Hz at Q 1.2.
    const auto tone = clampLowFirst (settings.tone, 0.0f, 10.0f);
    const auto toneHz = 300.0f + 870.0f * tone;
    const auto toneQ = 0.7f + 0.05f * tone;
    // A change in either the frequency or the Q redesigns the low-pass, and both are recorded.
    if (changedBeyond (keys.toneFrequency, toneHz) || changedBeyond (keys.toneQ, toneQ))
    {
        designLowPass (raijuToneLpf, fs, toneHz, toneQ);
        keys.toneFrequency = toneHz;
        keys.toneQ = toneQ;
    }

    // BITE is not clamped here: BITE 5 gives a 3 dB peak.
    const auto biteDb = 0.6f * settings.bite;
    if (changedBeyond (keys.bite, biteDb))
    {
        designPeak (raijuBitePeak, fs, 2300.0f, 0.7f, dbToGain (biteDb));
        keys.bite = biteDb;
    }
}

template <int C>
JOXTRAM_STAGE_BODY void RaijuOverdrive::runChains (const std::array<RaijuOverdrive*, (size_t) C>& raijus,
                                                   const ChainSamples<C>& xs, const std::array<Scratch, (size_t) C>& scratch,
                                                   int n, const Settings& settings,
                                                   const std::array<SwitchedStage, (size_t) C>& stages) noexcept
{
    const auto drive = settings.drive;
    std::array<Biquad*, (size_t) C> hpfs;
    for (size_t c = 0; c < (size_t) C; ++c)
        hpfs[c] = &raijus[c]->raijuHpf;
    // The high-pass runs on every chain before the drive, so the low end is cut before clipping.
    processFilters<C> (hpfs, xs, n);

    // Both halves of the drive law meet at 3.5 for a drive of 5.
    const auto k = drive <= 5.0f ? 2.0f + 0.3f * drive : 3.5f + 0.5f * (drive - 5.0f);
    for (size_t c = 0; c < (size_t) C; ++c)
    {
        auto& s = *raijus[c];
        auto* x = xs[c];
        // The pre-gain runs from 2 dB at DRIVE 0 to 30 dB at DRIVE 10.
        s.raijuPreGain.setGainDecibels (2.0f + 2.8f * drive);
        s.raijuLevel.setGainDecibels (settings.volumeDb);
        const auto pre = gainForLoop (s.raijuPreGain, x, n);

        // At DRIVE 10, k is 6 and the pre-gain about 31.6, so tanh sees about 190 times the input.
        for (int i = 0; i < n; ++i)
            x[i] = fastTanh (k * (x[i] * pre));
    }

    // Each chain's three post-clip filters run in order: the mid peak, the TONE low-pass, then the
    // BITE peak.
    ChainFilters<3, C> filters;
    for (size_t c = 0; c < (size_t) C; ++c)
        filters[c] = { &raijus[c]->raijuMidPeak, &raijus[c]->raijuToneLpf, &raijus[c]->raijuBitePeak };
    processCascades<3, C> (filters, xs, n);

    for (size_t c = 0; c < (size_t) C; ++c)
    {
        auto& s = *raijus[c];
        auto* x = xs[c];
        // While either level glides, each runs its own ramp.
        if (s.raijuLevel.isSmoothing() || s.raijuTrim.isSmoothing())
        {
            run (s.raijuLevel, x, n);
            run (s.raijuTrim, x, n);
        }
        else
        {
            // Both levels in one loop.
            const auto level = s.raijuLevel.getGainLinear(), trim = s.raijuTrim.getGainLinear();
            // With both levels at unity, the loop is skipped.
            if (level != 1.0f || trim != 1.0f)
                for (int i = 0; i < n; ++i)
                    x[i] = (x[i] * level) * trim;
        }

        // Only a block where the footswitch is fading mixes the processed signal with the dry
        // input along the fade.
        if (stages[c] == SwitchedStage::blend)
            blendWithDry (x, scratch[c].dry, n, s.raijuOnRamp);
    }
}

JOXTRAM_AVX_CLONES void RaijuOverdrive::process (float* x, int n, const Settings& settings, const Scratch& scratch) noexcept
{
    const auto stage = beginSwitched (settings.on, scratch.dry, x, n);
    // A skipped block runs nothing here.
    if (stage != SwitchedStage::skip)
        runChains<1> ({ this }, { x }, { scratch }, n, settings, { stage });
}

JOXTRAM_AVX_CLONES void RaijuOverdrive::processPair (RaijuOverdrive& a, float* xa, const Scratch& scratchA, RaijuOverdrive& b,
                                                     float* xb, const Scratch& scratchB, int n, const Settings& settings) noexcept
{
    // The lambda takes the chain count from the size of the array it receives, so runChains runs
    // for as many chains as runSwitchedPair passes.
    runSwitchedPair (a, xa, scratchA, b, xb, scratchB, n, settings.on,
                     [n, &settings] (const auto& raijus, const auto& xs, const auto& scratch, const auto& stages) JOXTRAM_LAMBDA_INLINE
                     {
                         runChains<(int) std::tuple_size<std::decay_t<decltype (raijus)>>::value> (raijus, xs, scratch, n, settings, stages);
                     });
}
