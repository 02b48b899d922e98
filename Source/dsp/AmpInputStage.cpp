/*
 * Runs the input stage of one amp channel: input gain, then a pair of high-pass filters crossfaded
 * by the amp HPF switch, then the noise gate. The 777's pair is designed once at fixed corners.
 * The 7170's pair is redesigned only when its corner moves. Per-block work goes through
 * inputFilterChains, which is templated on the chain count so that a single channel or a pair
 * shares one sample loop, and the gate runs after it.
 */
#include "AmpChannelState.h"

#include "AmpCurves.h"
#include "AmpDsp.h"
#include "AmpStageSettings.h"
#include "ProcessParams.h"

#include <cmath>

using namespace AmpDsp;

void AmpChannelState::prepareInputStage()
{
    resetInputStage (sampleRate);
    gate.prepare (sampleRate);
}

void AmpChannelState::resetInputStage (double rate)
{
    gate.reset();
    // The switch ramp glides over 25 ms and starts at rest on 0, the plain corner.
    setStill (hpfSwitchRamp, rampSteps (0.025, rate), 0.0f);
}

void AmpChannelState::designInputStageFixedFilters()
{
    designHighPass (inputHpf777, sampleRate, 35.0f, 0.707f);
    designHighPass (inputHpf777Alt, sampleRate, 180.0f, 0.707f);
}

void AmpChannelState::designInputStageFilters (const ProcessParams& params)
{
    const auto fs = sampleRate;

    // While the 7170 is selected its pair sits at 110 / 180 Hz; otherwise both follow the
    // user's high-pass, so a 7170 still fading out already sounds with the 777's corner.
    const auto userHpf = clampLowFirst (params.hpfInputNew, 20.0f, 20000.0f);
    // With the switch on, the pair is 110 Hz plain and 180 Hz alt. With it off and the user at 80
    // Hz, both sit at 80 Hz, so toggling ampHpf changes nothing on that pair.
    const auto hpf = params.channelSwitch ? 110.0f : userHpf;
    const auto hpfAlt = params.channelSwitch ? 180.0f : userHpf;

    // The key holds the last designed corner, and a redesign happens only when the new corner
    // differs from it beyond changedBeyond's margin.
    if (changedBeyond (keys.inputHpf7170, hpf))
    {
        designHighPass (inputHpf7170, fs, hpf, 0.707f);
        keys.inputHpf7170 = hpf;
    }

    if (changedBeyond (keys.inputHpf7170Alt, hpfAlt))
    {
        designHighPass (inputHpf7170Alt, fs, hpfAlt, 0.707f);
        keys.inputHpf7170Alt = hpfAlt;
    }

}

//==============================================================================
JOXTRAM_AVX_CLONES void AmpChannelState::processInputStage (float* x, int n, const ProcessParams& params)
{
    processInputFilters (x, n, params);
    gate.process (x, n, AmpStageSettings::gate (params));
}

template <int C>
JOXTRAM_STAGE_BODY void AmpChannelState::inputFilterChains (const std::array<AmpChannelState*, (size_t) C>& chains,
                                                            const ChainSamples<C>& xs, int n, const ProcessParams& params)
{
    std::array<Biquad*, (size_t) C> plains, alts;
    for (size_t c = 0; c < (size_t) C; ++c)
    {
        auto& s = *chains[c];
        s.inputGainStage.setGainDecibels (params.inputGain);
        run (s.inputGainStage, xs[c], n);

        // Both corners always run, so the HPF switch can glide between them.
        s.hpfSwitchRamp.setTargetValue (params.ampHpf ? 1.0f : 0.0f);
        // The model is read per chain at block start, so a model change takes effect at the next
        // block.
        plains[c] = s.activeIs7170 ? &s.inputHpf7170 : &s.inputHpf777;
        alts[c] = s.activeIs7170 ? &s.inputHpf7170Alt : &s.inputHpf777Alt;
    }

    // The filters are used in local form inside the loop, and store() afterwards writes their
    // state back for the next block.
    auto plain = localFilters<C> (plains);
    auto alt = localFilters<C> (alts);

    for (int i = 0; i < n; ++i)
        for (size_t c = 0; c < (size_t) C; ++c)
        {
            auto& v = xs[c][i];
            const auto a = plain[c] (v);
            const auto b = alt[c] (v);
            const auto t = chains[c]->hpfSwitchRamp.getNextValue();
            // t=0 gives the plain corner and t=1 the alt one; with t=0.25, a=1 and b=0.2, the
            // output is 0.8.
            v = a + (b - a) * t;
        }

    for (size_t c = 0; c < (size_t) C; ++c)
    {
        plain[c].store();
        alt[c].store();
    }
}

JOXTRAM_AVX_CLONES void AmpChannelState::processInputFilters (float* x, int n, const ProcessParams& params)
{
    inputFilterChains<1> ({ this }, { x }, n, params);
}

JOXTRAM_AVX_CLONES void AmpChannelState::processInputStagePair (AmpChannelState& a, float* xa, AmpChannelState& b, float* xb,
                                                                int n, const ProcessParams& params)
{
    // The pair runs both chains interleaved in one sample loop, then gates them together.
    inputFilterChains<2> ({ &a, &b }, { xa, xb }, n, params);
    NoiseGate::processPair (a.gate, xa, b.gate, xb, n, AmpStageSettings::gate (params));
}
