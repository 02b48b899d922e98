#pragma once

#include "AmpDsp.h"

#include <juce_audio_basics/juce_audio_basics.h>

struct AmpChannelTestAccess;

// The noise gate at the front of an amplifier chain, after the input gain and high-pass:
// a mean-square detector (10 ms), opening above the threshold and closing 6 dB lower
// after a 20 ms hold, with a 0.1 ms attack and a 50 ms release (25 ms on the 7170). The
// GATE knob at 0 is off: the gate's gain glides back to 1 and the gate is crossfaded out
// over 23 ms.
class NoiseGate
{
public:
    struct Settings
    {
        float gateThreshold = 0.0f; // the GATE knob: off from -0.05 up; opens at -100 - gateThreshold dB
        bool fastRelease = false;   // the 7170 channel: the 25 ms release
    };

    void prepare (double sampleRate);
    // Clears the detector and the gain; the timing stays cleared until the next update.
    void reset();
    // The chain's parameter pass: timing for the rate, and the on/off crossfade's first
    // resting place.
    void update (const Settings& settings, double sampleRate);
    // Instant: the on/off crossfade takes its new place at once. Back off, it glides again.
    void setInstantGlides (bool instant);
    // What the stage heard forgotten, its settings, designs and glides kept: for a stage
    // that stops (see RestWatch).
    void clearHistory() noexcept;

    void process (float* x, int n, const Settings& settings) noexcept;
    // Two chains' gates on the same settings, in one loop; each gives what process gives it.
    static void processPair (NoiseGate& a, float* xa, NoiseGate& b, float* xb, int n, const Settings& settings) noexcept;

private:
    friend struct AmpChannelTestAccess;
    struct Run;

    void applyTiming();
    void initialiseEnable (const Settings& settings);
    bool begin (const Settings& settings, Run& run);
    void end (const Run& run) noexcept;

    double sampleRate = 0.0;

    float gateEnvelope = 0.0f, gateGain = 1.0f, gateTargetGain = 1.0f;
    int gateHoldCounter = 0;
    bool gateOpen = true;
    float gateDetectorCoeff = 0.0f, gateAttackCoeff = 0.0f, gateReleaseCoeff = 0.0f;
    AmpDsp::Memo<double> gateReleaseMemo;
    AmpDsp::Memo<float> gateOpenMemo, gateCloseMemo;
    int gateHoldSamples = 0;
    juce::SmoothedValue<float> gateEnableRamp;
    bool gateEnableReady = false;
    RestWatch rest;
};
