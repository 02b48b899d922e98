#include "JoxtramAudioProcessor.h"

namespace
{
struct DevField
{
    float ProcessParams::*field;
    float fallback;
};

// The reverb's developer fields in the order of the raw pointer cache.
const DevField reverbDevFields[] = {
    { &ProcessParams::reverbRackDevLiteDamping, 0.3f },
    { &ProcessParams::reverbRackDevLiteWet, 1.0f },
    { &ProcessParams::reverbRackDevLiteDry, 0.0f },
    { &ProcessParams::reverbRackDevLiteWidth, 1.8f },
    { &ProcessParams::reverbRackDevLiteAttack, 0.5f },
    { &ProcessParams::reverbRackDevLiteEarlyDiffusion, 0.72f },
    { &ProcessParams::reverbRackDevLiteLateDiffusion, 1.0f },
    { &ProcessParams::reverbRackDevLiteModRate, 0.23f },
    { &ProcessParams::reverbRackDevLiteModDepth, 0.6f },
    { &ProcessParams::reverbRackDevLiteBassMult, 1.6f },
    { &ProcessParams::reverbRackDevLiteBassXover, 0.34f },
    { &ProcessParams::reverbRackDevLiteInputTone, 0.62f },
    { &ProcessParams::reverbRackDevLiteTailTone, 0.54f },
    { &ProcessParams::reverbRackDevLiteVoicing, 0.5f },
    { &ProcessParams::reverbRackDevLiteLayoutSeed, 1.0f },
    { &ProcessParams::reverbRackDevLiteAperture, 1.0f },
    { &ProcessParams::reverbRackDevLiteInputDrive, 1.25f },
    { &ProcessParams::reverbRackDevLiteDecayMinSeconds, 0.1f },
    { &ProcessParams::reverbRackDevLiteDecayMidSeconds, 3.0f },
    { &ProcessParams::reverbRackDevLiteDecayMaxSeconds, 10.0f },
    { &ProcessParams::reverbRackDevLiteBandwidth, 0.78f },
    { &ProcessParams::reverbRackDevLiteInputAp1Ms, 3.38f },
    { &ProcessParams::reverbRackDevLiteInputAp1Gain, 0.75f },
    { &ProcessParams::reverbRackDevLiteInputAp2Ms, 5.96f },
    { &ProcessParams::reverbRackDevLiteInputAp2Gain, 0.7f },
    { &ProcessParams::reverbRackDevLiteInputAp3Ms, 8.25f },
    { &ProcessParams::reverbRackDevLiteInputAp3Gain, 0.62f },
    { &ProcessParams::reverbRackDevLiteLoopMs, 57.0f },
    { &ProcessParams::reverbRackDevLiteTapLMs, 57.0f },
    { &ProcessParams::reverbRackDevLiteTapRMs, 24.4f },
    { &ProcessParams::reverbRackDevLiteLoopAp1Ms, 37.57f },
    { &ProcessParams::reverbRackDevLiteLoopAp1Gain, -0.68f },
    { &ProcessParams::reverbRackDevLiteLoopAp2Ms, 30.0f },
    { &ProcessParams::reverbRackDevLiteLoopAp2Gain, 0.56f },
    { &ProcessParams::reverbRackDevLiteLoopAp3Ms, 73.0f },
    { &ProcessParams::reverbRackDevLiteLoopAp3Gain, -0.3f },
    { &ProcessParams::reverbRackDevLiteLfoDepthMs, 1.5f },
    { &ProcessParams::reverbRackDevLiteSideApMs, 2.25f },
    { &ProcessParams::reverbRackDevLiteSideApGain, 0.45f },
    { &ProcessParams::reverbRackDevLiteEarlyTap1Ms, 1.88f },
    { &ProcessParams::reverbRackDevLiteEarlyTap2Ms, 4.1f },
    { &ProcessParams::reverbRackDevLiteEarlyTap3Ms, 6.96f },
    { &ProcessParams::reverbRackDevLiteEarlyTap4Ms, 8.6f },
    { &ProcessParams::reverbRackDevLiteEarlyMix, 0.22f },
    { &ProcessParams::reverbRackDevLiteEarlyGainA, 0.55f },
    { &ProcessParams::reverbRackDevLiteEarlyGainB, 0.35f },
    { &ProcessParams::reverbRackDevLiteEarlyGainC, 0.25f },
    { &ProcessParams::reverbRackDevLiteEarlyGainD, 0.2f },
    { &ProcessParams::reverbRackDevLiteEarlyPolarity, -0.35f },
    { &ProcessParams::reverbRackDevLiteSeasonTapMs, 29.91f },
    { &ProcessParams::reverbRackDevLiteSeasonMix, 0.48f },
    { &ProcessParams::reverbRackDevLiteSeasonTap2Ms, 126.21f },
    { &ProcessParams::reverbRackDevLiteSeasonMix2, 0.16f },
    { &ProcessParams::reverbRackDevLiteSeasonPolarity, 0.62f },
    { &ProcessParams::reverbRackDevLiteHadamardFlavor, 1.0f },
    { &ProcessParams::reverbRackDevLiteOutputPolarity, 0.1f },
    { &ProcessParams::reverbRackDevLiteSideTone, 0.15f },
    { &ProcessParams::reverbRackDevLiteOutputTone, 0.29f },
    { &ProcessParams::reverbRackDevLiteFeedbackFloor, 0.0f },
    { &ProcessParams::reverbRackDevLiteFeedbackCeiling, 0.85f },
    { &ProcessParams::reverbRackDevLiteTailExtSend, 0.45f },
    { &ProcessParams::reverbRackDevLiteTailExtMix, 0.77f },
    { &ProcessParams::reverbRackDevLiteTailExtRt60, 4.5f },
    { &ProcessParams::reverbRackDevLiteTailExtDamping, 0.2f },
    { &ProcessParams::reverbRackDevLiteTailExtDelayMs, 90.0f },
    { &ProcessParams::reverbRackDevLiteTailExtDiffusion, 1.0f },};

static_assert (std::size (reverbDevFields) == 66);
} // namespace

