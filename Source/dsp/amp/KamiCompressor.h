#pragma once

#include "AmpDsp.h"

#include <juce_dsp/juce_dsp.h>

struct AmpChannelTestAccess;

// The KAMI compressor pedal: a peak detector (1 ms attack, 100 ms release) drives a 6:1
// gain computer whose threshold falls with COMP, then makeup gain, the OUTPUT level and a
// soft tanh limit. Its footswitch crossfades it in and out over 23 ms.
class KamiCompressor
{
public:
    struct Settings
    {
        bool on = false;          // the footswitch
        float compression = 0.0f; // COMP, 0..10: the threshold -10 - 3 COMP dB, makeup 3 + 0.9 COMP dB
        float outputDb = 0.0f;    // OUTPUT, in dB
    };

    // Working memory a chain lends the pedal, each at least a block long: its dry input
    // while the footswitch fades, and the detector's levels.
    struct Scratch
    {
        float* dry;
        float* level;
    };

    void prepare (const juce::dsp::ProcessSpec& processSpec);
    void reset();
    // Instant: the footswitch and the levels take their new values at once. Back off, they
    // glide again.
    void setInstantGlides (bool instant);
    // What the stage heard forgotten, its settings, designs and glides kept: for a stage
    // that stops (see RestWatch).
    void clearHistory() noexcept { kamiDetector.reset(); }

    void process (float* x, int n, const Settings& settings, const Scratch& scratch) noexcept;
    // Two chains on the same settings; each gives what process gives it.
    static void processPair (KamiCompressor& a, float* xa, const Scratch& scratchA, KamiCompressor& b, float* xb,
                             const Scratch& scratchB, int n, const Settings& settings) noexcept;

    // The footswitch's stage for a block; stopping, the pedal forgets what it held.
    AmpDsp::SwitchedStage beginSwitched (bool on, float* dry, const float* x, int n) noexcept;

private:
    friend struct AmpChannelTestAccess;

    template <int C>
    static void runChains (const std::array<KamiCompressor*, (size_t) C>& kamis, const AmpDsp::ChainSamples<C>& xs,
                           const std::array<Scratch, (size_t) C>& scratch, int n, const Settings& settings,
                           const std::array<AmpDsp::SwitchedStage, (size_t) C>& stages) noexcept;

    double sampleRate = 0.0;
    juce::SmoothedValue<float> kamiOnRamp;
    AmpDsp::PeakFollower kamiDetector;
    RestWatch rest;
    AmpDsp::GainStage kamiMakeup, kamiOutput;
    AmpDsp::Memo<float> kamiThresholdMemo, kamiOutputMemo;
};
