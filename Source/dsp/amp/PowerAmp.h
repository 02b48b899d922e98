#pragma once

#include "AmpDsp.h"
#include "DesignKeys.h"
#include "Preamp7170.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <limits>

struct AmpChannelTestAccess;

// The power amp of both models: the phase inverter, the master drive (with the 7170's mid
// band after it where the developer puts it, or the 777's fixed voicing), sag, a low cut
// that follows the level, the power tubes (EL84 and 6L6, crossfaded over 25 ms), presence
// and depth, a trim, the 7170's output voicing with the rest of its tone stack, and the
// amp's output level.
class PowerAmp
{
public:
    struct Settings
    {
        float master = 0.0f;       // MASTER, 0..10
        float sagAmount = 0.0f;    // SAG, 0..10
        bool sixL6 = true;         // the power tubes: 6L6, or EL84
        float output7170Db = 0.0f; // the 7170's OUTPUT
        float output777Db = 0.0f;  // the 777's OUTPUT
        float inverterGain = 1.1f; // developer: the 7170's phase inverter
        bool newTriode = true;     // developer: the 7170's master drive, biased or plain rational
    };

    // What the chain hands the power amp for a block.
    struct Drive
    {
        bool is7170;                        // the model that plays
        const float* envelope;              // the input's envelope per sample, which the sag follows
        const float* tight;                 // Tight per sample (0 off, 1 on)
        float presence, depth;              // PRESENCE and DEPTH for this block, from their glides
        Preamp7170::OutputBands toneStack;  // the 7170's bands after its preamp (not read for the 777)
    };

    // Working memory a chain lends the power amp: the sag amount per sample, and then the
    // 6L6 side's copy; the 7170's sag makeup.
    struct Scratch
    {
        float* sagAndSide;
        float* makeup;
    };

    PowerAmp();

    void prepare (const juce::dsp::ProcessSpec& processSpec);
    void reset();
    // The chain's parameter pass: a new rate designs the fixed filters again; the 777's
    // voicing is designed from the tube position as it stands (and follows it in process
    // while the tubes glide).
    void update (double sampleRate);
    // The same after the tube crossfade took its aim from the settings.
    void update (const Settings& settings, double sampleRate);
    // Instant: the tubes, sag amount, trim and output level take their new values at once,
    // and every filter is designed afresh when next used. Back off, they glide again. The
    // sag's makeup follows the signal and keeps its glide.
    void setInstantGlides (bool instant);
    // What the stage heard forgotten, its settings, designs and glides kept: all of it, for
    // a power amp that stops with the amp (see RestWatch), or what only one model
    // runs (the 7170's tube-side peaks and output voicing, the 777's voicing and sag), which
    // stops while the chain plays the other.
    void clearHistory() noexcept;
    void clearHistory (bool model7170) noexcept;

    void process (float* x, int n, const Settings& settings, const Drive& drive, const Scratch& scratch) noexcept;
    // Two chains of the same model on the same settings; each gives what process gives it.
    static void processPair (PowerAmp& a, float* xa, const Drive& driveA, const Scratch& scratchA, PowerAmp& b, float* xb,
                             const Drive& driveB, const Scratch& scratchB, int n, const Settings& settings) noexcept;

private:
    friend struct AmpChannelTestAccess;

    template <int C>
    struct Run;
    template <int C>
    static void runChains (const std::array<PowerAmp*, (size_t) C>& amps, const AmpDsp::ChainSamples<C>& xs,
                           const std::array<const Drive*, (size_t) C>& drives,
                           const std::array<const Scratch*, (size_t) C>& scratch, int n, const Settings& settings) noexcept;
    void designFixedFilters();
    void designVoicing777() noexcept;
    void designPresenceAndOutput (const Settings& settings, const Drive& drive);
    void runOutput (float* x, int n, const Drive& drive);
    static void runOutputPair (PowerAmp& a, float* xa, const Drive& driveA, PowerAmp& b, float* xb, const Drive& driveB, int n);
    bool voicingRunsAsWavefront (const Drive& drive) const noexcept;
    std::array<AmpDsp::Biquad*, 20> voicingSeries (const Drive& drive) noexcept;
    void processSag777 (float* x, int n, float peak, const float* envelope, const float* sag);
    void processSag7170 (float* x, int n, const float* envelope, const float* sag, float* makeup);
    float powerTubePosition() const noexcept;
    void clearSag() noexcept;

    using Filter = AmpDsp::Biquad;
    using GainStage = AmpDsp::GainStage;
    using Ramp = juce::SmoothedValue<float>;

    double sampleRate = 0.0;
    Ramp powerTubeRamp;
    GainStage inverterStage;
    Filter powerShelf777, powerPeak777;
    Ramp sagAmountRamp, sagMakeupRamp;
    float sagGain = 1.0f, sagGainDb = 0.0f, sagEnvelope = 0.0f;
    float sagEnvelopeCoeff = 0.0f, sagRecoverCoeff = 0.0f, sagDropCoeff = 0.0f, sagDbCoeff = 0.0f;
    Filter levelHpf;
    GainStage el84Makeup;
    Filter upperPeak6L6, depthPeak6L6, powerPeak280, powerPeak4440;
    Filter depthPeak, presencePeak, presenceNotch, presenceLift;
    GainStage powerTrim;
    std::array<Filter, 9> postEq7170;
    GainStage ampOutputGain;

    // The values the designs were last made with; notDesigned (or -1 for the model) forces
    // the next design. Presence, depth, the output level and the 777's voicing follow the
    // tube crossfade block by block; with everything at rest the designs of the last block
    // stand.
    struct DesignKeys
    {
        float voicing777 = AmpDsp::notDesigned; // the tube position
        float depthPeak6L6 = AmpDsp::notDesigned, presenceLift = AmpDsp::notDesigned;
        float presenceTube = AmpDsp::notDesigned, presence = AmpDsp::notDesigned, depth = AmpDsp::notDesigned,
              outputDb = AmpDsp::notDesigned;
        int presenceModel = -1;
        float levelPeak = std::numeric_limits<float>::quiet_NaN(); // the block peak the level cut was designed for
    };
    DesignKeys keys;

    template <typename Fn>
    void forEachFilter (Fn&& fn);
};
