#include "PowerAmp.h"

#include "AmpCurves.h"

#include <cmath>

using namespace AmpDsp;

namespace
{
struct PeakDesign
{
    float hz, q, dB;
};

// The 7170's fixed output voicing, in processing order; the last one is a high shelf.
constexpr std::array<PeakDesign, 9> postEq7170Designs { {
    { 105.0f, 2.0f, 6.0f },
    { 95.0f, 5.0f, 3.6f },
    { 144.0f, 5.0f, -1.0f },
    { 1500.0f, 0.707f, 4.0f },
    { 955.0f, 1.5f, -1.0f },
    { 655.0f, 1.0f, -1.0f },
    { 3150.0f, 3.5f, -2.0f },
    { 6820.0f, 3.5f, -2.0f },
    { 12000.0f, 0.6f, 9.0f },
} };

inline float decibelsToFactor (float dB) noexcept
{
    return std::pow (10.0f, dB / 20.0f);
}

// The chain's samples and its 6L6 side are separate buffers: said so, the vectorised
// loops below need no check for overlap (and no second, scalar copy for when they would).

// The EL84 side in place (with its makeup) and the 6L6 side's curve into its copy.
JOXTRAM_STAGE_BODY void splitTubeSides (float* __restrict x, float* __restrict side, int n, float dz, float makeup) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto u = dz * x[i];
        x[i] = shapeBiasedTanh (u) * makeup;
        side[i] = fastTanh (u);
    }
}

// The crossfade from the EL84 side to the 6L6 side, at rest.
JOXTRAM_STAGE_BODY void crossfadeToSide (float* __restrict x, const float* __restrict side, int n, float p) noexcept
{
    for (int i = 0; i < n; ++i)
        x[i] = x[i] + (side[i] - x[i]) * p;
}
} // namespace

template <typename Fn>
void PowerAmp::forEachFilter (Fn&& fn)
{
    for (auto* f : { &powerShelf777, &powerPeak777, &levelHpf, &upperPeak6L6, &depthPeak6L6, &powerPeak280, &powerPeak4440,
                     &depthPeak, &presencePeak, &presenceNotch, &presenceLift })
        fn (*f);

    for (auto& f : postEq7170)
        fn (f);
}

PowerAmp::PowerAmp()
{
    forEachFilter ([] (Filter& f)
    {
        makePassThrough (f);
        f.reset();
    });

    sagMakeupRamp.setCurrentAndTargetValue (1.0f);
}

void PowerAmp::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    sampleRate = processSpec.sampleRate;
    const auto fs = sampleRate;

    forEachFilter ([] (Filter& f)
    {
        makePassThrough (f);
        f.reset();
    });

    for (auto* g : { &el84Makeup, &powerTrim, &ampOutputGain, &inverterStage })
    {
        g->prepare (processSpec);
        // The inverter without a ramp: a new gain applies at once.
        g->setRampDurationSeconds (g == &inverterStage ? 0.0 : 0.023);
    }

    sagEnvelopeCoeff = (float) std::exp (-1.0 / (0.05 * fs));
    sagRecoverCoeff = (float) std::exp (-1.0 / (0.005 * fs));
    sagDropCoeff = (float) std::exp (-1.0 / (0.3 * fs));
    sagDbCoeff = (float) std::exp (-1.0 / (1.8 * fs));

    inverterStage.setGainLinear (1.6f);
    inverterStage.reset();
    el84Makeup.setGainLinear (std::pow (10.0f, 0.15f));
    el84Makeup.reset();

    reset();
    designFixedFilters();
}

void PowerAmp::clearHistory() noexcept
{
    forEachFilter ([] (Filter& f) { f.reset(); });
    clearSag();
}

void PowerAmp::clearHistory (bool model7170) noexcept
{
    if (model7170)
    {
        for (auto* f : { &powerPeak280, &powerPeak4440 })
            f->reset();
        for (auto& f : postEq7170)
            f.reset();
    }
    else
    {
        powerShelf777.reset();
        powerPeak777.reset();
        clearSag();
    }
}

void PowerAmp::clearSag() noexcept
{
    sagGain = 1.0f;
    sagGainDb = 0.0f;
    sagEnvelope = 0.0f;
}

