#pragma once

#include "FloodReverbEngine.h"
#include "RackFilters.h"
#include "RackMath.h"
#include "RampEndpoints.h"
#include "ReverbDevParameters.h"
#include "RoomReverb.h"

#include <juce_dsp/juce_dsp.h>

// The FLOOD reverb of the rack: the FLOOD engine with a crossfading pre-delay, two
// octave-up shimmer voices feeding it, a small room tail after it, wet tone filters,
// a guarded wet gain and an equal-power mix. The rack drives its engage, mix, shimmer,
// wet-gain and warm-up state directly.
class RackReverb
{
public:
    // Past samples of one or more channels, written in step, read at fractional
    // distances with linear interpolation toward the older neighbour.
    class SampleHistory
    {
    public:
        void setSize (int numChannels, int samplesPerChannel);
        void clear();
        int getSize() const noexcept { return size; }

        void write (int channel, float x) noexcept { data[channel * size + next] = x; }
        void advance() noexcept
        {
            if (++next == size)
                next = 0;
        }

        float* channelData (int channel) noexcept { return data.get() + channel * size; }
        // Every channel, one after another, for a clear spread over several calls; rewind
        // then does the rest of a clear.
        float* allChannels() noexcept { return data.get(); }
        size_t totalSize() const noexcept { return data != nullptr ? (size_t) (channels * size) : 0; }
        void rewind() noexcept { next = 0; }
        int getNext() const noexcept { return next; }
        void advanceBy (int count) noexcept
        {
            next += count % size;
            if (next >= size)
                next -= size;
        }

        // The value `samplesBack` samples before the next write (1 is the last one written),
        // moved `fraction` of the way toward the one before it.
        float at (int channel, int samplesBack, float fraction) const noexcept
        {
            auto newer = next - samplesBack;
            if (newer < 0)
                newer += size;
            const auto older = newer == 0 ? size - 1 : newer - 1;
            const auto* line = data.get() + channel * size;
            return line[newer] + fraction * (line[older] - line[newer]);
        }

    private:
        juce::HeapBlock<float> data;
        int size = 4, channels = 0, next = 0;
    };

    // An octave-up pitch shifter: two read heads sweep a short grain line at twice the
    // write speed, half a period apart, crossfaded with sin² weights that sum to one.
    class ShimmerVoice
    {
    public:
        void prepare (double rate);
        // As prepare leaves the voice, without allocating. A line already clear (nothing
        // written since its last clear) is left as it stands.
        void startOver (bool lineClear = false) noexcept;
        void reset (bool lineClear = false);
        SampleHistory& line() noexcept { return grainLine; }
        void setBand (float highPassHz, float lowPassHz);
        void setGrainMs (float ms);
        void setSemitones (float newSemitones);
        void setLevel (float newLevel);
        float process (float x) noexcept;

        // out[i] = process (in[i] + 0.08 * other[i]), or process (in[i]) without `other`.
        void render (const float* in, const float* other, float* out, int numSamples) noexcept;

        // Two voices on a stereo pair, each taking 0.08 of the other's input: the same as
        // first.render (in0, in1, out0, ...) and second.render (in1, in0, out1, ...).
        static void renderPair (ShimmerVoice& first, ShimmerVoice& second, const float* in0, const float* in1,
                                float* out0, float* out1, int numSamples) noexcept;

    private:
        void updateSweep() noexcept;
        void writeToLine (float x) noexcept
        {
            grainLine.write (0, x);
            grainLine.write (1, x);
            grainLine.advance();
        }
        inline float step() noexcept;

        SampleHistory grainLine;
        RackSvf preFilter, postFilter;
        double sampleRate = 44100.0;
        float voiceLevel = 1.0f;
        float semitones = 12.0f;
        float pitchRatio = 2.0f;
        float grainMs = 42.0f;
        float grainSamples = 42.0f * 44.1f;
        float phaseA = 0.0f, phaseB = 0.5f;

