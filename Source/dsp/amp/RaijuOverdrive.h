#pragma once

#include "AmpDsp.h"
#include "DesignKeys.h"

#include <juce_dsp/juce_dsp.h>

struct AmpChannelTestAccess;

// The RAIJU overdrive pedal: a high-pass (180 Hz VINTAGE, 300 Hz MODERN), pre-gain and a
// tanh clipper that both grow with DRIVE, then a fixed mid hump at 1.2 kHz, the TONE
// low-pass (300 Hz to 9 kHz), the BITE peak at 2.3 kHz, the VOLUME level and a -10 dB
// trim. Its footswitch crossfades it in and out over 23 ms.
class RaijuOverdrive
{
public:
    struct Settings
    {
        bool on = false;       // the footswitch
        bool vintage = false;  // the VINTAGE/MODERN switch
        float drive = 0.0f;    // DRIVE, 0..10
        float tone = 0.0f;     // TONE, 0..10
        float bite = 0.0f;     // BITE: 0.6 dB per step at 2.3 kHz
        float volumeDb = 0.0f; // VOLUME, in dB
    };

    // Working memory a chain lends the pedal: its dry input while the footswitch fades.
    struct Scratch
    {
        float* dry;
    };

    RaijuOverdrive();

    void prepare (const juce::dsp::ProcessSpec& processSpec);
    void reset();
    // The chain's parameter pass: designs the filters whose settings or rate changed.
    void update (const Settings& settings, double sampleRate);
    // Instant: the footswitch and the levels take their new values at once, and the next
    // update designs every filter afresh. Back off, they glide again.
    void setInstantGlides (bool instant);
    // What the stage heard forgotten, its settings, designs and glides kept: for a stage
    // that stops (see RestWatch).
    void clearHistory() noexcept;

    void process (float* x, int n, const Settings& settings, const Scratch& scratch) noexcept;
    // Two chains on the same settings; each gives what process gives it.
    static void processPair (RaijuOverdrive& a, float* xa, const Scratch& scratchA, RaijuOverdrive& b, float* xb,
                             const Scratch& scratchB, int n, const Settings& settings) noexcept;

    // The footswitch's stage for a block; stopping, the pedal forgets what it held.
    AmpDsp::SwitchedStage beginSwitched (bool on, float* dry, const float* x, int n) noexcept;

private:
    friend struct AmpChannelTestAccess;

    template <int C>
    static void runChains (const std::array<RaijuOverdrive*, (size_t) C>& raijus, const AmpDsp::ChainSamples<C>& xs,
                           const std::array<Scratch, (size_t) C>& scratch, int n, const Settings& settings,
                           const std::array<AmpDsp::SwitchedStage, (size_t) C>& stages) noexcept;
    void designFixedFilters();
    std::array<AmpDsp::Biquad*, 4> filters() noexcept { return { &raijuHpf, &raijuMidPeak, &raijuToneLpf, &raijuBitePeak }; }

    double sampleRate = 0.0;
    juce::SmoothedValue<float> raijuOnRamp;
    AmpDsp::Biquad raijuHpf, raijuMidPeak, raijuToneLpf, raijuBitePeak;
    RestWatch rest;
    AmpDsp::GainStage raijuPreGain, raijuLevel, raijuTrim;

    // The values the filters were last designed with.
    struct DesignKeys
    {
        float hpf = AmpDsp::notDesigned, toneFrequency = AmpDsp::notDesigned, toneQ = AmpDsp::notDesigned,
              bite = AmpDsp::notDesigned;
    };
    DesignKeys keys;
};