void PowerAmp::reset()
{
    forEachFilter ([] (Filter& f)
    {
        makePassThrough (f);
        f.reset();
    });
    if (sampleRate > 0.0)
        designFixedFilters();
    el84Makeup.reset();
    inverterStage.setGainLinear (1.6f);
    inverterStage.reset();
    restartGain (powerTrim);
    restartGain (ampOutputGain);

    clearSag();

    const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const auto steps25 = rampSteps (0.025, rate);
    setStill (powerTubeRamp, steps25, 0.0f);
    setStill (sagAmountRamp, steps25, 0.0f);
    setStill (sagMakeupRamp, rampSteps (0.08, rate), 1.0f);

    keys = DesignKeys {};
}

void PowerAmp::setInstantGlides (bool instant)
{
    for (auto* g : { &el84Makeup, &powerTrim, &ampOutputGain })
        setGlideSeconds (*g, 0.023, instant);

    const auto steps25 = rampSteps (0.025, sampleRate > 0.0 ? sampleRate : 44100.0);
    setGlideSteps (powerTubeRamp, steps25, instant);
    setGlideSteps (sagAmountRamp, steps25, instant);
    if (instant)
        keys = DesignKeys {};
}

float PowerAmp::powerTubePosition() const noexcept
{
    return juce::jlimit (0.0f, 1.0f, powerTubeRamp.getCurrentValue());
}

void PowerAmp::designFixedFilters()
{
    const auto fs = sampleRate;
    designPeak (upperPeak6L6, fs, 4000.0f, 0.4f, std::pow (10.0f, 0.17f));
    designPeak (powerPeak280, fs, 280.0f, 1.0f, decibelsToFactor (-1.5f));
    designPeak (powerPeak4440, fs, 4440.0f, 4.0f, decibelsToFactor (-2.0f));

    for (size_t i = 0; i < postEq7170.size(); ++i)
    {
        const auto& d = postEq7170Designs[i];
        if (i + 1 < postEq7170.size())
            designPeak (postEq7170[i], fs, d.hz, d.q, decibelsToFactor (d.dB));
        else
            designHighShelf (postEq7170[i], fs, d.hz, d.q, decibelsToFactor (d.dB));
    }
}

void PowerAmp::update (const Settings& settings, double newSampleRate)
{
    // Aimed here as well as in the block, so that instant glides put the tubes in place
    // before the voicing is designed; aimed again, a ramp does not start over.
    powerTubeRamp.setTargetValue (settings.sixL6 ? 1.0f : 0.0f);
    update (newSampleRate);
}

void PowerAmp::update (double newSampleRate)
{
    if (newSampleRate != sampleRate)
    {
        sampleRate = newSampleRate;
        designFixedFilters();
        keys = DesignKeys {};
    }

    designVoicing777();
}

// From the tube position as it stands; the 777's blocks design it again while the tubes
// glide (see inverterMasterAndSag).
void PowerAmp::designVoicing777() noexcept
{
    const auto f = powerTubePosition();
    designLowShelf (powerShelf777, sampleRate, 140.0f + 10.0f * f, 0.7f, decibelsToFactor (0.8f + 0.7f * f));
    designPeak (powerPeak777, sampleRate, 900.0f + 600.0f * f, 0.8f - 0.3f * f, std::pow (10.0f, 0.1f));
    keys.voicing777 = f;
}

//==============================================================================
// One block of the power amp on one or two chains, as its phases: the inverter, master
// drive and sag; the low cut that follows the level; the tubes; the 6L6 side's voicing and
// the crossfade to it; then presence, depth, the output voicing and the level.
template <int C>
struct PowerAmp::Run
{
    const std::array<PowerAmp*, (size_t) C>& amps;
    const ChainSamples<C>& xs;
    const std::array<const Drive*, (size_t) C>& drives;
    const std::array<const Scratch*, (size_t) C>& scratch;
    const int n;
    const Settings& settings;
    const bool is7170 = drives[0]->is7170;
    std::array<float, (size_t) C> tubes {};

