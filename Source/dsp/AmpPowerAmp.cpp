/*
 * Runs the power-amp stage for one or two channels. Each block goes through inverter gain and
 * master drive shaping (rational for the 7170, biased rational plus a shelf and peak for the 777).
 * Supply sag comes next, then a level-dependent low cut blended by Tight, then EL84 and 6L6 tube
 * shaping crossfaded by the tube ramp. Last come presence, depth, trim, the 7170 output voicing
 * and the output gain. preparePowerAmp sets the sag time constants and fixed gains, and the
 * presence and 777 voicing designs follow the tube crossfade position. scratchA carries the
 * per-sample sag amount into the sag methods and is then reused for the 6L6 copy, so sag must run
 * before the tube shaping. Two 7170 chains whose trims are at rest run their linear output series
 * as one interleaved wavefront.
 */
#include "AmpChannelState.h"

#include "AmpCurves.h"
#include "AmpDsp.h"
#include "ProcessParams.h"

#include <cmath>

using namespace AmpDsp;

namespace
{
// A peak or shelf design: corner in Hz, Q, and gain in dB.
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

// For example, 6 dB gives about 1.995.
inline float decibelsToFactor (float dB) noexcept
{
    return std::pow (10.0f, dB / 20.0f);
}
} // namespace

void AmpChannelState::preparePowerAmp()
{
    const auto fs = sampleRate;
    // One-pole coefficients exp(-1/(tau*fs)): 50 ms envelope, 5 ms recovery, 300 ms drop and 1.8 s
    // dB smoothing. At 48 kHz the envelope gives exp(-1/2400), about 0.99958.
    sagEnvelopeCoeff = (float) std::exp (-1.0 / (0.05 * fs));
    sagRecoverCoeff = (float) std::exp (-1.0 / (0.005 * fs));
    sagDropCoeff = (float) std::exp (-1.0 / (0.3 * fs));
    sagDbCoeff = (float) std::exp (-1.0 / (1.8 * fs));

    inverterStage.setGainLinear (1.6f);
    inverterStage.reset();
    // 10^0.15 is about 1.413, roughly +3 dB after the EL84 shaper.
    el84Makeup.setGainLinear (std::pow (10.0f, 0.15f));
    el84Makeup.reset();

    resetPowerAmp (fs);
}

void AmpChannelState::resetPowerAmp (double rate)
{
    sagGain = 1.0f;
    sagGainDb = 0.0f;
    sagEnvelope = 0.0f;

    const auto steps23 = rampSteps (0.023, rate);
    const auto steps25 = rampSteps (0.025, rate);
    setStill (powerTubeRamp, steps25, 0.0f);
    setStill (presenceRamp, steps23, 0.0f);
    setStill (depthRamp, steps23, 0.0f);
    setStill (sagAmountRamp, steps25, 0.0f);
    // The makeup ramp rests at unity with an 80 ms glide; the other ramps rest at 0.
    setStill (sagMakeupRamp, rampSteps (0.08, rate), 1.0f);
}

float AmpChannelState::powerTubePosition() const noexcept
{
    // Clamping to 0..1 keeps every tube blend below between its two ends.
    return juce::jlimit (0.0f, 1.0f, powerTubeRamp.getCurrentValue());
}

void AmpChannelState::designPowerAmpFixedFilters()
{
    const auto fs = sampleRate;
    // 10^0.17 is about 1.479, roughly +3.4 dB.
    designPeak (upperPeak6L6, fs, 4000.0f, 0.4f, std::pow (10.0f, 0.17f));
    designPeak (powerPeak280, fs, 280.0f, 1.0f, decibelsToFactor (-1.5f));
    designPeak (powerPeak4440, fs, 4440.0f, 4.0f, decibelsToFactor (-2.0f));

    for (size_t i = 0; i < postEq7170.size(); ++i)
    {
        const auto& d = postEq7170Designs[i];
        // The loop indexes the design table by postEq7170's size, so both hold nine entries; only
        // the last one (index 8) becomes a high shelf.
        if (i + 1 < postEq7170.size())
            designPeak (postEq7170[i], fs, d.hz, d.q, decibelsToFactor (d.dB));
        else
            designHighShelf (postEq7170[i], fs, d.hz, d.q, decibelsToFactor (d.dB));
    }
}