void JoxtramAudioProcessor::refreshProcessParams (bool forceCabEq)
{
    auto& p = processParams;
    p.readParameters (apvts);

    p.devS1 = ampDevTuning.s1.load (std::memory_order_relaxed);
    p.devS2 = ampDevTuning.s2.load (std::memory_order_relaxed);
    p.devS3 = ampDevTuning.s3.load (std::memory_order_relaxed);
    p.devS4StageOn = ampDevTuning.s4StageOn.load (std::memory_order_relaxed);
    p.devS4Gain = ampDevTuning.s4Gain.load (std::memory_order_relaxed);
    p.devS4Sat = ampDevTuning.s4Sat.load (std::memory_order_relaxed);
    p.devS0Gain = ampDevTuning.s0Gain.load (std::memory_order_relaxed);
    p.devInverterGain = ampDevTuning.inverterGain.load (std::memory_order_relaxed);
    p.devPreBloomMult = ampDevTuning.preBloomMult.load (std::memory_order_relaxed);
    p.devPostBloomMult = ampDevTuning.postBloomMult.load (std::memory_order_relaxed);
    p.devNewTriode = ampDevTuning.newTriode.load (std::memory_order_relaxed);
    p.devMidPosition = ampDevTuning.midPosition.load (std::memory_order_relaxed);
    p.devTrebleMode = ampDevTuning.trebleMode.load (std::memory_order_relaxed);

    if (getTotalNumInputChannels() == 1 && getTotalNumOutputChannels() == 1)
        p.delayRackStereoMode = false;

    const auto amp7170 = p.channelSwitch;
    p.ampHpf = readRawBool (rawParams[amp7170 ? rawAmp7170HPF : rawKleanHPF]);
    p.ampBright = readRawBool (rawParams[amp7170 ? rawAmp7170Bright : rawKleanBright]);

    if (amp7170)
        p.ampSagAmount = readRawBool (rawParams[rawAmp7170SagOn]) ? 6.0f : 0.0f;
    else
        p.ampSagAmount = readRawBool (rawParams[rawKleanSagOn]) ? 7.0f : 4.0f;

    p.ampKleanOutput = readRawFloat (rawParams[rawAmpKleanOutput], 0.0f);
    p.amp7170Output = readRawFloat (rawParams[rawAmp7170Output], 0.0f);

    if (amp7170)
    {
        p.preampHighPassFreq = juce::jlimit (20.0f, 20000.0f, ampDevTuning.hpfAfterS1.load (std::memory_order_relaxed));
        p.preampLowPassFreq = juce::jlimit (20.0f, 20000.0f, ampDevTuning.lpfAfterS1.load (std::memory_order_relaxed));
    }

    if (p.tabBypassPedals)
        p.tsDriveMode = p.dynaCompMode = p.joxOn = false;
    if (p.tabBypassCab)
        p.cabBypass = true;
    if (p.tabBypassSfx)
        p.delayRackOn = p.reverbRackOn = p.chorusRackOn = false;

    auto playing = false;
    if (auto* playHead = getPlayHead())
        if (const auto position = playHead->getPosition())
            playing = position->getIsPlaying();

    p.hostBpm = hostTempo.lastHostBpm;
    p.transportStarted = playing && ! wasPlaying;
    wasPlaying = playing;

    if (forceCabEq)
        cabEq.updateCoefficients (1, true);
}