        // Derived from the pitch and the grain length whenever either changes.
        float phaseStep = 0.0f, span = 2.0f;
        bool upward = true;
    };

    // What FLOOD reads of the settings: the PRE-DELAY, DECAY, HPF and LPF knobs and the
    // developer values (each starting at its fallback).
    struct Settings
    {
        float predelayMs = 22.0f, decay = 0.5f, hpfHz = 100.0f, lpfHz = 6000.0f;
#define JOXTRAM_REVERB_SETTINGS_FIELD(id, name, start, end, interval, defaultValue, text, fallback, ...) float id = fallback;
        JOXTRAM_REVERB_DEV_PARAMETERS (JOXTRAM_REVERB_SETTINGS_FIELD)
#undef JOXTRAM_REVERB_SETTINGS_FIELD
        bool audibleLengthDebug = false;
    };

    RackReverb();

    void prepare (const juce::dsp::ProcessSpec& processSpec);
    // As prepare leaves the reverb, without allocating: the engine, the pre-delay, the
    // shimmer voices, the room after them and every glide where a new reverb has them.
    void startOver() noexcept;
    // Back to silence, every history cleared at once (those already clear cost nothing).
    void reset();
    // Stopped: every history not already clear is forgotten over the next calls of forget,
    // as far as each one's budget goes (HistoryEraser), true once all are clear. The reverb
    // must not process in between (a reset finishes at once what is left).
    void beginForgetting() noexcept;
    bool forget (size_t& budget) noexcept;
    // Rung out after being switched off: the state restarts as a reset's, the histories are
    // left to forget.
    void stopRinging() noexcept;
    // The shimmer voices and the small room they feed start again from silence (a switch-on);
    // those already clear cost nothing.
    void restartShimmer() noexcept;
    // Nothing heard since the histories were last cleared: a switch-on from silence costs
    // nothing to clear.
    bool isClean() const noexcept { return tailSilent && historiesClean && engine.isClean(); }
    // Begun forgetting and not yet done.
    bool isForgetting() const noexcept { return forgetting; }
    void updateParameters (const Settings& settings, const juce::dsp::ProcessSpec& processSpec);
    // Instant: the knobs, mix, shimmer, switch and the engine's tuning take their new values
    // at once. Back off, they glide again. The warm-up and shimmer gates keep theirs.
    void setInstantGlides (bool instant) noexcept;
    // For a block that must sound settled from its first sample: the pre-delay stands at its
    // time without a crossfade, the shimmer voices on their band with the gate open, the
    // wet path open without a warm-up, and the wet filters are designed afresh.
    void settle() noexcept;
    bool isActive() const noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context, double sampleRate) noexcept;

    // Driven by the rack.
    juce::SmoothedValue<float> shimmerAmount, mix, engage, wetGain, wetGate, shimmerGate;
    int warmUpSamples = 0;
    bool ringing = false;
    float shimmerConfig[3] { -1.0f, -1.0f, -1.0f };
    // The small room after the engine.
    RoomReverb tail;
    juce::AudioBuffer<float> tailInput;
    ShimmerVoice shimmerVoices[2];

    const FloodReverbEngine& getEngine() const noexcept { return engine; }

