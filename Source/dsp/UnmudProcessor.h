#pragma once

#include "RestWatch.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// UNMUD: a dynamic low-band reducer. A 120 Hz band-pass feeds a peak envelope; above the
// threshold a 4:1 soft-knee gain computer deepens a 120 Hz peaking cut (at most 6 dB),
// which releases again when the low band calms down.
class UnmudProcessor
{
public:
    UnmudProcessor() = default;

    void prepare (double sampleRate);
    // Back to where a preparation leaves the reducer, without allocating: its history
    // cleared, its inputs and their glides at their starting values.
    void reset();
    void process (juce::AudioBuffer<float>& buffer);
    bool isActive() const;
    // Whether the processor runs the reducer in this block (on, or still active). One it
    // stops running forgets what it heard and what it cut, so that it comes back from
    // silence (see RestWatch); its inputs and their glides stay.
    void runsThisBlock (bool runs) noexcept;

    // For a block that must sound settled from its first sample: the threshold, range,
    // power, link and knee stand at their inputs at once instead of gliding there.
    void settle() noexcept;

    // a.process and b.process over one channel each, with the same results sample for
    // sample; two reducers at work share one loop, where a core overlaps their otherwise
    // latency-bound recursions.
    static void processPair (UnmudProcessor& a, float* channelA, UnmudProcessor& b, float* channelB, int numSamples);

    // What the reducer reads, written by the processor before every block: the threshold
    // and the deepest cut in dB, the power (0 or 1), whether the channels' levels are
    // linked (above 0.5) and the knee's width in dB. Each glides to its new value.
    float thresholdInput = -6.0f;
    float rangeInput = 6.0f;
    float enableInput = 1.0f;
    float linkInput = 1.0f;
    float kneeInput = 4.0f;

    // What it shows: the deepest cut of the last block in dB (negative); -1000 when
    // nothing was cut.
    float meterGainDb = -1000.0f;

private:
    friend struct UnmudProcessorTestAccess;
    class OneChannelLoop;

    bool prepared = false;
    float sampleRate = 44100.0f;
    int numChannels = 0;

    float detectorFrequency = 120.0f;
    float detectorQ = 0.5f;

    // Working values, taken from the ramps at every control tick.
    float threshold = -6.0f;
    float range = 6.0f;
    float enable = 1.0f;
    bool linkDefault = true;
    float kneeWidth = 4.0f;
    float levelFloor = 0.0f;

    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
    float linkedLevel = 0.0f;
    float maxReduction = 6.0f;

    // Per channel: detector biquad (b0 b1 b2 a1 a2, two states), then the cut biquad.
    struct Section
    {
        float detector[5] {};
        float detectorState[2] {};
        float cut[5] {};
        float cutState[2] {};
    };
    static_assert (sizeof (Section) == 14 * sizeof (float));

    std::vector<Section> sections;
    std::vector<float> envelope, appliedReduction, currentReduction, targetReduction, reductionStep;

    int reductionRampRemaining = 0;
    int controlCounter = 0;
    int controlPeriod = 8;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> linkRamp, thresholdRamp, rangeRamp, enableRamp, kneeRamp;

    void clearHistory() noexcept;
    bool beginBlock (int numChannelsToProcess, int numSamples) noexcept;
    void endBlock (float deepest) noexcept;
    static void processPairLoop (UnmudProcessor& a, float* channelA, UnmudProcessor& b, float* channelB, int numSamples) noexcept;
    void designDetector();
    void designCutFilter();
    void designCut (float reductionDb, float* cut) const noexcept;
    float processChannels (juce::AudioBuffer<float>& buffer, int numChannelsToProcess) noexcept;
    float processOneChannel (float* samples, int numSamples) noexcept;
    void advanceRamps();
    void fillRampIncrements();
    void stepReductionRamps();
    bool anyRampMoving() const;

    // The cut's ramp as the one-channel loop works it out ahead: each coming step's
    // reduction and the cut designed for it. Only a control tick changes the ramp, so a plan
    // holds from one block into the next; index is the next step to take.
    struct CutPlan
    {
        static constexpr int size = 8;
        float reduction[size] {};
        float cut[5][size] {};
        int index = 0, planned = 0;
    };
    CutPlan cutPlan;

    // sin and cos of the centre frequency, which only the sample rate moves.
    float omegaSin = 0.0f, omegaCos = 1.0f;
    // The reduction each channel's cut was last designed for; the design repeats only
    // when the reduction moved.
    std::vector<float> designedReduction;
    RestWatch rest;
};
