#pragma once

#include "AmpDsp.h"
#include "DesignKeys.h"

#include <juce_dsp/juce_dsp.h>

struct AmpChannelTestAccess;

// The SHI parallel drive pedal: a band-pass at FREQ (30 Hz to 5 kHz, narrower as DRIVE
// passes 12 dB) feeds a gain of DRIVE dB and an asymmetric shaper, mixed in beside the
// untouched signal by AMOUNT. The footswitch and AMOUNT glide over 23 ms.
class ShiParallelDrive
{
public:
    struct Settings
    {
        bool on = false;           // the footswitch
        float amount = 0.0f;       // AMOUNT, 0..1: the share of the driven band mixed in
        float driveDb = 0.0f;      // DRIVE, 0..24 dB
        float frequency = 1000.0f; // FREQ, in Hz
    };

    // Working memory a chain lends the pedal: the driven band.
    struct Scratch
    {
        float* wet;
    };

    ShiParallelDrive();

    void prepare (const juce::dsp::ProcessSpec& processSpec);
    // Clears the filter and the footswitch glide; AMOUNT is a knob glide and stays where it is.
    void reset();
    // The chain's parameter pass: designs the band-pass when its settings or rate changed.
    void update (const Settings& settings, double sampleRate);
    // Instant: the footswitch, AMOUNT and DRIVE take their new values at once, and the next
    // update designs the band-pass afresh. Back off, they glide again.
    void setInstantGlides (bool instant);
    // What the stage heard forgotten, its settings, designs and glides kept: for a stage
    // that stops (see RestWatch).
    void clearHistory() noexcept { shiBandPass.reset(); }

    void process (float* x, int n, const Settings& settings, const Scratch& scratch) noexcept;
    // Two chains on the same settings; their band-pass filters share one loop.
    static void processPair (ShiParallelDrive& a, float* xa, const Scratch& scratchA, ShiParallelDrive& b, float* xb,
                             const Scratch& scratchB, int n, const Settings& settings) noexcept;

private:
    friend struct AmpChannelTestAccess;

    bool begin (const float* x, int n, const Settings& settings, const Scratch& scratch) noexcept;
    void end (float* x, int n, const Settings& settings, const Scratch& scratch) noexcept;

    double sampleRate = 0.0;
    juce::SmoothedValue<float> shiOnRamp, shiAmountRamp;
    AmpDsp::Biquad shiBandPass;
    AmpDsp::GainStage shiDrive;
    RestWatch rest;

    // The values the band-pass was last designed with.
    float frequencyKey = AmpDsp::notDesigned, qKey = AmpDsp::notDesigned;
};