    JOXTRAM_STAGE_BODY void inverterMasterAndSag() noexcept
    {
        for (size_t c = 0; c < (size_t) C; ++c)
        {
            auto& s = *amps[c];
            auto* x = xs[c];
            const auto& drive = *drives[c];
            const auto fs = s.sampleRate;

            s.powerTubeRamp.setTargetValue (settings.sixL6 ? 1.0f : 0.0f);

            s.inverterStage.setGainLinear (is7170 ? juce::jlimit (0.25f, 4.0f, settings.inverterGain) : 1.6f);
            const auto inverter = gainForLoop (s.inverterStage, x, n);

            // Master drive, with the inverter's gain.
            if (is7170)
            {
                const auto master = settings.master;
                const auto l = master <= 5.0f ? 1.1f + 0.04f * master : 1.3f + 0.46f * (master - 5.0f);

                if (settings.newTriode)
                    for (int i = 0; i < n; ++i)
                        x[i] = shapeBiasedRational (x[i] * inverter, l);
                else
                    for (int i = 0; i < n; ++i)
                        x[i] = shapeRational (x[i] * inverter, l);

                if (auto* mid = drive.toneStack.midAfterMaster)
                    run (*mid, x, n);
            }
            else
            {
                shape (x, n, [inverter] (float v) JOXTRAM_LAMBDA_INLINE { return shapeBiasedRational (v * inverter, 1.0f); });

                // The voicing follows the tubes block by block while they glide, so that its
                // last design is made where the glide ends: a parameter pass comes only when
                // a knob moves, and one at the start of the glide would leave it there.
                if (s.powerTubePosition() != s.keys.voicing777)
                    s.designVoicing777();
                run (s.powerShelf777, x, n);
                run (s.powerPeak777, x, n);
            }

            // Sag amount per sample.
            auto* sag = scratch[c]->sagAndSide;
            s.sagAmountRamp.setTargetValue (juce::jlimit (0.0f, 10.0f, settings.sagAmount));
            // A ramp at rest fills the block with its target.
            auto anySag = false;
            if (s.sagAmountRamp.isSmoothing())
            {
                fillRamp (s.sagAmountRamp, sag, n);
                for (int i = 0; i < n; ++i)
                    anySag = anySag || sag[i] > 0.01f;
            }
            else
            {
                const auto amount = s.sagAmountRamp.getTargetValue();
                std::fill (sag, sag + n, amount);
                anySag = n > 0 && amount > 0.01f;
            }

            // The block peak drives the 777's sag and the level-dependent low cut; the 7170 on
            // the 6L6 side needs neither.
            auto peak = 0.0f;
            if (! (is7170 && settings.sixL6) && n > 0)
            {
                const auto range = juce::FloatVectorOperations::findMinAndMax (x, n);
                peak = juce::jmax (range.getEnd(), -range.getStart());
            }

            if (is7170)
            {
                if (anySag)
                    s.processSag7170 (x, n, drive.envelope, sag, scratch[c]->makeup);
                else
                    s.sagMakeupRamp.setTargetValue (1.0f);
            }
            else
            {
                s.processSag777 (x, n, peak, drive.envelope, sag);
            }

            // The same peak gives the same cut: the 7170 on the 6L6 side, whose peak stays 0,
            // designs it once.
            if (peak != s.keys.levelPeak)
            {
                const auto lev = juce::jlimit (0.0f, 1.0f, (20.0f * std::log10 (peak + 1.0e-12f) + 40.0f) / 40.0f);
                designHighPass (s.levelHpf, fs, 40.0f + 50.0f * lev, 0.707f);
                s.keys.levelPeak = peak;
            }
            tubes[c] = s.powerTubePosition();
        }
    }

    // Level-dependent low cut, blended by Tight: towards the cut copy on the EL84 side,
    // towards the plain signal on the 6L6 side.
    JOXTRAM_STAGE_BODY void levelCut() noexcept
    {
        std::array<Biquad*, (size_t) C> levelHpfs;
        std::array<const float*, (size_t) C> tights;
        for (size_t c = 0; c < (size_t) C; ++c)
        {
            levelHpfs[c] = &amps[c]->levelHpf;
            tights[c] = drives[c]->tight;
        }

        auto cut = localFilters<C> (levelHpfs);
        for (int i = 0; i < n; ++i)
            for (size_t c = 0; c < (size_t) C; ++c)
            {
                const auto tube = tubes[c];
                const auto t = tights[c][i];
                const auto plain = xs[c][i];
                const auto v = plain + (cut[c] (plain) - plain) * (1.0f - tube) * t;
                xs[c][i] = v + (plain - v) * tube * t;
            }

        for (auto& f : cut)
            f.store();
    }

