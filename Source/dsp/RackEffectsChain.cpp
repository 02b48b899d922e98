#include "RackEffectsChain.h"

#include <cmath>

namespace
{
// Clamps a setting into its range; a value that is not a number counts as the fallback.
inline double clampSetting (double value, double lo, double hi, double fallback) noexcept
{
    return std::isfinite (value) ? juce::jlimit (lo, hi, value) : fallback;
}
} // namespace

// Stored with six decimals, as the sessions saved with them expect: thirds are not exact.
const std::array<double, 14> RackEffectsChain::delayDivisionFactors {
    4.0, 3.0, 2.0, 1.333333, 1.5, 1.0, 0.666667, 0.75, 0.5, 0.333333, 0.375, 0.25, 0.166667, 0.125
};

RackEffectsChain::RackEffectsChain() = default;
RackEffectsChain::~RackEffectsChain() = default;

//==============================================================================
void RackEffectsChain::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    sampleRate = processSpec.sampleRate;
    maxBlockSize = processSpec.maximumBlockSize;

    dryBuffer.setSize (juce::jmax (2, (int) processSpec.numChannels), (int) juce::jmax ((juce::uint32) 1, maxBlockSize));

    delay.prepare (processSpec);
    prepareReverbAndChorus (processSpec);

    reset();
}

void RackEffectsChain::reset()
{
    if (sampleRate > 0.0)
        wetGain.reset (sampleRate, 0.01);
    wetGain.setCurrentAndTargetValue (1.0f);
    dryBuffer.clear();
    delay.reset();
    resetReverbAndChorus();

    // No switch was on before: the next update turns on what the settings ask for, from
    // silence, as in a new rack.
    lastDelayOn = lastReverbOn = lastChorusOn = false;
    delayOnHeld = reverbOnHeld = reverbRestarting = false;
    lastModMode = lastStereoMode = false;
    lastDivision = 0;
    lastSyncOn = false;
    lastBpm = 120.0;
}

void RackEffectsChain::beginForgetting() noexcept
{
    reverb.beginForgetting();
    delay.beginForgetting();
}

bool RackEffectsChain::forget (size_t& budget) noexcept
{
    return reverb.forget (budget) && delay.forget (budget) && chorus.forget (budget);
}

bool RackEffectsChain::isForgettingOrHolding() const noexcept
{
    return delay.isForgetting() || reverb.isForgetting() || delayOnHeld || reverbOnHeld;
}

void RackEffectsChain::forgetStopped (int numSamples) noexcept
{
    if (delay.isForgetting() && ! delay.isActive())
    {
        auto budget = HistoryEraser::budgetFor (numSamples);
        delay.forget (budget);
    }

    if (reverb.isForgetting() && ! reverb.isActive())
    {
        auto budget = HistoryEraser::budgetFor (numSamples);
        reverb.forget (budget);
    }

    // The held switch-ons, as the settings that asked for them would have taken them.
    if ((delayOnHeld && delay.isClean()) || (reverbOnHeld && reverb.isClean() && ! delayOnHeld))
        updateParameters (heldSettings, heldSpec);
}

void RackEffectsChain::setInstantGlides (bool instant)
{
    if (sampleRate > 0.0)
        wetGain.reset (sampleRate, instant ? 0.0 : 0.01);
    delay.setInstantGlides (instant);
    reverb.setInstantGlides (instant);
    chorus.setInstantGlides (instant);
}

void RackEffectsChain::settle (const Settings& settings)
{
    delay.settle();
    reverb.shimmerAmount.setCurrentAndTargetValue ((float) clampSetting (settings.reverbShimmer, 0.0, 1.0, 0.0));
    reverb.settle();
    chorus.settle();
}

bool RackEffectsChain::needsProcessing() const
{
    return wetGain.isSmoothing() || wetGain.getTargetValue() < 0.999f
           || delay.isActive() || reverbIsActive() || chorusIsActive() || isForgettingOrHolding();
}

//==============================================================================
void RackEffectsChain::updateParameters (const Settings& settings, const juce::dsp::ProcessSpec& processSpec)
{
    wetGain.setTargetValue (settings.bypassed ? 0.0f : 1.0f);

    updateReverbAndChorus (settings, processSpec);
    updateDelay (settings, processSpec);

    // A held switch-on stays to be taken.
    lastDelayOn = settings.delayOn && ! delayOnHeld;
    lastReverbOn = settings.reverbOn && ! reverbOnHeld;
    lastChorusOn = settings.chorusOn;
    lastModMode = settings.delayModulationMode;
    lastStereoMode = settings.delayStereoMode;
    lastDivision = settings.delayDivision;
    lastSyncOn = settings.delaySync;

    if (delayOnHeld || reverbOnHeld)
    {
        heldSettings = settings;
        heldSettings.transportStarted = false;
        heldSpec = processSpec;
    }
}