void JoxtramAudioProcessor::refreshRackParams()
{
    auto& p = processParams;
    auto rawFloat = [this] (RawParam id, float fallback) { return readRawFloat (rawParams[id], fallback); };
    auto rawBool = [this] (RawParam id) { return readRawBool (rawParams[id]); };

    p.delayRackSync = rawBool (rawDelayRackSync);
    p.delayRackTime = rawFloat (rawDelayRackTime, 250.0f);
    p.delayRackDivision = juce::roundToInt (rawFloat (rawDelayRackDivision, 5.0f));
    p.delayRackFeedback = rawFloat (rawDelayRackFeedback, 0.3f);
    p.delayRackModMode = rawBool (rawDelayRackModMode);
    p.delayRackModDepth = rawFloat (rawDelayRackModDepth, 0.5f);
    p.delayRackStereoMode = (getTotalNumInputChannels() == 1 && getTotalNumOutputChannels() == 1)
                                ? false
                                : rawBool (rawDelayRackStereoMode);
    p.delayRackMix = rawFloat (rawDelayRackMix, 0.25f);
    p.delayRackLevel = rawFloat (rawDelayRackLevel, 0.0f);
    p.delayRackOn = rawBool (rawDelayRackOn);
    p.reverbRackPredelay = rawFloat (rawReverbRackPredelay, 22.0f);
    p.reverbRackDecay = rawFloat (rawReverbRackDecay, 0.5f);
    p.reverbRackShimmer = rawFloat (rawReverbRackShimmer, 0.0f);
    p.reverbRackHpf = rawFloat (rawReverbRackHpf, 100.0f);
    p.reverbRackLpf = rawFloat (rawReverbRackLpf, 6000.0f);
    p.reverbRackMix = rawFloat (rawReverbRackMix, 0.25f);
    p.reverbRackOn = rawBool (rawReverbRackOn);

    for (int i = 0; i < 66; ++i)
        p.*(reverbDevFields[i].field) = rawFloat ((RawParam) (rawReverbDevFirst + i), reverbDevFields[i].fallback);

    p.reverbRackDevAudibleLengthDebug = rawBool (rawReverbDevAudibleLengthDebug);
    p.chorusRackRate = rawFloat (rawChorusRackRate, 0.15f);
    p.chorusRackDepth = rawFloat (rawChorusRackDepth, 0.25f);
    p.chorusRackMix = rawFloat (rawChorusRackMix, 0.5f);
    p.chorusRackPrePost = rawBool (rawChorusRackPrePost);
    p.chorusRackOn = rawBool (rawChorusRackOn);
    p.tabBypassPedals = rawBool (rawTabBypassPedals);
    p.tabBypassAmp = rawBool (rawTabBypassAmp);
    p.tabBypassCab = rawBool (rawTabBypassCab);
    p.tabBypassSfx = rawBool (rawTabBypassSfx);

    if (p.tabBypassCab)
        p.cabBypass = true;
    if (p.tabBypassSfx)
        p.delayRackOn = p.reverbRackOn = p.chorusRackOn = false;

    p.hostBpm = hostTempo.lastHostBpm;
}

void JoxtramAudioProcessor::updateRack()
{
    rack.updateParameters (processParams, stereoSpec);
    // The start of playback re-primes the rack once; left set, it would re-prime it on
    // every later block and mute the reverb and chop the delay.
    processParams.transportStarted = false;
}

void JoxtramAudioProcessor::updateRackAndUnmud()
{
    updateRack();

    if (auto* threshold = rawParams[rawUnmudThresh])
    {
        const auto t = juce::jlimit (-24.0f, 0.0f, threshold->load (std::memory_order_relaxed));
        for (auto* unmud : { &unmudA, &unmudB })
        {
            unmud->thresholdInput = t;
            unmud->rangeInput = 12.0f;
        }
    }
}
