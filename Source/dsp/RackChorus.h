#pragma once

#include "RackDelay.h"
#include "RackFilters.h"
#include "RampEndpoints.h"

#include <juce_dsp/juce_dsp.h>

// The CIRCLE chorus of the rack: one fully wet chorus per channel with slightly
// different rates, depths and centre delays, a gentle high shelf, and a short
// decorrelation tap on the right channel when the input is really stereo. It moves
// between its two places in the rack (before or after the reverb) without a click.
class RackChorus
{
public:
    // Rates (Hz) and depths (0..1) of the two chorus voices for the rate and depth knobs.
    struct VoiceSettings
    {
        float leftRate, leftDepth, rightRate, rightDepth;
    };
    static VoiceSettings voiceSettingsFor (float rateHz, float depth) noexcept;

    // One fully wet chorus voice: an LFO-swept delay with feedback. It follows
    // juce::dsp::Chorus step for step (its parameter ramps, phase, delay reads and mixer),
    // with the sine called directly and the block passes fused, for one channel.
    class Voice
    {
    public:
        Voice();

        // Allocates; never on the audio thread.
        void prepare (double sampleRate, int maximumBlockSize);
        // As prepare leaves the voice, without allocating.
        void startOver() noexcept;
        void reset();
        // The delay line's clear spread over several calls (RackDelay::Line): the voice
        // must not process in between.
        bool forget (size_t& budget) noexcept;
        bool isClean() const noexcept { return delay.isClean(); }
        void setRate (float newRateHz);
        void setDepth (float newDepth);
        void setCentreDelay (float newDelayMs);
        void setFeedback (float newFeedback);
        void setMix (float newMix);
        // All four at once, as the setters one after another leave the voice.
        void setRateDepthFeedbackAndMix (float newRateHz, float newDepth, float newFeedback, float newMix);
        // Instant: new settings apply at once. Back off, they glide again.
        void setInstantGlides (bool instant);

        // In place; numSamples must not exceed the prepared block size.
        void process (float* samples, int numSamples) noexcept;

        // Two voices over one block each, giving exactly what process gives for each;
        // their delay loops run side by side. The voices must be different objects.
        static void processPair (Voice& a, float* samplesA, Voice& b, float* samplesB, int numSamples) noexcept;

    private:
        void update();
        // The block in three steps: the LFO into delay times (and a dry copy), the
        // delay loop, then the mixer.
        void sweep (const float* samples, int numSamples) noexcept;
        // The sweep in its parts: the LFO's phases (less pi), then from their sines the
        // delay times and the dry copy.
        void sweepPhases (float* phases, int numSamples) noexcept;
        void sweepTimes (const float* sines, const float* samples, int numSamples) noexcept;
        void runLine (float* samples, int numSamples) noexcept;
        void mixOut (float* samples, int numSamples) noexcept;

        double sampleRate = 44100.0;
        float rate = 1.0f, depth = 0.25f, feedback = 0.0f, mix = 0.5f, centreDelay = 7.0f;
        // Glide length in seconds: 0 while glides are instant (a reset keeps it so).
        double glideSeconds = 0.05;

        // The LFO.
        juce::SmoothedValue<float> frequency { 440.0f };
        float oscSampleRate = 48000.0f;
        float phase = 0.0f;

        RackDelay::Line delay;
        juce::SmoothedValue<float> oscVolume, feedbackVolume, dryVolume, wetVolume;
        float lastOutput = 0.0f;
        juce::HeapBlock<float> delayTimes, dryCopy;
        int maxBlock = 0;
    };

    void prepare (const juce::dsp::ProcessSpec& processSpec);
    // As prepare leaves the chorus, without allocating: every voice, glide and switch where
    // a new chorus has them.
    void startOver() noexcept;
    void reset();
    // The lines cleared over several calls, as far as each one's budget goes
    // (HistoryEraser); true once they are clean, and a reset or start-over then has nothing
    // left to clear. The chorus must not process in between.
    bool forget (size_t& budget) noexcept;
    bool isClean() const noexcept { return chorusLeft.isClean() && chorusRight.isClean() && decorrelationLine.isClean(); }
    void setParameters (float newRate, float newDepth, float newMix);
    void setEnabled (bool on);
    void setPosition (bool post);
    void completePendingSwitch();
    void restart();
    // Instant: the knobs, the switch, the move between places and both voices take their
    // new values at once. Back off, they glide again. The waits and warm-ups keep theirs.
    void setInstantGlides (bool instant);
    // For a block that must sound settled from its first sample: a restart's wait, a move
    // between places and the fade-in are over, the chorus in or out as its switch says.
    void settle() noexcept;
    bool isActive() const noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    void process (const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept;

    float getDecorrelationDelaySamples() const noexcept { return decorrelationDelay; }
    float getSpreadTarget() const noexcept { return spread.getTargetValue(); }

    // Driven and read by the rack.
    juce::SmoothedValue<float> rate, depth, mix, engage, switchGain, spread;
    float centreDelayMs = 25.0f;
    float feedbackAmount = 0.25f;
    bool position = false;
    bool switchPending = false, pendingPosition = false;
    bool positionInitialised = false;
    int warmUpSamples = 0;
    bool warmingUp = false;
    bool enabled = false;
    bool waiting = false;
    int waitSamples = 0;
    bool resetWhenSilent = false;

private:
    template <typename Context>
    void processContext (const Context& context) noexcept;
    void resetProcessors();
    // The two voices, the shelves and the decorrelation tap over the wet buffer.
    void processWet (int numSamples, const RampEndpoints& spreadR) noexcept;
    // The other phases of a block, in order.
    void countDownWarmUp (int numSamples) noexcept;
    void aimSpread (int numSamples, bool monoInput) noexcept;
    void setVoices (float averageRate, float averageDepth) noexcept;
    void feedVoices (int numSamples) noexcept;
    void mixIntoOutput (float* out0, float* out1, int numSamples, const RampEndpoints& engageR, const RampEndpoints& mixR,
                        const RampEndpoints& switchR) noexcept;

    int maxBlockSize = 0;
    double sampleRate = 44100.0;
    juce::AudioBuffer<float> inputBuffer, wetBuffer;
    RackBiquad highShelf[2];
    Voice chorusLeft, chorusRight;
    RackDelay::Line decorrelationLine;
    float decorrelationDelay = 0.0f;
    // The dry and wet gains at a block's start, for the mix angle they were taken of.
    RackMath::HeldCosSin mixAngle;
    bool instantGlides = false;
};
