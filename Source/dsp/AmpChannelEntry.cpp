// The amp entry of the chain: the input's envelope (which biases the 7170's stages and
// drives the sag), the Bright shelf, Tight, and the glides of the tone, presence and depth
// knobs that the preamps and the power amp read.
#include "AmpChannelState.h"

#include "AmpDsp.h"

#include <cmath>

using namespace AmpDsp;

void AmpChannelState::prepareAmpEntry()
{
    // The follower's times are set from the current rate; prepare has already checked that rate.
    envelopeFollower.setTimes (sampleRate, 1.0f, 80.0f);

    resetAmpEntry (sampleRate);
}

void AmpChannelState::clearEntryHistory() noexcept
{
    envelopeFollower.reset();
    brightShelf.reset();
}

void AmpChannelState::resetAmpEntry (double rate)
{
    // Only the follower is reset here. The Bright shelf keeps its design and state until
    // clearEntryHistory or the shelf's own reset in prepare and reset.
    envelopeFollower.reset();

    const auto steps23 = rampSteps (0.023, rate);
    const auto steps25 = rampSteps (0.025, rate);
    for (auto* ramp : { &bassRamp, &midRamp, &trebleRamp, &presenceRamp, &depthRamp })
        setStill (*ramp, steps23, 0.0f);
    for (auto* ramp : { &tightRamp, &brightRamp })
        setStill (*ramp, steps25, 0.0f);

    toneRampsReady = false;
}

void AmpChannelState::initialiseToneRamps (const Settings& settings)
{
    if (toneRampsReady)
        return;

    bassRamp.setCurrentAndTargetValue (settings.bass);
    midRamp.setCurrentAndTargetValue (settings.mid);
    trebleRamp.setCurrentAndTargetValue (settings.treble);
    presenceRamp.setCurrentAndTargetValue (settings.presence);
    depthRamp.setCurrentAndTargetValue (settings.depth);
    toneRampsReady = true;
}

void AmpChannelState::designEntryFixedFilters()
{
    // 10^0.2 is a linear gain of about 1.58, i.e. a +4 dB shelf at 3 kHz.
    designHighShelf (brightShelf, sampleRate, 3000.0f, 0.5f, std::pow (10.0f, 0.2f));
}

//==============================================================================
template <int C>
JOXTRAM_STAGE_BODY void AmpChannelState::ampEntryChains (const std::array<AmpChannelState*, (size_t) C>& chains,
                                                         const ChainSamples<C>& xs, int n, const Settings& settings,
                                                         const std::array<AmpBlockValues*, (size_t) C>& blockValues)
{
    if constexpr (C == 1)
    {
        // The envelope of each input sample is stored per sample in envelopeBuffer. The buffer has
        // the prepared maximum block size, and the callers slice blocks to at most that size.
        auto& follower = chains[0]->envelopeFollower;
        auto* env = chains[0]->envelopeBuffer.data();
        const auto* x = xs[0];
        for (int i = 0; i < n; ++i)
            env[i] = follower.next (x[i]);
    }
    else
    {
        // The two followers run on local copies within one loop, and afterwards only level is
        // copied back into each chain.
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
        // The values are cleared every block, so any field not set below keeps its default.
        values = AmpBlockValues {};

        s.initialiseToneRamps (settings);
        s.bassRamp.setTargetValue (settings.bass);
        s.midRamp.setTargetValue (settings.mid);
        s.trebleRamp.setTargetValue (settings.treble);
        s.presenceRamp.setTargetValue (settings.presence);
        s.depthRamp.setTargetValue (settings.depth);
        // toneMoving records whether bass, mid or treble still glide after this block's targets
        // were set. Their ramps are not advanced here.
        values.toneMoving = s.bassRamp.isSmoothing() || s.midRamp.isSmoothing() || s.trebleRamp.isSmoothing();

        // Presence and depth are read once per block as their value at the first sample, and the
        // ramps then skip the rest of the block. This is why renderSplit slices the block while
        // they glide.
        values.presence = advanceSmoothedValue (n, s.presenceRamp);
        values.depth = advanceSmoothedValue (n, s.depthRamp);

        s.tightRamp.setTargetValue (settings.tight ? 1.0f : 0.0f);
        // Tight is written out per sample into tightBuffer for the later stages to read.
        fillRamp (s.tightRamp, s.tightBuffer.data(), n);

        s.brightRamp.setTargetValue (settings.bright ? 1.0f : 0.0f);

        shelves[c] = &s.brightShelf;
        brightRamps[c] = &s.brightRamp;
    }

    // The shelf runs on every block so that switching Bright never meets a cold filter. Ramps
    // at rest give their targets, read once.
    auto brightMoving = false;
    std::array<float, (size_t) C> brightNow;
    for (size_t c = 0; c < (size_t) C; ++c)
    {
        brightMoving = brightMoving || brightRamps[c]->isSmoothing();
        // The target is stored for every chain. If any chain moves, the first lambda pulls
        // per-sample values from all chains instead.
        brightNow[c] = brightRamps[c]->getTargetValue();
    }

    if (brightMoving)
        blendFilteredChains<C> (shelves, xs, n, [&brightRamps] (int c, int) JOXTRAM_LAMBDA_INLINE
        {
            return brightRamps[(size_t) c]->getNextValue();
        });
    else
        blendFilteredChains<C> (shelves, xs, n, [&brightNow] (int c, int) JOXTRAM_LAMBDA_INLINE
        {
            return brightNow[(size_t) c];
        });
}

JOXTRAM_AVX_CLONES AmpChannelState::AmpBlockValues AmpChannelState::processAmpEntry (float* x, int n, const Settings& settings)
{
    AmpBlockValues values;
    ampEntryChains<1> ({ this }, { x }, n, settings, { &values });
    return values;
}

JOXTRAM_AVX_CLONES void AmpChannelState::processAmpEntryPair (AmpChannelState& a, float* xa, AmpChannelState& b, float* xb, int n,
                                                              const Settings& settings, AmpBlockValues& va,
                                                              AmpBlockValues& vb)
{
    ampEntryChains<2> ({ &a, &b }, { xa, xb }, n, settings, { &va, &vb });
}

