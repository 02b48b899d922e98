#pragma once

#include "AmpDsp.h"
#include "AmpToneKnobs.h"
#include "DesignKeys.h"

#include <juce_dsp/juce_dsp.h>

struct AmpChannelTestAccess;

// The 777 preamp with its tone stack: GAIN into a biased rational stage, the three-band
// tone stack (bass shelf at 150 Hz, mid peak at 600 Hz, treble shelf at 2.5 kHz), then
// VOL2 (3 dB per knob step) into a second, harder stage and a fixed 3.75 dB makeup.
class Preamp777
{
public:
    struct Settings
    {
        float gain = 0.0f;      // GAIN, 0..10: 1.8 dB per step from -6 dB
        float vol2Bloom = 0.0f; // VOL2, 0..10
    };

    using ToneKnobs = AmpToneKnobs;

    Preamp777();

    void prepare (const juce::dsp::ProcessSpec& processSpec);
    void reset();
    // The chain's parameter pass: a new rate designs the tone stack again.
    void update (double sampleRate);
    // Instant: GAIN and VOL2 take their new values at once, and the tone stack is designed
    // afresh when next used. Back off, they glide again.
    void setInstantGlides (bool instant);
    // What the stage heard forgotten, its settings, designs and glides kept: for a stage
    // that stops (see RestWatch).
    void clearHistory() noexcept;

    void process (float* x, int n, const Settings& settings, const ToneKnobs& tone) noexcept;

private:
    friend struct AmpChannelTestAccess;

    void updateToneStack (float bass, float mid, float treble) noexcept;

    double sampleRate = 0.0;
    AmpDsp::GainStage preampGain777;
    AmpDsp::Biquad bassShelf777, midPeak777, trebleShelf777;
    AmpDsp::GainStage vol2Gain;
    AmpDsp::GainStage vol2Makeup;

    // The gains in dB the tone stack was last designed with.
    struct DesignKeys
    {
        float bassShelf = AmpDsp::notDesigned, midPeak = AmpDsp::notDesigned, trebleShelf = AmpDsp::notDesigned;
    };
    DesignKeys keys;
};