    // Power tubes: the EL84 side on the block, the 6L6 side on a copy.
    JOXTRAM_STAGE_BODY void tubeStages() noexcept
    {
        for (size_t c = 0; c < (size_t) C; ++c)
        {
            auto& s = *amps[c];
            auto* x = xs[c];
            const auto dz = 1.0f + (settings.master / 10.0f) * (is7170 ? 5.0f : 3.0f);

            const auto depth6L6Db = 1.1f * drives[c]->depth;
            if (changedBeyond (s.keys.depthPeak6L6, depth6L6Db))
            {
                designPeak (s.depthPeak6L6, s.sampleRate, 50.0f, 0.6f, decibelsToFactor (depth6L6Db));
                s.keys.depthPeak6L6 = depth6L6Db;
            }

            // The EL84 side's makeup in the same loop, unless it glides.
            auto* side = scratch[c]->sagAndSide;
            const auto makeupGlides = s.el84Makeup.isSmoothing();
            const auto makeup = makeupGlides ? 1.0f : s.el84Makeup.getGainLinear();
            splitTubeSides (x, side, n, dz, makeup);

            if (makeupGlides)
                run (s.el84Makeup, x, n);
        }
    }

    // The 6L6 side's voicing on its copy, and the crossfade from the EL84 side to it.
    JOXTRAM_STAGE_BODY void sixL6Side() noexcept
    {
        ChainFilters<2, C> voicings;
        ChainSamples<C> sides;
        for (size_t c = 0; c < (size_t) C; ++c)
        {
            voicings[c] = { &amps[c]->upperPeak6L6, &amps[c]->depthPeak6L6 };
            sides[c] = scratch[c]->sagAndSide;
        }
        processCascades<2, C> (voicings, sides, n);

        for (size_t c = 0; c < (size_t) C; ++c)
        {
            auto& ramp = amps[c]->powerTubeRamp;
            auto* x = xs[c];
            const auto* side = sides[c];
            if (ramp.isSmoothing())
            {
                for (int i = 0; i < n; ++i)
                    x[i] = x[i] + (side[i] - x[i]) * ramp.getNextValue();
            }
            else
            {
                // At rest every next value is the target.
                crossfadeToSide (x, side, n, ramp.getTargetValue());
            }
        }
    }

    JOXTRAM_STAGE_BODY void output() noexcept
    {
        for (size_t c = 0; c < (size_t) C; ++c)
            amps[c]->designPresenceAndOutput (settings, *drives[c]);

        // Two 7170 chains at rest run their output voicings as one wavefront: both chains'
        // filters side by side fill and drain the series once, which with short blocks is
        // most of its work.
        if constexpr (C == 2)
        {
            if (amps[0]->voicingRunsAsWavefront (*drives[0]) && amps[1]->voicingRunsAsWavefront (*drives[1]))
            {
                runOutputPair (*amps[0], xs[0], *drives[0], *amps[1], xs[1], *drives[1], n);
                return;
            }
        }

        for (size_t c = 0; c < (size_t) C; ++c)
            amps[c]->runOutput (xs[c], n, *drives[c]);
    }
};

template <int C>
JOXTRAM_STAGE_BODY void PowerAmp::runChains (const std::array<PowerAmp*, (size_t) C>& amps, const ChainSamples<C>& xs,
                                             const std::array<const Drive*, (size_t) C>& drives,
                                             const std::array<const Scratch*, (size_t) C>& scratch, int n,
                                             const Settings& settings) noexcept
{
    Run<C> amp { amps, xs, drives, scratch, n, settings };

    amp.inverterMasterAndSag();
    amp.levelCut();
    amp.tubeStages();
    amp.sixL6Side();
    amp.output();
}

JOXTRAM_AVX_CLONES void PowerAmp::process (float* x, int n, const Settings& settings, const Drive& drive,
                                           const Scratch& scratch) noexcept
{
    runChains<1> ({ this }, { x }, { &drive }, { &scratch }, n, settings);
}

JOXTRAM_AVX_CLONES void PowerAmp::processPair (PowerAmp& a, float* xa, const Drive& driveA, const Scratch& scratchA,
                                               PowerAmp& b, float* xb, const Drive& driveB, const Scratch& scratchB, int n,
                                               const Settings& settings) noexcept
{
    runChains<2> ({ &a, &b }, { xa, xb }, { &driveA, &driveB }, { &scratchA, &scratchB }, n, settings);
}

