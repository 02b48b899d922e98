#pragma once

#include "ParameterIds.h"
#include "ReverbDevParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

// Developer constants of the 7170 amplifier, edited by the editor's developer panel on
// the message thread through the processor (JoxtramAudioProcessor::setAmpDevTuning, where
// the hand-over to the audio thread is described) and copied by the audio thread during
// a full refresh.
struct AmpDevTuning
{
    std::atomic<float> s1 { 2.3f };
    std::atomic<float> s2 { 1.3f };
    std::atomic<float> s3 { 2.0f };
    std::atomic<bool> s4StageOn { true };
    std::atomic<float> s4Gain { 0.9f };
    std::atomic<float> s4Sat { 2.3f };
    std::atomic<float> s0Gain { 0.0f };
    std::atomic<float> hpfAfterS1 { 150.0f };
    std::atomic<float> lpfAfterS1 { 7500.0f };
    std::atomic<float> inverterGain { 1.1f };
    std::atomic<float> preBloomMult { 0.3f };
    std::atomic<float> postBloomMult { 0.3f };
    std::atomic<bool> newTriode { true };
    std::atomic<bool> hideCabEqText { true };
    std::atomic<int32_t> midPosition { 4 };
    std::atomic<int32_t> trebleMode { 0 };
};

// The plain record of every setting the audio chain reads, refreshed on the audio
// thread from the parameters' atomic values. No heap memory, copied by value.
struct ProcessParams
{
    // The raw values the full refresh reads, one pointer per parameter at its row of the
    // parameter table (ParameterTable.h); a row that feeds no field keeps a null pointer.
    struct PointerTable
    {
        bool bound = false;
        std::array<std::atomic<float>*, std::size (ParameterIds::all)> values {};
    };

    ProcessParams() = default;

    void bindParameterPointers (juce::AudioProcessorValueTreeState& tree);
    void readParameters (juce::AudioProcessorValueTreeState& tree);

    float inputGain = 0.0f;
    float ampGain = 0.0f;
    float ampVol2Bloom = 0.0f;
    float ampBass = 0.0f;
    float ampMid = 0.0f;
    float ampTreble = 0.0f;
    float ampMaster = 0.0f;
    float ampSagAmount = 0.0f;
    float ampPresence = 0.0f;
    float ampDepth = 0.0f;
    float outputGain = 0.0f;
    float gateThreshold = 0.0f;
    bool ampBright = false;
    bool channelSwitch = false;
    bool ampHpf = true;
    bool tsDriveMode = false;
    bool overdrivePedalVintageMode = false;
    bool dynaCompMode = false;
    bool ampPowerAmp6L6 = true;
    bool ampDjent = false;
    float hpfInputNew = 140.0f;
    float preampLowPassFreq = 7500.0f;
    float preampHighPassFreq = 150.0f;
    float ampKleanOutput = 0.0f;
    float amp7170Output = 0.0f;
    float devS1 = 2.3f;
    float devS2 = 1.3f;
    float devS3 = 2.0f;
    bool devS4StageOn = true;
    float devS4Gain = 0.9f;
    float devS4Sat = 2.3f;
    float devS0Gain = 0.0f;
    float devInverterGain = 1.1f;
    float devPreBloomMult = 0.3f;
    float devPostBloomMult = 0.3f;
    bool devNewTriode = true;
    int32_t devMidPosition = 4;
    int32_t devTrebleMode = 0;
    float overdrivePedalVolume = 0.0f;
    float overdrivePedalDrive = 5.0f;
    float overdrivePedalTone = 5.0f;
    float overdrivePedalBite = 5.0f;
    float compPedalCompression = 5.0f;
    float compPedalOutput = 0.0f;
    float joxDriveDb = 0.0f;
    float joxAmount = 0.0f;
    float joxFreq = 1000.0f;
    bool joxOn = false;
    bool safeMode = false;
    int32_t cab1Index = 1;
    int32_t cab2Index = 2;
    bool cab1On = true;
    bool cab2On = true;
    float cab1Vol = 0.0f;
    float cab2Vol = 0.0f;
    bool cab1PhaseFlip = false;
    bool cab2PhaseFlip = false;
    float cab1Delay = 0.0f;
    float cab2Delay = 0.0f;
    float cabBlend = 0.0f;
    bool cabBypass = false;
    float shortRoomMix = 0.0f;
    bool delayRackOn = false;
    bool reverbRackOn = false;
    bool chorusRackOn = false;
    float delayRackTime = 250.0f;
    float delayRackFeedback = 0.3f;
    float delayRackLevel = 0.0f;
    float delayRackMix = 0.25f;
    float delayRackModDepth = 0.5f;
    bool delayRackModMode = false;
    bool delayRackStereoMode = true;
    float reverbRackPredelay = 22.0f;
    float reverbRackDecay = 0.5f;
    float reverbRackMix = 0.25f;
    float reverbRackHpf = 100.0f;
    float reverbRackLpf = 6000.0f;
    float reverbRackShimmer = 0.0f;
    // The reverb developer fields, in table order, each initialised to its fallback.
#define JOXTRAM_DECLARE_REVERB_DEV_FIELD(id, name, start, end, interval, defaultValue, text, fallback, ...) float id = fallback;
    JOXTRAM_REVERB_DEV_PARAMETERS (JOXTRAM_DECLARE_REVERB_DEV_FIELD)
#undef JOXTRAM_DECLARE_REVERB_DEV_FIELD
    bool reverbRackDevAudibleLengthDebug = false;
    float chorusRackRate = 0.15f;
    float chorusRackDepth = 0.25f;
    float chorusRackMix = 0.5f;
    bool chorusRackPrePost = true;
    bool delayRackSync = false;
    int32_t delayRackDivision = 5;
    float hostBpm = 120.0f;
    bool transportStarted = false;
    bool monoStereoMode = false;
    bool tabBypassPedals = false;
    bool tabBypassCab = false;
    bool tabBypassSfx = false;
    bool tabBypassAmp = false;
    PointerTable pointers;
};