// What a DAW plays after its start must not bring back what rang before it: the tail of the
// last pass, heard over the silence while the transport stood. So an effect that holds such
// sound starts again from silence at the start, as one switched off and on again: what it
// plays fades out as its switch fades it (at once when nothing was heard in the last block),
// it forgets what it holds a piece per block, and its switch-on is taken once it has. Only
// after the input has rested: while a player plays on through the start (a punch-in), what
// rings is of what plays now. An effect that was silent for as long as what it holds reaches
// back holds nothing that could be heard, and plays on untouched.
bool RackEffectsChain::startFindsStaleSound (const Settings& settings, double spanSeconds) const noexcept
{
    return settings.transportStarted && (double) settings.silentInputSamples >= 0.25 * sampleRate
           && (double) settings.silentSamples < spanSeconds * sampleRate;
}

double RackEffectsChain::delayTimeMsFor (const Settings& settings)
{
    double time = settings.delayTimeMs;

    if (settings.delaySync)
    {
        const auto host = (double) settings.hostBpm;
        if (std::isfinite (host) && host > 1.0)
            lastBpm = host;
        else if (! (lastBpm > 1.0))
            lastBpm = 120.0;

        const auto division = (size_t) juce::jlimit (0, (int) delayDivisionFactors.size() - 1, (int) settings.delayDivision);
        time = 60000.0 / lastBpm * delayDivisionFactors[division];
    }

    return clampSetting (time, 20.0, 2000.0, 250.0);
}

void RackEffectsChain::updateDelay (const Settings& settings, const juce::dsp::ProcessSpec& processSpec)
{
    const auto timeMs = delayTimeMsFor (settings);
    delay.timeMs.setTargetValue ((float) timeMs);

    delay.mix.setTargetValue ((float) clampSetting (settings.delayMix, 0.0, 1.0, 0.0));
    delay.feedback.setTargetValue ((float) clampSetting (settings.delayFeedback, 0.0, 1.5, 0.0));
    const auto levelDb = settings.delayLevelDb;
    delay.level.setTargetValue (std::isfinite (levelDb) && levelDb > -100.0f ? std::pow (10.0f, 0.05f * levelDb) : 0.0f);
    delay.modDepth.setTargetValue ((float) clampSetting (settings.delayModDepth, 0.0, 1.0, 0.0));
    delay.tempoSynced = settings.delaySync;

    // Switched on before the lines are forgotten (still fading out, or forgetting): off
    // until they are, so that the echoes start from silence. What the lines hold reaches
    // back the time read now, the modulation's swing on top (or the whole line while a
    // read crossfades from another time).
    const auto heldBack = delay.isCrossfading() ? (double) delay.getMaxReadDelay()
                                                : (double) juce::jmax (delay.getAppliedDelaySamples(), delay.targetDelaySamples);
    const auto restart = settings.delayOn && lastDelayOn && ! delay.isClean()
                         && startFindsStaleSound (settings, heldBack / processSpec.sampleRate + 0.05);
    delayOnHeld = settings.delayOn && (! lastDelayOn || restart) && ! delay.isClean();
    const auto on = settings.delayOn && ! delayOnHeld;

    if (on)
    {
        if (settings.delaySync && lastSyncOn && settings.delayDivision != lastDivision)
        {
            delay.retarget ((float) (timeMs * processSpec.sampleRate / 1000.0), 0);
            delay.darkenSamples = (int) juce::jmax ((long long) 1, std::llround (0.025 * processSpec.sampleRate));
        }

        if (settings.delayModulationMode != lastModMode)
            delay.retarget (delay.targetDelaySamples, 1);

        if (settings.delayStereoMode != lastStereoMode)
            delay.retarget (delay.targetDelaySamples, 2);
    }

    auto restartFromSilence = [this]
    {
        delay.ringing = false;
        delay.engage.setCurrentAndTargetValue (0.0f);
        delay.feedbackEngage.setCurrentAndTargetValue (0.0f);
        delay.firstEchoGain.setCurrentAndTargetValue (0.0f);
        delay.firstEchoArmed = true;
    };

    if (! on && lastDelayOn)
    {
        delay.ringing = true;
        if (restart && settings.silentSamples > 0)
            delay.engage.setCurrentAndTargetValue (0.0f);
    }

    if (on && ! lastDelayOn)
    {
        delay.clearVoice();
        restartFromSilence();
    }

    delay.engage.setTargetValue (on ? 1.0f : 0.0f);
    delay.feedbackEngage.setTargetValue (on && ! delay.ringing ? 1.0f : 0.0f);
}

