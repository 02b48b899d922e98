#pragma once

#include "AmpDsp.h"
#include "CabIRSlot.h"
#include "amp/CabinetSection.h"
#include "amp/InputStage.h"
#include "amp/KamiCompressor.h"
#include "amp/NoiseGate.h"
#include "amp/Preamp777.h"
#include "amp/RaijuOverdrive.h"
#include "amp/ShiParallelDrive.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

struct ProcessParams;
struct AmpChannelTestAccess;

// One mono amplifier chain: it owns its stages and runs them in order. In front of the
// amp, each stage is a class of its own (Source/dsp/amp): input gain and high-pass, gate,
// KAMI, RAIJU, SHI; then the amp entry and the 7170 preamp (AmpPreamps.cpp) or the 777
// preamp (Source/dsp/amp), the power amp (AmpPowerAmp.cpp), and the cabinet section with
// ROOM (Source/dsp/amp). The stages read their own settings, which
// AmpStageSettings.h makes from the snapshot.
class AmpChannelState
{
public:
    friend struct AmpChannelTestAccess;

    AmpChannelState();
    ~AmpChannelState();

    void prepare (const juce::dsp::ProcessSpec& processSpec);
    void reset();
    void applyParameters (const ProcessParams& params, double sampleRate);
    void process (const juce::dsp::ProcessContextReplacing<float>& context, const ProcessParams& params);

    // Two chains on one snapshot (the dual-mono road): each chain's output is what process()
    // gives it alone, but the two run their recursive passes side by side, so that one chain's
    // filter feedback waits while the other's computes.
    static void processPair (AmpChannelState& a, float* xa, AmpChannelState& b, float* xb, int n, const ProcessParams& params);

    void setCabFactoryIndices (int cab1Index, int cab2Index);
    void loadInitialCabKernels (int cab1Index, int cab2Index);
    void updateCabKernels();
    void setCabIRSource (const CabIRSource* source);
    int getCabUserIndex (int cab) const;
    void clearCabUserIndex (int cab);
    void setCabUserIndex (int cab, int index);

    CabIRSlot& getCab (int cab) noexcept { return cabinets.getCab (cab); }

    static void sanitiseBlock (juce::dsp::AudioBlock<float>& block);
    static float advanceSmoothedValue (int numSamples, juce::SmoothedValue<float>& value);

private:
    //==============================================================================
    // The cabinet section, the end of the amp frame: both cab slots, blend, output filters
    // and ROOM (Source/dsp/amp).
    CabinetSection cabinets;

    //==============================================================================
    double sampleRate = 0.0;

    //==============================================================================
    // The chain frame (AmpChannelState.cpp).
    using Filter = AmpDsp::Biquad;
    using GainStage = AmpDsp::GainStage;
    using Ramp = juce::SmoothedValue<float>;

    // Blocks longer than this are rendered in slices while presence or depth glides, so
    // that their per-block designs stay fine-grained.
    static constexpr int presenceSubBlock = 64;

    bool isPrepared() const noexcept { return sampleRate > 0.0 && processSpec.maximumBlockSize > 0; }
    void renderSplit (float* x, int n, const ProcessParams& params);
    void renderBlock (float* x, int n, const ProcessParams& params);
    void updateAmpModel (const ProcessParams& params);
    void processAmpFrame (float* x, int n, const ProcessParams& params);
    AmpDsp::SwitchedStage beginAmpFrame (const float* x, int n, const ProcessParams& params);
    void runAmpFrame (float* x, int n, const ProcessParams& params, AmpDsp::SwitchedStage stage);
    void finishAmpFrame (float* x, int n, const ProcessParams& params, AmpDsp::SwitchedStage stage);
    void blendAmpFrame (float* x, int n, AmpDsp::SwitchedStage stage);

    // The dual-mono road: both chains' stages in turn, recursive passes paired.
    static void renderSplitPair (AmpChannelState& a, float* xa, AmpChannelState& b, float* xb, int n, const ProcessParams& params);
    static void renderBlockPair (AmpChannelState& a, float* xa, AmpChannelState& b, float* xb, int n, const ProcessParams& params);
    static void processAmpFramePair (AmpChannelState& a, float* xa, AmpChannelState& b, float* xb, int n,
                                     const ProcessParams& params);
    void applyChannelFade (float* x, int n);
    void designVoicingFilters (const ProcessParams& params);
    void designFixedFilters();
    void initialiseAmpOnRamp (const ProcessParams& params);
    void resetDesignKeys() noexcept;
    template <typename Fn> void forEachFilter (Fn&& fn);
    template <typename Fn> void forEachGainStage (Fn&& fn);

    juce::dsp::ProcessSpec processSpec { 0.0, 0, 0 };
    bool fixedFiltersDirty = false;
    juce::AudioBuffer<float> scratchA, scratchB, ampDryBuffer;
    std::vector<float> envelopeBuffer, tightBuffer;

    Ramp channelFade, ampOnRamp;
    bool channelFadeReady = false, ampOnReady = false;
    bool activeIs7170 = true, pendingIs7170 = true, channelFading = false;

    // Blocks rendered without further splitting; lets tests see the sub-block rule.
    uint64_t renderedBlocks = 0;