private:
    friend struct RackReverbTestAccess;

    // The record the engine plays from a preparation until a block merges the settings in:
    // each developer value at its rack start.
    static FloodReverbEngine::Tuning startingTuning() noexcept;
    void mergeTuning (float decayKnob) noexcept;
    void runPreDelay (int numSamples) noexcept;
    void runShimmerEngineAndTail (int numSamples, float engineSend, float tailSend, bool debugLength) noexcept;
    void recoverFromNonFinite() noexcept;

    // The block's ramps, each read once as its two ends.
    struct BlockRamps
    {
        RampEndpoints engage, mix, wetGate, highPass, lowPass, preDelay, decay, shimmer, wetGain, shimmerGate;
    };

    // The phases of a block, in the order process runs them.
    void countDownRecovery (int numSamples) noexcept;
    BlockRamps takeRamps (int numSamples) noexcept;
    void aimPreDelay (float averageMs, double rate, float limit) noexcept;
    void takeInput (const juce::dsp::AudioBlock<const float>& inBlock, const RampEndpoints& engageR, int numSamples) noexcept;
    void startPendingPreDelayMove (float limit) noexcept;
    void aimShimmerBand (float wantedHighPass, float wantedLowPass, int numSamples) noexcept;
    void designWetFilters (float highPassHz, float lowPassHz, double rate) noexcept;
    void gateShimmerBandChange (float shimmer, float wantedHighPass, float wantedLowPass) noexcept;
    bool applyWetGain (const RampEndpoints& wetGainR, int numSamples, bool gainIntoMix) noexcept;
    static bool isMixSettled (const BlockRamps& ramps) noexcept;
    bool mixSettledAndFinite (juce::dsp::AudioBlock<float>& outBlock, const BlockRamps& ramps, int numSamples) noexcept;
    void mixIntoOutput (juce::dsp::AudioBlock<float>& outBlock, const BlockRamps& ramps, int numSamples, bool wetGainHere) noexcept;
    void resetTail() noexcept;
    // What reset restarts beside the histories.
    void restartState() noexcept;
    void restartShimmerVoices (float bandLowHz, float bandHighHz) noexcept;
    bool tailCanRest (int numSamples, float tailSend) noexcept;
    int headSize() const noexcept { return preDelayHistory.getSize() - 1; }

    int maxBlockSize = 0, maxChannels = 0;
    double currentSampleRate = 44100.0;
    juce::AudioBuffer<float> wetBuffer, inputBuffer;
    // Per block: each voice's output and the shimmer gate.
    juce::AudioBuffer<float> shimmerScratch;

    // Both pre-delay heads read one history: they always receive the same input.
    SampleHistory preDelayHistory;
    float delayA = 0.0f, delayB = 0.0f;
    bool activeIsA = true;
    float preDelayTarget = 0.0f, preDelayRequested = 0.0f;
    bool preDelayChangePending = false;
    int preDelayXfadeLength = 1, preDelayXfadeCountdown = 0;
    float preDelayParamMs = 22.0f;

    FloodReverbEngine engine;
    // The developer values as the settings last put them, each within its range, and the
    // record the engine was last handed: those values merged with the decay.
    FloodReverbEngine::Tuning devTuning, appliedTuning;
    bool audibleLengthDebug = false;

    juce::SmoothedValue<float> highPassHz, lowPassHz, preDelayMs, decay;
    float shimmerWanted[3] { -1.0f, -1.0f, -1.0f };
    int shimmerHold = 1, shimmerHoldCountdown = 0;

    float outHighPassCoeff = 0.0f, outLowPassCoeff = 1.0f;
    float lastOutHighPassHz = -1.0f, lastOutLowPassHz = -1.0f;
    // The decay's power that opens the wet corners, for the decay it was taken of.
    float poweredDecay = -1.0f, decayPower = 0.0f;
    // The engine's record moves only with the developer values and the decay: merged
    // again when either changed (the decay compared bit for bit, as the record is).
    bool tuningInputsMoved = true;
    float mergedDecay = 0.0f;
    RackMath::HeldCosSin mixAngle;
    float highPassInput[2] {}, highPassOutput[2] {};
    float lowPassState[2] {};
    float lastGoodWet[2] {};
    int recoveryHold = 1, recoveryCountdown = 0;

    // The room has been fed nothing but zeros since it was last cleared: its lines hold
    // zeros only, and a clear would change nothing.
    bool tailSilent = true;
    int tailSettleSamples = 0;
    // Nothing processed since the pre-delay and the shimmer voices' lines were last
    // cleared; and what is left of a clear spread over several calls.
    bool historiesClean = false;
    bool forgetting = false;
    HistoryEraser eraser;

    // Block endpoints of the gate ramp for the per-sample shimmer send.
    float shimmerGateStart = 0.0f, shimmerGateEnd = 0.0f;
};
