#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

// Developer constants of the 7170 amplifier, edited in place by the editor's developer
// panel on the message thread and copied by the audio thread during a full refresh.
// Each field is a relaxed atomic so the two threads never race on a plain value.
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
    std::atomic<bool> cabEqTextHidden { true };
    std::atomic<int32_t> midPosition { 4 };
    std::atomic<int32_t> trebleMode { 0 };
};

// The plain record of every setting the audio chain reads, refreshed on the audio
// thread from the parameters' atomic values. No heap memory, copied by value.
struct ProcessParams
{
    static constexpr int numPointers = 152;

    struct PointerTable
    {
        bool bound = false;
        std::array<std::atomic<float>*, numPointers> values {};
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
    float reverbRackDevLiteDamping = 0.3f;
    float reverbRackDevLiteWet = 1.0f;
    float reverbRackDevLiteDry = 0.0f;
    float reverbRackDevLiteWidth = 1.8f;
    float reverbRackDevLiteAttack = 0.5f;
    float reverbRackDevLiteEarlyDiffusion = 0.72f;
    float reverbRackDevLiteLateDiffusion = 1.0f;
    float reverbRackDevLiteModRate = 0.23f;
    float reverbRackDevLiteModDepth = 0.6f;
    float reverbRackDevLiteBassMult = 1.6f;
    float reverbRackDevLiteBassXover = 0.34f;
    float reverbRackDevLiteInputTone = 0.62f;
    float reverbRackDevLiteTailTone = 0.54f;
    float reverbRackDevLiteVoicing = 0.5f;
    float reverbRackDevLiteLayoutSeed = 1.0f;
    float reverbRackDevLiteAperture = 1.0f;
    float reverbRackDevLiteInputDrive = 1.25f;
    float reverbRackDevLiteDecayMinSeconds = 0.1f;
    float reverbRackDevLiteDecayMidSeconds = 3.0f;
    float reverbRackDevLiteDecayMaxSeconds = 10.0f;
    float reverbRackDevLiteBandwidth = 0.78f;
    float reverbRackDevLiteInputAp1Ms = 3.38f;
    float reverbRackDevLiteInputAp1Gain = 0.75f;
    float reverbRackDevLiteInputAp2Ms = 5.96f;
    float reverbRackDevLiteInputAp2Gain = 0.7f;
    float reverbRackDevLiteInputAp3Ms = 8.25f;
    float reverbRackDevLiteInputAp3Gain = 0.62f;
    float reverbRackDevLiteLoopMs = 57.0f;
    float reverbRackDevLiteTapLMs = 57.0f;
    float reverbRackDevLiteTapRMs = 24.4f;
    float reverbRackDevLiteLoopAp1Ms = 37.57f;
    float reverbRackDevLiteLoopAp1Gain = -0.68f;
    float reverbRackDevLiteLoopAp2Ms = 30.0f;
    float reverbRackDevLiteLoopAp2Gain = 0.56f;
    float reverbRackDevLiteLoopAp3Ms = 73.0f;
    float reverbRackDevLiteLoopAp3Gain = -0.3f;
    float reverbRackDevLiteLfoDepthMs = 1.5f;
    float reverbRackDevLiteSideApMs = 2.25f;
    float reverbRackDevLiteSideApGain = 0.45f;
    float reverbRackDevLiteEarlyTap1Ms = 1.88f;
    float reverbRackDevLiteEarlyTap2Ms = 4.1f;
    float reverbRackDevLiteEarlyTap3Ms = 6.96f;
    float reverbRackDevLiteEarlyTap4Ms = 8.6f;
    float reverbRackDevLiteEarlyMix = 0.22f;
    float reverbRackDevLiteEarlyGainA = 0.55f;
    float reverbRackDevLiteEarlyGainB = 0.35f;
    float reverbRackDevLiteEarlyGainC = 0.25f;
    float reverbRackDevLiteEarlyGainD = 0.2f;
    float reverbRackDevLiteEarlyPolarity = -0.35f;
    float reverbRackDevLiteSeasonTapMs = 29.91f;
    float reverbRackDevLiteSeasonMix = 0.48f;
    float reverbRackDevLiteSeasonTap2Ms = 126.21f;
    float reverbRackDevLiteSeasonMix2 = 0.16f;
    float reverbRackDevLiteSeasonPolarity = 0.62f;
    float reverbRackDevLiteHadamardFlavor = 1.0f;
    float reverbRackDevLiteOutputPolarity = 0.1f;
    float reverbRackDevLiteSideTone = 0.15f;
    float reverbRackDevLiteOutputTone = 0.29f;
    float reverbRackDevLiteFeedbackFloor = 0.0f;
    float reverbRackDevLiteFeedbackCeiling = 0.85f;
    float reverbRackDevLiteTailExtSend = 0.45f;
    float reverbRackDevLiteTailExtMix = 0.77f;
    float reverbRackDevLiteTailExtRt60 = 4.5f;
    float reverbRackDevLiteTailExtDamping = 0.2f;
    float reverbRackDevLiteTailExtDelayMs = 90.0f;
    float reverbRackDevLiteTailExtDiffusion = 1.0f;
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