void AmpChannelState::designPowerAmpFilters()
{
    // The 777's voicing follows the tube position as it stands at this refresh.
    const auto f = powerTubePosition();
    // At f=0 the shelf sits at 140 Hz, +0.8 dB, and the peak at 900 Hz, Q 0.8. At f=1 the shelf
    // sits at 150 Hz, +1.5 dB, and the peak at 1500 Hz, Q 0.5. The peak gain stays at 10^0.1,
    // about +2 dB.
    designLowShelf (powerShelf777, sampleRate, 140.0f + 10.0f * f, 0.7f, decibelsToFactor (0.8f + 0.7f * f));
    designPeak (powerPeak777, sampleRate, 900.0f + 600.0f * f, 0.8f - 0.3f * f, std::pow (10.0f, 0.1f));
}

//==============================================================================
template <int C>
JOXTRAM_STAGE_BODY void AmpChannelState::powerAmpChains (const std::array<AmpChannelState*, (size_t) C>& chains,
                                                         const ChainSamples<C>& xs, int n, const ProcessParams& params,
                                                         const std::array<const AmpBlockValues*, (size_t) C>& blockValues)
{
    // The model is taken from the first chain, and both chains of a pair are treated as that
    // model.
    const auto is7170 = chains[0]->activeIs7170;
    std::array<float, (size_t) C> tubes {};

    for (size_t c = 0; c < (size_t) C; ++c)
    {
        auto& s = *chains[c];
        auto* x = xs[c];
        const auto fs = s.sampleRate;

        // The 7170 takes devInverterGain clamped to 0.25..4, while the 777 keeps the prepared 1.6.
        s.inverterStage.setGainLinear (is7170 ? juce::jlimit (0.25f, 4.0f, params.devInverterGain) : 1.6f);
        run (s.inverterStage, x, n);

        // Master drive.
        if (is7170)
        {
            const auto master = params.ampMaster;
            // Drive level l is 1.1 at master 0 and 1.3 at master 5, where both branches meet, then
            // rises 0.46 per step to 3.6 at master 10.
            const auto l = master <= 5.0f ? 1.1f + 0.04f * master : 1.3f + 0.46f * (master - 5.0f);

            if (params.devNewTriode)
                for (int i = 0; i < n; ++i)
                    x[i] = shapeBiasedRational (x[i], l);
            else
                for (int i = 0; i < n; ++i)
                    x[i] = shapeRational (x[i], l);

            // A null mid band means the tone stack places none after the master.
            if (auto* mid = s.preamp7170.outputBands().midAfterMaster)
                run (*mid, x, n);
        }
        else
        {
            shape (x, n, [] (float v) { return shapeBiasedRational (v, 1.0f); });
            run (s.powerShelf777, x, n);
            run (s.powerPeak777, x, n);
        }

        // Sag amount per sample.
        auto* sag = s.scratchA.getWritePointer (0);
        s.sagAmountRamp.setTargetValue (juce::jlimit (0.0f, 10.0f, params.ampSagAmount));
        fillRamp (s.sagAmountRamp, sag, n);
        // Sag counts as active if any sample's amount exceeds 0.01.
        auto anySag = false;
        for (int i = 0; i < n; ++i)
            anySag = anySag || sag[i] > 0.01f;

        // The block peak drives the 777's sag and the level-dependent low cut; the 7170 on
        // the 6L6 side needs neither.
        auto peak = 0.0f;
        // When skipped, peak stays 0, which maps to lev 0 and so to the 40 Hz floor below.
        if (! (is7170 && params.ampPowerAmp6L6) && n > 0)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (x, n);
            peak = juce::jmax (range.getEnd(), -range.getStart());
        }

        // A 7170 with no sag skips the gain work and lets its makeup glide back to unity.
        if (is7170)
        {
            if (anySag)
                s.processSag7170 (x, n);
            else
                s.sagMakeupRamp.setTargetValue (1.0f);
        }
        else
        {
            s.processSag777 (x, n, peak);
        }

        // lev maps -40..0 dBFS onto 0..1. A peak of 0.1 (-20 dB) gives 0.5 and so a 65 Hz corner.
        const auto lev = juce::jlimit (0.0f, 1.0f, (20.0f * std::log10 (peak + 1.0e-12f) + 40.0f) / 40.0f);
        designHighPass (s.levelHpf, fs, 40.0f + 50.0f * lev, 0.707f);
        tubes[c] = s.powerTubePosition();
    }

    // Level-dependent low cut, blended by Tight: towards the cut copy on the EL84 side,
    // towards the plain signal on the 6L6 side.
    {
        std::array<Biquad*, (size_t) C> levelHpfs;
        std::array<const float*, (size_t) C> tights;
        for (size_t c = 0; c < (size_t) C; ++c)
        {
            levelHpfs[c] = &chains[c]->levelHpf;
            tights[c] = chains[c]->tightBuffer.data();
        }

        auto cut = localFilters<C> (levelHpfs);
        for (int i = 0; i < n; ++i)
            for (size_t c = 0; c < (size_t) C; ++c)
            {
                const auto tube = tubes[c];
                const auto t = tights[c][i];
                const auto plain = xs[c][i];
                // At tube 0 the output moves from plain towards the cut by t. At tube 1 this line
                // yields plain and the next keeps it, so the cut drops out. With Tight at 0, plain
                // passes at any tube.
                const auto v = plain + (cut[c] (plain) - plain) * (1.0f - tube) * t;
                xs[c][i] = v + (plain - v) * tube * t;
            }

        for (auto& f : cut)
            f.store();
    }

    // Power tubes: the EL84 side on the block, the 6L6 side on a copy, crossfaded.
    for (size_t c = 0; c < (size_t) C; ++c)
    {
        auto& s = *chains[c];
        auto* x = xs[c];
        // Drive into the tubes: 1 at master 0, rising to 6 (7170) or 4 (777) at master 10.
        const auto dz = 1.0f + (params.ampMaster / 10.0f) * (is7170 ? 5.0f : 3.0f);

        const auto depth6L6Db = 1.1f * blockValues[c]->depth;
        if (changedBeyond (s.keys.depthPeak6L6, depth6L6Db))
        {
            designPeak (s.depthPeak6L6, s.sampleRate, 50.0f, 0.6f, decibelsToFactor (depth6L6Db));
            s.keys.depthPeak6L6 = depth6L6Db;
        }

        // scratchA's sag amounts are overwritten here by the 6L6 copy, since sag has already run.
        auto* side = s.scratchA.getWritePointer (0);
        for (int i = 0; i < n; ++i)
        {
            const auto u = dz * x[i];
            x[i] = shapeBiasedTanh (u);
            // The EL84 side takes a biased tanh in place, and the 6L6 side a symmetric tanh in the
            // copy.
            side[i] = fastTanh (u);
        }

        run (s.el84Makeup, x, n);
    }

    {
        std::array<LocalCascade<2>*, (size_t) C> voicings {};
        // voicingB is built from the last chain, and is listed only when there are two chains.
        LocalCascade<2> voicingA ({ &chains[0]->upperPeak6L6, &chains[0]->depthPeak6L6 });
        voicings[0] = &voicingA;
        LocalCascade<2> voicingB ({ &chains[C - 1]->upperPeak6L6, &chains[C - 1]->depthPeak6L6 });
        if constexpr (C == 2)
            voicings[1] = &voicingB;

        std::array<const float*, (size_t) C> sides;
        for (size_t c = 0; c < (size_t) C; ++c)
            sides[c] = chains[c]->scratchA.getReadPointer (0);

        for (int i = 0; i < n; ++i)
            for (size_t c = 0; c < (size_t) C; ++c)
            {
                const auto p = chains[c]->powerTubeRamp.getNextValue();
                auto& v = xs[c][i];
                // The 6L6 voicing filters only the copy; p blends from the EL84 result (p=0) to
                // the filtered 6L6 copy (p=1), sample by sample with the ramp.
                v = v + ((*voicings[c]) (sides[c][i]) - v) * p;
            }

        for (auto* voicing : voicings)
            voicing->store();
    }

    // Designed after the tube ramp has advanced this block, so presence follows the position at
    // block end.
    for (size_t c = 0; c < (size_t) C; ++c)
        chains[c]->designPresenceAndOutput (params, *blockValues[c]);

    // Two 7170 chains at rest run their output voicings as one wavefront: both chains'
    // filters side by side fill and drain the series once, which with short blocks is
    // most of its work.
    if constexpr (C == 2)
    {
        if (chains[0]->voicingRunsAsWavefront() && chains[1]->voicingRunsAsWavefront())
        {
            runPowerAmpOutputPair (*chains[0], xs[0], *chains[1], xs[1], n);
            return;
        }
    }

    for (size_t c = 0; c < (size_t) C; ++c)
        chains[c]->runPowerAmpOutput (xs[c], n);
}