void PowerAmp::designPresenceAndOutput (const Settings& settings, const Drive& drive)
{
    const auto fs = sampleRate;
    const auto is7170 = drive.is7170;

    // Presence and depth, designed for this block from where the tube crossfade now stands.
    const auto tube = powerTubePosition();
    const auto outputDb = is7170 ? settings.output7170Db - 3.5f : settings.output777Db - 2.0f;
    if (tube == keys.presenceTube && drive.presence == keys.presence && drive.depth == keys.depth
        && outputDb == keys.outputDb && (is7170 ? 1 : 0) == keys.presenceModel)
        return;
    keys.presenceTube = tube;
    keys.presence = drive.presence;
    keys.depth = drive.depth;
    keys.outputDb = outputDb;
    keys.presenceModel = is7170 ? 1 : 0;

    {
        const auto p = drive.presence;
        const auto d = drive.depth;

        const auto depthEl84 = 1.2f * d;
        const auto depth6L6 = juce::jmin (1.2f * d, 6.0f);
        const auto depthDb = depthEl84 + tube * (depth6L6 - depthEl84);
        const auto presenceDb = (is7170 ? 1.8f : 1.6f) * p;
        const auto notchDb = -0.3f * p - 0.2f * p * tube;
        const auto liftDb = p <= 5.0f ? 0.0f : 0.4f * (p - 5.0f);

        designPeak (depthPeak, fs, 123.0f - 30.0f * tube, 0.5f + 0.1f * tube, dbToGain (depthDb));
        designPeak (presencePeak, fs, 5000.0f + 1750.0f * tube, 0.7f - 0.1f * tube, dbToGain (presenceDb));
        designPeak (presenceNotch, fs, 3800.0f + 1700.0f * tube, 3.0f + 2.0f * tube, dbToGain (notchDb));

        if (changedBeyond (keys.presenceLift, liftDb))
        {
            designPeak (presenceLift, fs, 2500.0f, 0.5f, dbToGain (liftDb));
            keys.presenceLift = liftDb;
        }
    }

    const auto trimDb = (is7170 ? -8.0f : -7.0f) - 0.7f * tube;
    powerTrim.setGainLinear (decibelsToFactor (trimDb));

    ampOutputGain.setGainLinear (dbToGain (outputDb));
}

bool PowerAmp::voicingRunsAsWavefront (const Drive& drive) const noexcept
{
    return drive.is7170 && ! powerTrim.isSmoothing();
}

std::array<AmpDsp::Biquad*, 20> PowerAmp::voicingSeries (const Drive& drive) noexcept
{
    // The 7170's two tube-side peaks, presence and depth, then its output voicing with the
    // rest of its tone stack; the trim scales the input of the first voicing filter (entry
    // 6), and the last entry passes its input on.
    auto& eq = postEq7170;
    const auto& tone = drive.toneStack;
    return { &powerPeak280, &powerPeak4440, &depthPeak, &presencePeak, &presenceNotch, &presenceLift,
             &eq[0], &eq[1], &eq[2], &eq[3], &eq[4], &eq[5], &eq[6], &eq[7], &eq[8],
             tone.air, tone.low, tone.treble, tone.midLast, nullptr };
}

void PowerAmp::runOutputPair (PowerAmp& a, float* xa, const Drive& driveA, PowerAmp& b, float* xb, const Drive& driveB, int n)
{
    const auto seriesA = a.voicingSeries (driveA), seriesB = b.voicingSeries (driveB);
    std::array<Biquad*, 40> lanes;
    for (size_t k = 0; k < seriesA.size(); ++k)
    {
        lanes[2 * k] = seriesA[k];
        lanes[2 * k + 1] = seriesB[k];
    }

    float* const channels[] = { xa, xb };
    processWavefront<10, 2> (lanes, channels, n, 6, { a.powerTrim.getGainLinear(), b.powerTrim.getGainLinear() });
    run (a.ampOutputGain, xa, n);
    run (b.ampOutputGain, xb, n);
}

void PowerAmp::runOutput (float* x, int n, const Drive& drive)
{
    // From here to the amp output everything is linear and in series: the 7170's two
    // tube-side peaks, presence and depth, the trim, the 7170's output voicing with the rest
    // of its tone stack, and the output level. While the trim glides, sample by sample with
    // its ramp.
    if (voicingRunsAsWavefront (drive))
    {
        // Twenty lanes of the wavefront.
        processWavefront<5> (voicingSeries (drive), x, n, 6, powerTrim.getGainLinear());
        run (ampOutputGain, x, n);
    }
    else if (drive.is7170)
    {
        LocalCascade<6> presence ({ &powerPeak280, &powerPeak4440, &depthPeak, &presencePeak, &presenceNotch, &presenceLift });
        auto& eq = postEq7170;
        const auto& tone = drive.toneStack;

        const auto runVoicing = [&] (auto& voicing)
        {
            for (int i = 0; i < n; ++i)
                x[i] = ampOutputGain.processSample (voicing (powerTrim.processSample (presence (x[i]))));
            voicing.store();
        };

        if (tone.midLast != nullptr)
        {
            LocalCascade<13> voicing ({ &eq[0], &eq[1], &eq[2], &eq[3], &eq[4], &eq[5], &eq[6], &eq[7], &eq[8],
                                        tone.air, tone.low, tone.treble, tone.midLast });
            runVoicing (voicing);
        }
        else
        {
            LocalCascade<12> voicing ({ &eq[0], &eq[1], &eq[2], &eq[3], &eq[4], &eq[5], &eq[6], &eq[7], &eq[8],
                                        tone.air, tone.low, tone.treble });
            runVoicing (voicing);
        }

        presence.store();
    }
    else
    {
        LocalCascade<4> presence ({ &depthPeak, &presencePeak, &presenceNotch, &presenceLift });
        for (int i = 0; i < n; ++i)
            x[i] = ampOutputGain.processSample (powerTrim.processSample (presence (x[i])));
        presence.store();
    }
}