    // The values each parameter-driven design was last made with. notDesigned (or -1 for
    // the treble mode) forces the next design.
    static constexpr float notDesigned = AmpDsp::notDesigned;
    struct DesignKeys
    {
        float preampPeakFrequency = notDesigned, preampPeakGain = notDesigned, preampPeakQ = notDesigned;
        float postS1Hpf = notDesigned, postS1Lpf = notDesigned;
        float bassCut7170 = notDesigned, bassBoost7170 = notDesigned, lowPeak7170 = notDesigned;
        float midPeak7170 = notDesigned, midFrequency7170 = notDesigned, airPeak7170 = notDesigned;
        float trebleFilter7170 = notDesigned;
        int trebleMode7170 = -1;
        float depthPeak6L6 = notDesigned, presenceLift = notDesigned;
        // Presence, depth and the output level follow the tube crossfade block by block;
        // with everything at rest the designs of the last block stand.
        float presenceTube = notDesigned, presence = notDesigned, depth = notDesigned, outputDb = notDesigned;
        int presenceModel = -1;
    };
    DesignKeys keys;

    static bool changedBeyond (float key, float value) noexcept { return AmpDsp::changedBeyond (key, value); }

    //==============================================================================
    // The stages in front of the amp (Source/dsp/amp): input gain and high-pass, gate and
    // the three pedals. The pedals borrow the chain's scratch buffers.
    InputStage input;
    NoiseGate gate;
    KamiCompressor kami;
    KamiCompressor::Scratch kamiScratch() noexcept { return { scratchB.getWritePointer (0), scratchA.getWritePointer (0) }; }

    RaijuOverdrive raiju;
    RaijuOverdrive::Scratch raijuScratch() noexcept { return { scratchB.getWritePointer (0) }; }

    ShiParallelDrive shi;
    ShiParallelDrive::Scratch shiScratch() noexcept { return { scratchB.getWritePointer (0) }; }

    //==============================================================================
    // Amp entry, the 7170 and 777 preamps and their tone stacks (AmpPreamps.cpp).
    // Values the amp entry works out once per block for the preamp and the power amp.
    struct AmpBlockValues
    {
        float presence = 0.0f, depth = 0.0f, bloomDb = 0.0f;
        bool toneMoving = false;
        int midPosition = 4;
    };

    void prepareAmpModels();
    void resetAmpModels (double rate);
    void initialiseToneRamps (const ProcessParams& params);
    void designPreampFixedFilters();
    void designPreampFilters (const ProcessParams& params);
    AmpBlockValues processAmpEntry (float* x, int n, const ProcessParams& params);
    static void processAmpEntryPair (AmpChannelState& a, float* xa, AmpChannelState& b, float* xb, int n,
                                     const ProcessParams& params, AmpBlockValues& va, AmpBlockValues& vb);
    template <int C>
    static void ampEntryChains (const std::array<AmpChannelState*, (size_t) C>& chains, const AmpDsp::ChainSamples<C>& xs,
                                int n, const ProcessParams& params, const std::array<AmpBlockValues*, (size_t) C>& blockValues);
    void processPreamp7170 (float* x, int n, const ProcessParams& params, AmpBlockValues& values);
    static void processPreamp7170Pair (AmpChannelState& a, float* xa, AmpChannelState& b, float* xb, int n,
                                       const ProcessParams& params, AmpBlockValues& va, AmpBlockValues& vb);
    template <int C>
    struct Preamp7170Run;
    template <int C>
    static void preamp7170Chains (const std::array<AmpChannelState*, (size_t) C>& chains, const AmpDsp::ChainSamples<C>& xs,
                                  int n, const ProcessParams& params, const std::array<AmpBlockValues*, (size_t) C>& blockValues);
    void updateToneStack7170 (float bass, float mid, float treble);

    AmpDsp::PeakFollower envelopeFollower;
    Ramp bassRamp, midRamp, trebleRamp;
    bool toneRampsReady = false;
    Ramp tightRamp, brightRamp;
    Filter brightShelf;

    Filter tightPeak;
    Ramp s0Ramp;
    GainStage stage1Gain, stage2Gain, stage3Gain;
    Filter preampPeak7170, postS1Hpf, postS1Lpf;
    Ramp s4Ramp;
    GainStage preBloomGain, postBloomGain;
    Filter bassCut7170, bassBoost7170, midPeak7170, airPeak7170, lowPeak7170, trebleFilter7170;
    int blockTrebleMode = 0;

    Preamp777 preamp777;
    void processPreamp777 (float* x, int n, const ProcessParams& params, const AmpBlockValues& values);

    //==============================================================================
    // Power amplifier, sag, presence, depth and amp output (AmpPowerAmp.cpp).
    void preparePowerAmp();
    void resetPowerAmp (double rate);
    void designPowerAmpFixedFilters();
    void designPowerAmpFilters();
    void processPowerAmp (float* x, int n, const ProcessParams& params, const AmpBlockValues& values);
    static void processPowerAmpPair (AmpChannelState& a, float* xa, AmpChannelState& b, float* xb, int n,
                                     const ProcessParams& params, const AmpBlockValues& va, const AmpBlockValues& vb);
    template <int C>
    static void powerAmpChains (const std::array<AmpChannelState*, (size_t) C>& chains, const AmpDsp::ChainSamples<C>& xs,
                                int n, const ProcessParams& params,
                                const std::array<const AmpBlockValues*, (size_t) C>& blockValues);
    void designPresenceAndOutput (const ProcessParams& params, const AmpBlockValues& values);
    void runPowerAmpOutput (float* x, int n, int midPosition);
    static void runPowerAmpOutputPair (AmpChannelState& a, float* xa, AmpChannelState& b, float* xb, int n, int midPosition);
    bool voicingRunsAsWavefront() const noexcept;
    std::array<AmpDsp::Biquad*, 20> voicingSeries (int midPosition) noexcept;
    void processSag777 (float* x, int n, float peak);
    void processSag7170 (float* x, int n);
    float powerTubePosition() const noexcept;

    Ramp powerTubeRamp, presenceRamp, depthRamp;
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
};