//==============================================================================
void RackEffectsChain::process (const juce::dsp::ProcessContextReplacing<float>& context,
                                const juce::dsp::ProcessSpec& processSpec,
                                BlockModes modes)
{
    auto& block = context.getOutputBlock();
    const auto n = (int) block.getNumSamples();

    if (n > dryBuffer.getNumSamples())
        return; // never happens: blocks are split to the prepared size before they get here

    if (isForgettingOrHolding())
    {
        forgetStopped (n);

        // An effect held is on all the same: what it lets through stays finite, as it does
        // once it runs.
        if (delayOnHeld || reverbOnHeld)
            for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
            {
                auto* samples = block.getChannelPointer (ch);
                for (int i = 0; i < n; ++i)
                    samples[i] = std::isfinite (samples[i]) ? samples[i] : 0.0f;
            }
    }

    // The dry copy serves only the crossfade against the bypass, which nothing in
    // between moves: with the rack fully in, no block needs it.
    const auto blending = n > 0 && (wetGain.isSmoothing() || wetGain.getTargetValue() < 0.999f);
    if (blending)
        copyDry (block, n);

    completePendingChorusMove();
    const auto chorusActive = chorusIsActive();
    const auto chorusPost = chorusIsPost();

    if (delay.isActive())
        delay.process (context, processSpec.sampleRate, modes.delayModulation, modes.delayStereo);

    if (chorusActive && ! chorusPost)
        processChorus (context);

    if (reverbIsActive())
        processReverb (context, processSpec.sampleRate);

    if (chorusActive && chorusPost)
        processChorus (context);

    if (blending)
        blendWithDry (block, n);
}

void RackEffectsChain::copyDry (const juce::dsp::AudioBlock<float>& block, int n)
{
    const auto c = (int) block.getNumChannels();
    const auto dryChannels = juce::jmin (2, dryBuffer.getNumChannels());

    for (int i = 0; i < dryChannels; ++i)
    {
        if (c == 0)
            dryBuffer.clear (i, 0, n);
        else
            dryBuffer.copyFrom (i, 0, block.getChannelPointer ((size_t) juce::jmin (i, c - 1)), n);
    }
}

void RackEffectsChain::blendWithDry (juce::dsp::AudioBlock<float>& block, int n)
{
    juce::ScopedNoDenormals noDenormals;
    const auto gain = rampEndpoints (wetGain, n);
    const auto channels = juce::jmin (2, (int) block.getNumChannels());
    const auto dryChannels = dryBuffer.getNumChannels();

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* out = block.getChannelPointer ((size_t) ch);
        const auto* dry = dryBuffer.getReadPointer (juce::jmin (ch, dryChannels - 1));

        for (int i = 0; i < n; ++i)
        {
            const auto g = juce::jlimit (0.0f, 1.0f, gain.at (rampPosition (i, n)));
            const auto d = std::isfinite (dry[i]) ? dry[i] : 0.0f;
            const auto p = std::isfinite (out[i]) ? out[i] : d;
            out[i] = d + (p - d) * g;
        }
    }
}

//==============================================================================
void RackEffectsChain::prepareReverbAndChorus (const juce::dsp::ProcessSpec& processSpec)
{
    reverb.prepare (processSpec);
    chorus.prepare (processSpec);
}

void RackEffectsChain::resetReverbAndChorus()
{
    reverb.startOver();
    chorus.startOver();
}