void AmpChannelState::designPresenceAndOutput (const ProcessParams& params, const AmpBlockValues& values)
{
    const auto fs = sampleRate;
    const auto is7170 = activeIs7170;

    // Presence and depth, designed for this block from where the tube crossfade now stands.
    const auto tube = powerTubePosition();
    const auto outputDb = is7170 ? params.amp7170Output - 3.5f : params.ampKleanOutput - 2.0f;
    // Exact comparisons mean any move of the tube ramp triggers a redesign; the lift below keeps
    // its own margin.
    if (tube == keys.presenceTube && values.presence == keys.presence && values.depth == keys.depth
        && outputDb == keys.outputDb && (is7170 ? 1 : 0) == keys.presenceModel)
        return;
    keys.presenceTube = tube;
    keys.presence = values.presence;
    keys.depth = values.depth;
    keys.outputDb = outputDb;
    keys.presenceModel = is7170 ? 1 : 0;

    {
        const auto p = values.presence;
        const auto d = values.depth;

        const auto depthEl84 = 1.2f * d;
        const auto depth6L6 = juce::jmin (1.2f * d, 6.0f);
        // For d=8, the EL84 side gets 9.6 dB and the 6L6 side is capped at 6 dB; at tube 0.5 the
        // result is 7.8 dB.
        const auto depthDb = depthEl84 + tube * (depth6L6 - depthEl84);
        const auto presenceDb = (is7170 ? 1.8f : 1.6f) * p;
        const auto notchDb = -0.3f * p - 0.2f * p * tube;
        // There is no lift up to presence 5, then 0.4 dB per step, reaching 2 dB at 10.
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

    // For example, a 7170 at tube 1 trims by -8.7 dB.
    const auto trimDb = (is7170 ? -8.0f : -7.0f) - 0.7f * tube;
    powerTrim.setGainLinear (decibelsToFactor (trimDb));

    ampOutputGain.setGainLinear (dbToGain (outputDb));
}

JOXTRAM_AVX_CLONES void AmpChannelState::processPowerAmp (float* x, int n, const ProcessParams& params, const AmpBlockValues& values)
{
    powerAmpChains<1> ({ this }, { x }, n, params, { &values });
}

JOXTRAM_AVX_CLONES void AmpChannelState::processPowerAmpPair (AmpChannelState& a, float* xa, AmpChannelState& b, float* xb, int n,
                                                              const ProcessParams& params, const AmpBlockValues& va,
                                                              const AmpBlockValues& vb)
{
    powerAmpChains<2> ({ &a, &b }, { xa, xb }, n, params, { &va, &vb });
}

bool AmpChannelState::voicingRunsAsWavefront() const noexcept
{
    // The wavefront takes the trim as one fixed gain, so it is used only while the trim is not
    // gliding.
    return activeIs7170 && ! powerTrim.isSmoothing();
}

std::array<AmpDsp::Biquad*, 20> AmpChannelState::voicingSeries() noexcept
{
    // The 7170's two tube-side peaks, presence and depth, then its output voicing with the
    // rest of its tone stack; the trim scales the input of the first voicing filter (entry
    // 6), and the last entry passes its input on.
    auto& eq = postEq7170;
    const auto tone = preamp7170.outputBands();
    return { &powerPeak280, &powerPeak4440, &depthPeak, &presencePeak, &presenceNotch, &presenceLift,
             &eq[0], &eq[1], &eq[2], &eq[3], &eq[4], &eq[5], &eq[6], &eq[7], &eq[8],
             tone.air, tone.low, tone.treble, tone.midLast, nullptr };
}

void AmpChannelState::runPowerAmpOutputPair (AmpChannelState& a, float* xa, AmpChannelState& b, float* xb, int n)
{
    const auto seriesA = a.voicingSeries(), seriesB = b.voicingSeries();
    std::array<Biquad*, 40> lanes;
    // The lanes interleave the chains stage by stage: lanes 0 and 1 are stage 0 of a and b, giving
    // 40 lanes for 20 stages.
    for (size_t k = 0; k < seriesA.size(); ++k)
    {
        lanes[2 * k] = seriesA[k];
        lanes[2 * k + 1] = seriesB[k];
    }

    float* const channels[] = { xa, xb };
    // Each chain's trim gain enters at stage 6, as in the single-chain path.
    processWavefront<10, 2> (lanes, channels, n, 6, { a.powerTrim.getGainLinear(), b.powerTrim.getGainLinear() });
    run (a.ampOutputGain, xa, n);
    run (b.ampOutputGain, xb, n);
}

void AmpChannelState::runPowerAmpOutput (float* x, int n)
{
    // From here to the amp output everything is linear and in series: the 7170's two
    // tube-side peaks, presence and depth, the trim, the 7170's output voicing with the rest
    // of its tone stack, and the output level. While the trim glides, sample by sample with
    // its ramp.
    if (voicingRunsAsWavefront())
    {
        // Twenty lanes of the wavefront.
        processWavefront<5> (voicingSeries(), x, n, 6, powerTrim.getGainLinear());
        run (ampOutputGain, x, n);
    }
    else if (activeIs7170)
    {
        // While the trim glides, each sample passes through the presence cascade, the trim, the
        // voicing and the output gain. The voicing's length depends on whether the tone stack has
        // a midLast filter.
        LocalCascade<6> presence ({ &powerPeak280, &powerPeak4440, &depthPeak, &presencePeak, &presenceNotch, &presenceLift });
        auto& eq = postEq7170;

        const auto runVoicing = [&] (auto& voicing)
        {
            for (int i = 0; i < n; ++i)
                x[i] = ampOutputGain.processSample (voicing (powerTrim.processSample (presence (x[i]))));
            voicing.store();
        };

        const auto tone = preamp7170.outputBands();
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
        // The 777 has no 280/4440 Hz peaks and no post EQ, only depth and presence.
        LocalCascade<4> presence ({ &depthPeak, &presencePeak, &presenceNotch, &presenceLift });
        for (int i = 0; i < n; ++i)
            x[i] = ampOutputGain.processSample (powerTrim.processSample (presence (x[i])));
        presence.store();
    }
}

//==============================================================================
JOXTRAM_AVX_CLONES void AmpChannelState::processSag777 (float* x, int n, float peak)
{
    const auto* env = envelopeBuffer.data();
    const auto* sag = scratchA.getReadPointer (0);

    // The block counts as quiet when its peak is below -50 dBFS; a peak of 0 counts as quiet.
    const auto quiet = 20.0f * std::log10 (peak + 1.0e-12f) < -50.0f;

    // Smoothed in dB once per block, from the gain as it stands at block start.
    sagGainDb = 20.0f * std::log10 (juce::jmax (sagGain, 1.0e-6f)) * (1.0f - sagDbCoeff) + sagDbCoeff * sagGainDb;
    // The makeup undoes the smoothed drop within 0.95..1.05. For example, -0.3 dB gives about
    // 1.035, and -100 dB or below gives 1.05.
    const auto makeup = sagGainDb <= -100.0f ? 1.05f
                                             : juce::jlimit (0.95f, 1.05f, 1.0f / std::pow (10.0f, sagGainDb / 20.0f));
    sagMakeupRamp.setTargetValue (makeup);

    // The floor only moves with the sag amount, which rests most of the time.
    auto floorFor = [] (float s)
    {
        // The floor sits at 1.5 dB (0.841) for amounts up to 4, rising to 4 dB (0.631) from 7.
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
        // With envelope 0.25 and depth 0.5, 0.25^0.8 is about 0.33, so the target is about 0.67,
        // unless the floor is higher.
        const auto target = juce::jlimit (floor, 1.0f, 1.0f - fastPow (sagEnvelope, 0.8f) * 2.0f * depth);
        const auto c = target > sagGain ? sagRecoverCoeff : sagDropCoeff;
        // Rising gain recovers with the 5 ms coefficient and falling gain drops with the 300 ms
        // one; the gain never goes below the floor.
        sagGain = juce::jmax (target + c * (sagGain - target), floor);

        if (quiet)
            sagGain = 0.9995f * sagGain + (1.0f - 0.9995f);

        x[i] = sagMakeupRamp.getNextValue() * sagGain * x[i];
    }
}

JOXTRAM_AVX_CLONES void AmpChannelState::processSag7170 (float* x, int n)
{
    const auto* env = envelopeBuffer.data();
    const auto* sag = scratchA.getReadPointer (0);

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
        // Sag bites only above depth 0.5 (amount 5). For example, depth 0.75 with env 0.2 gives
        // 0.8.
        const auto g = juce::jlimit (floor, 1.0f, 1.0f - juce::jmax (4.0f * (depth - 0.5f), 0.0f) * env[i]);
        x[i] *= g;
        sumGain += g;
        sumFloor += floor;
    }

    // Make up for the average drop of this block, never by more than 6 dB either way.
    const auto count = (float) juce::jmax (n, 1);
    const auto meanGain = sumGain / count;
    const auto meanFloor = sumFloor / count;
    // A mean gain of 0.8 targets a makeup of 1.25.
    const auto q = meanFloor > meanGain ? meanFloor : juce::jmin (meanGain, 1.0f);
    sagMakeupRamp.setTargetValue (juce::jlimit (0.5f, 2.0f, 1.0f / q));

    auto* makeup = scratchB.getWritePointer (0);
    // The ramp is filled per sample so the makeup glides within the block rather than stepping.
    fillRamp (sagMakeupRamp, makeup, n);
    for (int i = 0; i < n; ++i)
        x[i] *= makeup[i];
}
