#pragma once

#include "AmpDsp.h"
#include "CabIRSlot.h"
#include "HistoryEraser.h"
#include "amp/CabinetSection.h"
#include "amp/InputStage.h"
#include "amp/KamiCompressor.h"
#include "amp/NoiseGate.h"
#include "amp/PowerAmp.h"
#include "amp/Preamp7170.h"
#include "amp/Preamp777.h"
#include "amp/RaijuOverdrive.h"
#include "amp/ShiParallelDrive.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

struct AmpChannelTestAccess;

// One mono amplifier chain: it owns its stages and runs them in order. In front of the
// amp, each stage is a class of its own (Source/dsp/amp): input gain and high-pass, gate,
// KAMI, RAIJU, SHI; then the amp entry (AmpChannelEntry.cpp), the 7170 or the 777 preamp
// (Source/dsp/amp), the power amp (Source/dsp/amp), and the cabinet section with ROOM
// (Source/dsp/amp). The chain reads its Settings and nothing else: each stage's own
// settings and the few values of the amp frame and entry.
class AmpChannelState
{
public:
    friend struct AmpChannelTestAccess;

    // Everything the chain reads for a block or a parameter pass.
    struct Settings
    {
        InputStage::Settings input;
        NoiseGate::Settings gate;
        KamiCompressor::Settings kami;
        RaijuOverdrive::Settings raiju;
        ShiParallelDrive::Settings shi;
        Preamp7170::Settings preamp7170;
        Preamp777::Settings preamp777;
        PowerAmp::Settings powerAmp;
        CabinetSection::Settings cabinets;

        // The amp frame: the amp tab (off, the amp, cabinets and ROOM fade out to the
        // pedals' signal) and the model switch (the chain fades across when it turns).
        bool ampOn = true;
        bool select7170 = true;

        // The amp entry: the knobs whose glides both preamps and the power amp read
        // (0..10), Tight (its ramp drives the 7170's stages and the power amp) and Bright
        // (the shelf in front of the preamp).
        float bass = 0.0f, mid = 0.0f, treble = 0.0f, presence = 0.0f, depth = 0.0f;
        bool tight = false;
        bool bright = false;
    };

    AmpChannelState();
    ~AmpChannelState();

    void prepare (const juce::dsp::ProcessSpec& processSpec);
    // Back to where a preparation leaves the chain, without allocating: every stage's
    // history, glide, fade and level as in a new chain (the next applyParameters then
    // takes the settings as the preparation's does); the cabinets keep their responses.
    void reset();
    // What the chain heard forgotten, its settings, designs, glides and responses kept: for
    // a chain that stops (the second one, while one chain plays). Inside the chain, each
    // stage that stops (a pedal switched off, the amp bypassed, a cabinet, ROOM, the model
    // not playing) forgets what it held by itself as it stops (see RestWatch).
    void clearHistory() noexcept;
    // The same spread over the blocks after the chain stops: beginForgetting forgets what
    // is small at once, and forget() clears the rest as far as a block's budget goes
    // (HistoryEraser), true once nothing of what the chain heard is left. The chain runs
    // again only once it has forgotten; until then its output would bring the note back.
    void beginForgetting() noexcept;
    bool forget (size_t& budget) noexcept;
    bool hasForgotten() const noexcept;
    void applyParameters (const Settings& settings, double sampleRate);
    // Instant: until it is turned off again, every glide of the chain (switches, knobs,
    // levels, the model and amp crossfades, the cabinets' responses) takes its new value at
    // once, and the filters are designed afresh. For a block that must sound settled from
    // its first sample; off, every glide has its length again.
    void setInstantGlides (bool instant);
    void process (const juce::dsp::ProcessContextReplacing<float>& context, const Settings& settings);

    // Two chains on one snapshot (the dual-mono road): each chain's output is what process()
    // gives it alone, but the two run their recursive passes side by side, so that one chain's
    // filter feedback waits while the other's computes.
    static void processPair (AmpChannelState& a, float* xa, AmpChannelState& b, float* xb, int n, const Settings& settings);

    void setCabFactoryIndices (int cab1Index, int cab2Index);
    void loadInitialCabKernels (int cab1Index, int cab2Index);
    void setCabIRSource (const CabIRSource* source);
    int getCabUserIndex (int cab) const;
    void setCabUserIndex (int cab, int index);

    CabIRSlot& getCab (int cab) noexcept { return cabinets.getCab (cab); }
    const CabIRSlot& getCab (int cab) const noexcept { return cabinets.getCab (cab); }

    static void sanitiseBlock (juce::dsp::AudioBlock<float>& block);
    // sanitiseBlock on two chains' blocks of n samples in one call.
    static void sanitisePair (float* a, float* b, int n) noexcept;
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
    using Ramp = juce::SmoothedValue<float>;

    // Blocks longer than this are rendered in slices while presence or depth glides, so
    // that their per-block designs stay fine-grained.
    static constexpr int presenceSubBlock = 64;

