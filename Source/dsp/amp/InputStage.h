#pragma once

#include "AmpDsp.h"
#include "DesignKeys.h"

#include <juce_dsp/juce_dsp.h>

struct AmpChannelTestAccess;

// The front of an amplifier chain: the INPUT gain, then a high-pass pair that the amp's
// HPF switch glides between (25 ms). The 777 pair sits at 35 / 180 Hz; the 7170 pair at
// 110 / 180 Hz while the 7170 is selected, and at the user's corner otherwise, so that a
// 7170 still fading out already sounds with the 777's corner.
class InputStage
{
public:
    struct Settings
    {
        float inputGainDb = 0.0f;        // INPUT, in dB
        bool hpfOn = true;               // the HPF switch: the pair's second corner
        float userHpfFrequency = 140.0f; // the user's high-pass corner, in Hz
        bool select7170 = false;         // the amp model switch
    };

    InputStage();

    void prepare (const juce::dsp::ProcessSpec& processSpec);
    void reset();
    // The chain's parameter pass: designs the filters whose settings or rate changed.
    void update (const Settings& settings, double sampleRate);
    // Instant: every glide of the stage takes its new value at once, and the next update
    // designs every filter afresh. Back off, the glides have their lengths again.
    void setInstantGlides (bool instant);
    // What the stage heard forgotten, its settings, designs and glides kept: each model's
    // pair of high-passes, or one model's, whose pair stops when the chain plays the other.
    void clearHistory() noexcept;
    void clearHistory (bool model7170) noexcept;

    // playing7170: the model the chain plays now (during a model crossfade, the old one).
    void process (float* x, int n, const Settings& settings, bool playing7170) noexcept;
    // Two chains on the same settings, in one loop; each gives what process gives it.
    static void processPair (InputStage& a, float* xa, bool playing7170A, InputStage& b, float* xb, bool playing7170B, int n,
                             const Settings& settings) noexcept;

private:
    friend struct AmpChannelTestAccess;

    template <int C>
    static void runChains (const std::array<InputStage*, (size_t) C>& stages, const AmpDsp::ChainSamples<C>& xs,
                           const std::array<bool, (size_t) C>& playing7170, int n, const Settings& settings) noexcept;
    void designFixedFilters();

    double sampleRate = 0.0;
    AmpDsp::GainStage inputGainStage;
    AmpDsp::Biquad inputHpf777, inputHpf777Alt, inputHpf7170, inputHpf7170Alt;
    juce::SmoothedValue<float> hpfSwitchRamp;

    // The corners the 7170 pair was last designed with.
    float hpf7170Key = AmpDsp::notDesigned, hpf7170AltKey = AmpDsp::notDesigned;
};