void RackEffectsChain::updateReverbAndChorus (const Settings& settings, const juce::dsp::ProcessSpec& processSpec)
{
    // Whether each effect was silent is noted before any of their ramps is aimed: aiming
    // the engage ramp sets it moving, after which no switch-on would count as from silence.
    auto silent = [] (const juce::SmoothedValue<float>& engage)
    {
        return engage.getCurrentValue() <= 1.0e-4f && ! engage.isSmoothing();
    };
    const auto reverbWasSilent = silent (reverb.engage);
    const auto chorusWasSilent = silent (chorus.engage);

    // Switched on from silence before what it heard is forgotten: off until it is, so that
    // it starts from silence. Silent, a reverb still ringing out is heard no more: it stops
    // at once and starts forgetting.
    // Started again at a start, FLOOD waits the same way, from the fade of what it played,
    // and while TIME before it starts again too: it must not hear TIME's old echoes fade.
    const auto restart = settings.reverbOn && lastReverbOn && ! reverb.isClean()
                         && startFindsStaleSound (settings, juce::jlimit (0.0, 0.21, 0.001 * (double) settings.flood.predelayMs) + 0.25);
    reverbRestarting = restart || (reverbRestarting && settings.reverbOn);
    reverbOnHeld = settings.reverbOn
                   && ((((! lastReverbOn && reverbWasSilent) || reverbRestarting) && ! reverb.isClean())
                       || (reverbRestarting && delayOnHeld));
    reverbRestarting = reverbRestarting && reverbOnHeld;
    if (reverbOnHeld && reverb.ringing && reverbWasSilent)
        reverb.stopRinging();
    const auto reverbOn = settings.reverbOn && ! reverbOnHeld;
    const auto chorusOn = settings.chorusOn;

    // Switched off: ring out and fade the wet path. Started again after silence, nothing
    // is left to hear: it stops at once.
    if (! reverbOn && lastReverbOn)
    {
        reverb.ringing = true;
        reverb.wetGain.setTargetValue (0.0f);
        if (restart && settings.silentSamples > 0)
        {
            reverb.engage.setCurrentAndTargetValue (0.0f);
            reverb.stopRinging();
        }
    }

    reverb.shimmerAmount.setTargetValue ((float) clampSetting (settings.reverbShimmer, 0.0, 1.0, 0.0));
    reverb.updateParameters (settings.flood, processSpec);

    chorus.setParameters (settings.chorusRate, settings.chorusDepth, settings.chorusMix);
    chorus.setEnabled (chorusOn);

    reverb.mix.setTargetValue ((float) clampSetting (settings.reverbMix, 0.0, 1.0, 0.0));
    reverb.engage.setTargetValue (reverbOn ? 1.0f : 0.0f);

    // Ten milliseconds of warm-up at least: the engine already runs while the wet path is shut.
    const auto minimumWarmUp = juce::jmax (0, (int) std::floor (processSpec.sampleRate * 0.01 + 0.5));

    if (reverbOn && ! lastReverbOn)
    {
        reverb.ringing = false;
        reverb.wetGain.setTargetValue (1.0f);
        reverb.shimmerGate.setCurrentAndTargetValue (0.0f);
        reverb.shimmerGate.setTargetValue (1.0f);

        if (reverbWasSilent)
        {
            // From silence: start clean and keep the wet path shut until the pre-delay has filled.
            reverb.reset();
            const auto predelaySeconds = juce::jlimit (0.0f, 0.21f, 0.001f * settings.flood.predelayMs);
            const auto predelaySamples = (int) std::floor ((float) processSpec.sampleRate * predelaySeconds + 0.5f);
            reverb.warmUpSamples = juce::jmax (predelaySamples, minimumWarmUp);
            reverb.wetGate.setCurrentAndTargetValue (reverb.warmUpSamples > 0 ? 0.0f : 1.0f);
        }
        else
        {
            reverb.warmUpSamples = 0;
            reverb.wetGate.setCurrentAndTargetValue (1.0f);
        }

        reverb.restartShimmer();
        for (auto& value : reverb.shimmerConfig)
            value = -1.0f;
    }

    if (! chorusOn && lastChorusOn)
        chorus.resetWhenSilent = true;

    if (chorusOn && ! lastChorusOn)
    {
        chorus.resetWhenSilent = false;
        if (chorusWasSilent)
            chorus.reset();
        chorus.restart();
    }

    // The place last: a restart's reset drops a move asked for before it, which left a
    // chorus switched on together with a new place in its old one. While a restart waits,
    // the output is dry and the place is taken at once.
    chorus.setPosition (settings.chorusPost);
}

bool RackEffectsChain::reverbIsActive() const { return reverb.isActive(); }
bool RackEffectsChain::chorusIsActive() const { return chorus.isActive(); }
void RackEffectsChain::completePendingChorusMove() { chorus.completePendingSwitch(); }
bool RackEffectsChain::chorusIsPost() const { return chorus.position; }

void RackEffectsChain::processChorus (const juce::dsp::ProcessContextReplacing<float>& context)
{
    chorus.process (context);
}

void RackEffectsChain::processReverb (const juce::dsp::ProcessContextReplacing<float>& context, double rate)
{
    reverb.process (context, rate);
}
