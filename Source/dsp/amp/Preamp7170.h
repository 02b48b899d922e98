#pragma once

#include "AmpDsp.h"
#include "AmpToneKnobs.h"
#include "DesignKeys.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>

struct AmpChannelTestAccess;

// The 7170 preamp with its tone stack: an entry trim and the Tight peak, S0 (an extra
// triode Bright blends in), S1 biased by the input's envelope, a 1.2 kHz peak and the band
// limits after S1, S2, the bass cut and boost, S3, S4 between the two bloom stages (VOL2),
// and a last soft stage. The mid band sits where the developer's mid position puts it:
// after S2 (0), S3 (1) or S4 (2), or in the power amp (3 after the master drive, 4 at the
// end of the output voicing); the air, low and treble bands always run in the power amp's
// output voicing, which takes them through outputBands().
class Preamp7170
{
public:
    // The developer's values, as the panel gives them; the preamp clamps each to its range.
    struct Developer
    {
        float s1 = 2.3f, s2 = 1.3f, s3 = 2.0f; // drives of S1 to S3
        bool s4On = true;
        float s4Gain = 0.9f, s4Sat = 2.3f;
        float s0Gain = 0.0f;
        float preBloomMult = 0.3f, postBloomMult = 0.3f; // shares of VOL2 before and after S4
        bool newTriode = true;                           // S0's curve: biased or plain rational
        int32_t midPosition = 4;                         // 0..4, see above
        int32_t trebleMode = 0;                          // 0: peak at 3.2 kHz, 1: shelf at 2.3 kHz
    };

    struct Settings
    {
        bool ampOn = true;            // the amp tab: the entry trim applies while it is on
        float gain = 0.0f;            // GAIN, 0..10
        float vol2Bloom = 0.0f;       // VOL2, 0..10: 2.4 dB per step, shared by the bloom stages
        bool bright = false;          // Bright: S0 in, and the peak after S1 at 15 dB instead of 10
        bool djentHighPass = false;   // Tight on the 7170: the high-pass after S1 at 215 Hz
        float highPassHz = 150.0f;    // the high-pass after S1 otherwise
        float lowPassHz = 7500.0f;    // the low-pass after S1
        Developer dev;
    };

    // What the chain's amp entry hands the preamp for a block.
    struct Entry
    {
        const float* envelope; // the input's envelope per sample, which biases S1 to S3
        const float* tight;    // Tight per sample (0 off, 1 on)
        float tightNow;        // Tight where it stands, for a block without samples
        AmpToneKnobs tone;
    };

    // Working memory a chain lends the preamp: S0's and S4's fades.
    struct Scratch
    {
        float* ramp;
    };

    // The bands of the tone stack the power amp runs, as they stand after this block's
    // preamp: the mid band after the master drive or at the end of the output voicing
    // (null where it is not), and the air, low and treble bands of the output voicing.
    struct OutputBands
    {
        AmpDsp::Biquad* midAfterMaster = nullptr;
        AmpDsp::Biquad* air = nullptr;
        AmpDsp::Biquad* low = nullptr;
        AmpDsp::Biquad* treble = nullptr;
        AmpDsp::Biquad* midLast = nullptr;
    };

    Preamp7170();

    void prepare (const juce::dsp::ProcessSpec& processSpec);
    void reset();
    // The chain's parameter pass: designs the filters whose settings or rate changed.
    void update (const Settings& settings, double sampleRate);
    // Instant: the stages' gains and the S0 and S4 fades take their new values at once, and
    // every filter is designed afresh when next used. Back off, they glide again.
    void setInstantGlides (bool instant);
    // What the stage heard forgotten, its settings, designs and glides kept: for a stage
    // that stops (see RestWatch).
    void clearHistory() noexcept;

    void process (float* x, int n, const Settings& settings, const Entry& entry, const Scratch& scratch) noexcept;
    // Two chains on the same settings; each gives what process gives it.
    static void processPair (Preamp7170& a, float* xa, const Entry& entryA, const Scratch& scratchA, Preamp7170& b,
                             float* xb, const Entry& entryB, const Scratch& scratchB, int n, const Settings& settings) noexcept;

    OutputBands outputBands() noexcept;

private:
    friend struct AmpChannelTestAccess;

    template <int C>
    struct Run;
    template <int C>
    static void runChains (const std::array<Preamp7170*, (size_t) C>& preamps, const AmpDsp::ChainSamples<C>& xs,
                           const std::array<const Entry*, (size_t) C>& entries,
                           const std::array<const Scratch*, (size_t) C>& scratch, int n, const Settings& settings) noexcept;
    std::array<AmpDsp::Biquad*, 10> filters() noexcept;
    void designFixedFilters();
    void updateToneStack (float bass, float mid, float treble) noexcept;

    double sampleRate = 0.0;
    AmpDsp::Biquad tightPeak;
    juce::SmoothedValue<float> s0Ramp, s4Ramp;
    AmpDsp::GainStage stage1Gain, stage2Gain, stage3Gain, preBloomGain, postBloomGain;
    AmpDsp::Biquad preampPeak7170, postS1Hpf, postS1Lpf;
    AmpDsp::Biquad bassCut7170, bassBoost7170, midPeak7170, airPeak7170, lowPeak7170, trebleFilter7170;
    int blockTrebleMode = 0, blockMidPosition = 4;

    // The values each design was last made with; notDesigned (or -1 for the treble mode)
    // forces the next design.
    struct DesignKeys
    {
        float preampPeakGain = AmpDsp::notDesigned;
        float postS1Hpf = AmpDsp::notDesigned, postS1Lpf = AmpDsp::notDesigned;
        float bassCut = AmpDsp::notDesigned, bassBoost = AmpDsp::notDesigned, lowPeak = AmpDsp::notDesigned;
        float midPeak = AmpDsp::notDesigned, midFrequency = AmpDsp::notDesigned, airPeak = AmpDsp::notDesigned;
        float trebleFilter = AmpDsp::notDesigned;
        int trebleMode = -1;
        // The knobs the tone stack was last worked out for: the same again designs nothing.
        float bass = AmpDsp::notDesigned, mid = AmpDsp::notDesigned, treble = AmpDsp::notDesigned;
    };
    DesignKeys keys;
};
