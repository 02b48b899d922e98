#pragma once

#include "HistoryEraser.h"
#include "RackChorus.h"
#include "RackDelay.h"
#include "RackReverb.h"
#include "RampEndpoints.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

// The rack of time effects after the amplifier chains: TIME delay, then CIRCLE chorus
// before or after the FLOOD reverb. Each effect runs while it is on or still fading out;
// the whole rack crossfades against a copy of its input, so bypassing it is click-free
// while the effects finish underneath. Switching is edge-driven: the previous update's
// settings turn a change into a one-time action (clear, warm-up, ringing).
//
// TIME's and FLOOD's lines are too long to clear within a short block at high rates: once
// such an effect has gone silent after being switched off, the rack's next blocks forget
// them a piece each (HistoryEraser's budget per effect), and the rack keeps asking to be
// processed until they are clear. Switched on again before that (TIME while its echoes
// still fade out, too), the effect is held silent, its switch-on taken in the block that
// finishes the forgetting (a few milliseconds), so that it still starts from silence.
class RackEffectsChain
{
public:
    // Length of each delay division in quarter notes, "1/1" to "1/32".
    static const std::array<double, 14> delayDivisionFactors;

    // What the rack reads: the SFX bypass, each effect's switch and knobs, the host's tempo
    // and whether playback has just started.
    struct Settings
    {
        bool bypassed = false;
        bool transportStarted = false;
        float hostBpm = 120.0f;
        // For how many samples before this block the input had been silent, and the input
        // and the output together: at a start, whether what an effect holds came before it.
        int64_t silentInputSamples = 0, silentSamples = 0;

        // TIME
        bool delayOn = false, delaySync = false;
        int32_t delayDivision = 5;
        float delayTimeMs = 250.0f, delayMix = 0.25f, delayFeedback = 0.3f, delayLevelDb = 0.0f, delayModDepth = 0.5f;
        bool delayModulationMode = false, delayStereoMode = true;

        // FLOOD
        bool reverbOn = false;
        float reverbMix = 0.25f, reverbShimmer = 0.0f;
        RackReverb::Settings flood;

        // CIRCLE
        bool chorusOn = false;
        float chorusRate = 0.15f, chorusDepth = 0.25f, chorusMix = 0.5f;
        bool chorusPost = true;
    };

    // What a block reads: TIME's two mode switches, which follow the knobs at once.
    struct BlockModes
    {
        bool delayModulation = false, delayStereo = true;
    };

    RackEffectsChain();
    ~RackEffectsChain();

    void prepare (const juce::dsp::ProcessSpec& processSpec);
    // Back to where a preparation leaves the rack, without allocating: every effect, glide,
    // modulator and switch as in a new rack (the next updateParameters then switches on
    // what the settings ask for, as after a preparation).
    void reset();
    // What the rack heard forgotten over the blocks after it stops (the host's bypass), as
    // far as each block's budget goes (HistoryEraser): forget() is true once nothing is
    // left, and a reset then has no history left to clear.
    // The rack must not process between the two; the processor resets it afterwards.
    void beginForgetting() noexcept;
    bool forget (size_t& budget) noexcept;
    void updateParameters (const Settings& settings, const juce::dsp::ProcessSpec& processSpec);
    void process (const juce::dsp::ProcessContextReplacing<float>& context,
                  const juce::dsp::ProcessSpec& processSpec,
                  BlockModes modes);
    // While an effect sounds, or forgets what it heard after stopping.
    bool needsProcessing() const;

    // Instant: until turned off again, the rack's knobs, switches and mixes take their new
    // values at once. Off, they glide again.
    void setInstantGlides (bool instant);
    // After the parameters of a block that must sound settled from its first sample: moves
    // under way (the delay's read crossfades and ducks, the reverb's pre-delay heads and
    // shimmer band, the reverb's and the chorus's waits for their lines to fill) end where
    // they lead, and the shimmer, which a reverb starting from silence brings in from
    // nothing, stands at its setting.
    void settle (const Settings& settings);

    // The delay time in ms the settings ask for: the synced division at the host tempo (the
    // last valid one when the host reports none) or the free time, within 20..2000 ms.
    double delayTimeMsFor (const Settings& settings);

    double sampleRate = 0.0;
    juce::uint32 maxBlockSize = 0;
    juce::SmoothedValue<float> wetGain;
    juce::AudioBuffer<float> dryBuffer;

    bool lastDelayOn = false, lastReverbOn = false, lastChorusOn = false;
    bool lastModMode = false, lastStereoMode = false;
    int lastDivision = 0;
    bool lastSyncOn = false;
    double lastBpm = 120.0;

    RackDelay delay;
    RackReverb reverb;
    RackChorus chorus;

private:
    void updateDelay (const Settings& settings, const juce::dsp::ProcessSpec& processSpec);
    // A piece of the forgetting of each effect that stopped, and the switch-ons held until
    // it was done.
    void forgetStopped (int numSamples) noexcept;
    bool isForgettingOrHolding() const noexcept;

    // At a start, whether an effect that holds what it heard over the last spanSeconds
    // (and is not clean) holds sound from before the start that could still be heard.
    bool startFindsStaleSound (const Settings& settings, double spanSeconds) const noexcept;

    // Switch-ons waiting for their effect to forget, and the settings they came with. An
    // effect started again at a start waits as one switched off and on again does.
    bool delayOnHeld = false, reverbOnHeld = false, reverbRestarting = false;
    Settings heldSettings;
    juce::dsp::ProcessSpec heldSpec {};

    // The FLOOD and CIRCLE parts of preparing, resetting, updating and processing.
    void prepareReverbAndChorus (const juce::dsp::ProcessSpec& processSpec);
    void resetReverbAndChorus();
    void updateReverbAndChorus (const Settings& settings, const juce::dsp::ProcessSpec& processSpec);
    bool reverbIsActive() const;
    bool chorusIsActive() const;
    void completePendingChorusMove();
    bool chorusIsPost() const;
    void processChorus (const juce::dsp::ProcessContextReplacing<float>& context);
    void processReverb (const juce::dsp::ProcessContextReplacing<float>& context, double rate);

    void copyDry (const juce::dsp::AudioBlock<float>& block, int numSamples);
    void blendWithDry (juce::dsp::AudioBlock<float>& block, int numSamples);
};