    bool isPrepared() const noexcept { return sampleRate > 0.0 && processSpec.maximumBlockSize > 0; }
    void renderSplit (float* x, int n, const Settings& settings);
    void renderBlock (float* x, int n, const Settings& settings);
    void updateAmpModel (const Settings& settings);
    void processAmpFrame (float* x, int n, const Settings& settings);
    AmpDsp::SwitchedStage beginAmpFrame (const float* x, int n, const Settings& settings);
    void runAmpFrame (float* x, int n, const Settings& settings, AmpDsp::SwitchedStage stage);
    void finishAmpFrame (float* x, int n, const Settings& settings, AmpDsp::SwitchedStage stage);
    void blendAmpFrame (float* x, int n, AmpDsp::SwitchedStage stage);

    // The dual-mono road: both chains' stages in turn, recursive passes paired.
    static void renderSplitPair (AmpChannelState& a, float* xa, AmpChannelState& b, float* xb, int n, const Settings& settings);
    static void renderBlockPair (AmpChannelState& a, float* xa, AmpChannelState& b, float* xb, int n, const Settings& settings);
    static void processAmpFramePair (AmpChannelState& a, float* xa, AmpChannelState& b, float* xb, int n,
                                     const Settings& settings);
    void applyChannelFade (float* x, int n);
    void clearAmpFrameHistory() noexcept;
    void beginForgettingAmpFrame() noexcept;
    void clearAmpHistory() noexcept;
    void clearEntryHistory() noexcept;
    void designVoicingFilters (const Settings& settings);
    void designFixedFilters();
    void initialiseAmpOnRamp (const Settings& settings);

    juce::dsp::ProcessSpec processSpec { 0.0, 0, 0 };
    bool fixedFiltersDirty = false;
    juce::AudioBuffer<float> scratchA, scratchB, ampDryBuffer;
    std::vector<float> envelopeBuffer, tightBuffer;

    Ramp channelFade, ampOnRamp;
    bool channelFadeReady = false, ampOnReady = false;
    RestWatch ampFrameRest;
    bool activeIs7170 = true, pendingIs7170 = true, channelFading = false;

    // Blocks rendered without further splitting; lets tests see the sub-block rule.
    uint64_t renderedBlocks = 0;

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
    // The amp entry (AmpChannelEntry.cpp): the input's envelope, the Bright shelf, Tight
    // and the glides of the knobs both preamps and the power amp read; then the 7170 or
    // the 777 preamp with its tone stack (Source/dsp/amp).
    // Values the amp entry works out once per block for the preamp and the power amp.
    struct AmpBlockValues
    {
        float presence = 0.0f, depth = 0.0f;
        bool toneMoving = false;
    };

    void prepareAmpEntry();
    void resetAmpEntry (double rate);
    void initialiseToneRamps (const Settings& settings);
    void designEntryFixedFilters();
    AmpBlockValues processAmpEntry (float* x, int n, const Settings& settings);
    static void processAmpEntryPair (AmpChannelState& a, float* xa, AmpChannelState& b, float* xb, int n,
                                     const Settings& settings, AmpBlockValues& va, AmpBlockValues& vb);
    template <int C>
    static void ampEntryChains (const std::array<AmpChannelState*, (size_t) C>& chains, const AmpDsp::ChainSamples<C>& xs,
                                int n, const Settings& settings, const std::array<AmpBlockValues*, (size_t) C>& blockValues);
    AmpToneKnobs toneKnobs (const AmpBlockValues& values) noexcept { return { bassRamp, midRamp, trebleRamp, values.toneMoving }; }

    AmpDsp::PeakFollower envelopeFollower;
    Ramp bassRamp, midRamp, trebleRamp, presenceRamp, depthRamp;
    bool toneRampsReady = false;
    Ramp tightRamp, brightRamp;
    Filter brightShelf;

    Preamp7170 preamp7170;
    Preamp7170::Entry preamp7170Entry (const AmpBlockValues& values) noexcept
    {
        return { envelopeBuffer.data(), tightBuffer.data(), tightRamp.getCurrentValue(), toneKnobs (values) };
    }
    Preamp7170::Scratch preamp7170Scratch() noexcept { return { scratchB.getWritePointer (0) }; }

    Preamp777 preamp777;

    //==============================================================================
    // The power amp (Source/dsp/amp), with the amp entry's envelope, Tight and knob glides
    // and the 7170's bands that run in its output voicing.
    PowerAmp powerAmp;
    PowerAmp::Drive powerAmpDrive (const AmpBlockValues& values) noexcept
    {
        return { activeIs7170, envelopeBuffer.data(), tightBuffer.data(), values.presence, values.depth,
                 activeIs7170 ? preamp7170.outputBands() : Preamp7170::OutputBands {} };
    }
    PowerAmp::Scratch powerAmpScratch() noexcept { return { scratchA.getWritePointer (0), scratchB.getWritePointer (0) }; }
};