//==============================================================================
JOXTRAM_AVX_CLONES void PowerAmp::processSag777 (float* x, int n, float peak, const float* env, const float* sag)
{
    const auto quiet = 20.0f * std::log10 (peak + 1.0e-12f) < -50.0f;

    sagGainDb = 20.0f * std::log10 (juce::jmax (sagGain, 1.0e-6f)) * (1.0f - sagDbCoeff) + sagDbCoeff * sagGainDb;
    const auto makeup = sagGainDb <= -100.0f ? 1.05f
                                             : juce::jlimit (0.95f, 1.05f, 1.0f / std::pow (10.0f, sagGainDb / 20.0f));
    sagMakeupRamp.setTargetValue (makeup);

    // The floor only moves with the sag amount, which rests most of the time.
    auto floorFor = [] (float s)
    {
        const auto dropDb = 1.5f + 2.5f * (juce::jlimit (4.0f, 7.0f, s) - 4.0f) / 3.0f;
        return std::pow (10.0f, -dropDb / 20.0f);
    };

    auto lastAmount = n > 0 ? sag[0] : 0.0f;
    auto floor = floorFor (lastAmount);

    for (int i = 0; i < n; ++i)
    {
        sagEnvelope = (1.0f - sagEnvelopeCoeff) * env[i] + sagEnvelopeCoeff * sagEnvelope;

        const auto s = sag[i];
        if (s != lastAmount)
        {
            lastAmount = s;
            floor = floorFor (s);
        }

        const auto depth = juce::jlimit (0.0f, 1.0f, s / 10.0f);
        const auto target = juce::jlimit (floor, 1.0f, 1.0f - fastPow (sagEnvelope, 0.8f) * 2.0f * depth);
        const auto c = target > sagGain ? sagRecoverCoeff : sagDropCoeff;
        sagGain = juce::jmax (target + c * (sagGain - target), floor);

        if (quiet)
            sagGain = 0.9995f * sagGain + (1.0f - 0.9995f);

        x[i] = sagMakeupRamp.getNextValue() * sagGain * x[i];
    }
}

JOXTRAM_AVX_CLONES void PowerAmp::processSag7170 (float* x, int n, const float* env, const float* sag, float* makeup)
{
    // Down to -3 dB at a sag amount of 6 and above.
    auto floorFor = [] (float s) { return std::pow (10.0f, -juce::jlimit (0.0f, 6.0f, s) / 2.0f / 20.0f); };
    auto lastAmount = n > 0 ? sag[0] : 0.0f;
    auto floor = floorFor (lastAmount);

    auto sumGain = 0.0f, sumFloor = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const auto s = sag[i];
        if (s != lastAmount)
        {
            lastAmount = s;
            floor = floorFor (s);
        }

        const auto depth = juce::jlimit (0.0f, 1.0f, s / 10.0f);
        const auto g = juce::jlimit (floor, 1.0f, 1.0f - juce::jmax (4.0f * (depth - 0.5f), 0.0f) * env[i]);
        x[i] *= g;
        sumGain += g;
        sumFloor += floor;
    }

    // Make up for the average drop of this block, never by more than 6 dB either way.
    const auto count = (float) juce::jmax (n, 1);
    const auto meanGain = sumGain / count;
    const auto meanFloor = sumFloor / count;
    const auto q = meanFloor > meanGain ? meanFloor : juce::jmin (meanGain, 1.0f);
    sagMakeupRamp.setTargetValue (juce::jlimit (0.5f, 2.0f, 1.0f / q));

    fillRamp (sagMakeupRamp, makeup, n);
    for (int i = 0; i < n; ++i)
        x[i] *= makeup[i];
}
