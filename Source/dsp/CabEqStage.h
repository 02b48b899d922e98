#pragma once

#include "AmpDsp.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

// The cabinet EQ after the amplifier chains: a high-pass, eight peaking bands whose Q
// follows their gain and a low-pass, crossfaded in and out by its power switch. Every
// knob glides; the filters are redesigned at most once per 64-sample sub-block and keep
// running on a copy of the signal while the EQ is bypassed.
class CabEqStage
{
public:
    static constexpr int numBands = 8;

    // Where the stage reads its knobs: the processor's raw parameter values (any of them
    // may be missing) and the flag that says one of them changed.
    struct ParameterSource
    {
        const std::atomic<float>* hpf = nullptr;
        const std::atomic<float>* lpf = nullptr;
        std::array<const std::atomic<float>*, numBands> bands {};
        std::atomic<bool>* dirty = nullptr;
    };

    struct Band
    {
        float centre, q0, qBoost, qCut;
    };
    static const std::array<Band, numBands> bandTable;

    CabEqStage();

    void bindParameters (const ParameterSource& source) noexcept { params = source; }

    void prepare (double sampleRate, int maxBlockSize, bool bypassed);
    // As prepare leaves the stage, at the prepared rate and without allocating.
    void startOver (bool bypassed);
    void resetFilters();
    void process (juce::AudioBuffer<float>& buffer, int numSamples, int numChannels);
    void updateCoefficients (int numSamples, bool force);
    // Audio thread, for a block that must sound settled from its first sample: every knob's
    // glide stands at the knob's value, and the filters are designed for it afresh before
    // the next sub-block.
    void settle() noexcept;

    // The Q a band uses at a gain in dB: from its 0 dB value towards its boost or cut
    // value, reached at +-12 dB.
    static float bandQ (int band, float gainDb) noexcept;

    juce::SmoothedValue<float> wetSmoother;
    bool wetSmootherReady = false;

private:
    friend struct CabEqStageTestAccess;

    // The bank's filters with the arithmetic of juce::dsp::IIR::Filter<float>, run as one
    // wavefront per sub-block.
    using Filter = AmpDsp::Biquad;

    void processSubBlockStereo (juce::AudioBuffer<float>& target, int numSamples);
    void processSubBlockMono (juce::AudioBuffer<float>& target, int numSamples);
    void processPiece (juce::AudioBuffer<float>& buffer, int numSamples, bool stereo);
    void clearBank (bool stereo) noexcept;
    void handOver (bool toStereo) noexcept;

    float readRaw (const std::atomic<float>* p, float fallback) const noexcept
    {
        return p != nullptr ? p->load (std::memory_order_relaxed) : fallback;
    }

    ParameterSource params;
    double sampleRate = 0.0;

    std::array<Filter, 2> hpfStereo, lpfStereo;
    std::array<std::array<Filter, numBands>, 2> bandStereo;
    Filter hpfMono, lpfMono;
    std::array<Filter, numBands> bandMono;
    // The bank the routing plays: the stereo one while two chains play, the mono one while
    // one does. The bank that takes over carries on from the one that played on the side both
    // play (the left, the first chain's), so that the switch changes nothing there; the
    // second chain's side starts from silence with that chain. The bank that stops forgets
    // what it heard.
    bool stereoPlays = false;

    juce::SmoothedValue<float> hpfSmoother, lpfSmoother;
    std::array<juce::SmoothedValue<float>, numBands> bandGainSmoothers;

    std::array<float, numBands> bandGainTargets {};
    double lastSampleRate = 0.0;
    float lastHpfDesigned = -1.0f, lastLpfDesigned = -1.0f;
    std::array<float, numBands> lastBandGainDesigned;
    // The last call found no glide moving and every design up to date.
    bool coefficientsSettled = false;

    juce::AudioBuffer<float> stereoScratch, monoScratch;
};
