#include "JoxtramAudioProcessor.h"

const std::array<const char*, JoxtramAudioProcessor::numRawParams>& JoxtramAudioProcessor::getRawParameterIds()
{
    static const std::array<const char*, numRawParams> ids {
        "inputGain", "tabBypassPedals", "tabBypassAmp", "tabBypassCab",
        "tabBypassSfx", "unmudOn", "unmudThresh", "monoStereoMode",
        "cabEqBypass", "cabEqHPF", "cabEqLPF", "eq60",
        "eq125", "eq250", "eq500", "eq1k",
        "eq2k", "eq4k", "eq8k", "kleanSagOn",
        "amp7170SagOn", "kleanHPF", "amp7170HPF", "kleanBright",
        "amp7170Bright", "ampKleanOutput", "amp7170Output", "cab1Index",
        "cab2Index", "cab1Delay", "cab2Delay", "delayRackSync",
        "delayRackTime", "delayRackDivision", "delayRackFeedback", "delayRackModMode",
        "delayRackModDepth", "delayRackStereoMode", "delayRackMix", "delayRackLevel",
        "delayRackOn", "reverbRackPredelay", "reverbRackDecay", "reverbRackShimmer",
        "reverbRackHpf", "reverbRackLpf", "reverbRackMix", "reverbRackOn",
        "reverbRackDevLiteDamping", "reverbRackDevLiteWet", "reverbRackDevLiteDry", "reverbRackDevLiteWidth",
        "reverbRackDevLiteAttack", "reverbRackDevLiteEarlyDiffusion", "reverbRackDevLiteLateDiffusion", "reverbRackDevLiteModRate",
        "reverbRackDevLiteModDepth", "reverbRackDevLiteBassMult", "reverbRackDevLiteBassXover", "reverbRackDevLiteInputTone",
        "reverbRackDevLiteTailTone", "reverbRackDevLiteVoicing", "reverbRackDevLiteLayoutSeed", "reverbRackDevLiteAperture",
        "reverbRackDevLiteInputDrive", "reverbRackDevLiteDecayMinSeconds", "reverbRackDevLiteDecayMidSeconds", "reverbRackDevLiteDecayMaxSeconds",
        "reverbRackDevLiteBandwidth", "reverbRackDevLiteInputAp1Ms", "reverbRackDevLiteInputAp1Gain", "reverbRackDevLiteInputAp2Ms",
        "reverbRackDevLiteInputAp2Gain", "reverbRackDevLiteInputAp3Ms", "reverbRackDevLiteInputAp3Gain", "reverbRackDevLiteLoopMs",
        "reverbRackDevLiteTapLMs", "reverbRackDevLiteTapRMs", "reverbRackDevLiteLoopAp1Ms", "reverbRackDevLiteLoopAp1Gain",
        "reverbRackDevLiteLoopAp2Ms", "reverbRackDevLiteLoopAp2Gain", "reverbRackDevLiteLoopAp3Ms", "reverbRackDevLiteLoopAp3Gain",
        "reverbRackDevLiteLfoDepthMs", "reverbRackDevLiteSideApMs", "reverbRackDevLiteSideApGain", "reverbRackDevLiteEarlyTap1Ms",
        "reverbRackDevLiteEarlyTap2Ms", "reverbRackDevLiteEarlyTap3Ms", "reverbRackDevLiteEarlyTap4Ms", "reverbRackDevLiteEarlyMix",
        "reverbRackDevLiteEarlyGainA", "reverbRackDevLiteEarlyGainB", "reverbRackDevLiteEarlyGainC", "reverbRackDevLiteEarlyGainD",
        "reverbRackDevLiteEarlyPolarity", "reverbRackDevLiteSeasonTapMs", "reverbRackDevLiteSeasonMix", "reverbRackDevLiteSeasonTap2Ms",
        "reverbRackDevLiteSeasonMix2", "reverbRackDevLiteSeasonPolarity", "reverbRackDevLiteHadamardFlavor", "reverbRackDevLiteOutputPolarity",
        "reverbRackDevLiteSideTone", "reverbRackDevLiteOutputTone", "reverbRackDevLiteFeedbackFloor", "reverbRackDevLiteFeedbackCeiling",
        "reverbRackDevLiteTailExtSend", "reverbRackDevLiteTailExtMix", "reverbRackDevLiteTailExtRt60", "reverbRackDevLiteTailExtDamping",
        "reverbRackDevLiteTailExtDelayMs", "reverbRackDevLiteTailExtDiffusion", "reverbRackDevAudibleLengthDebug", "chorusRackRate",
        "chorusRackDepth", "chorusRackMix", "chorusRackPrePost", "chorusRackOn",
    };
    return ids;
}

void JoxtramAudioProcessor::cacheRawParameterPointers()
{
    const auto& ids = getRawParameterIds();
    for (size_t i = 0; i < ids.size(); ++i)
        rawParams[i] = apvts.getRawParameterValue (ids[i]);
}

bool JoxtramAudioProcessor::consumeResetCountdown() noexcept
{
    auto value = resetCountdown.load();
    while (value > 0)
        if (resetCountdown.compare_exchange_weak (value, value - 1))
            return true;
    return false;
}

void JoxtramAudioProcessor::requestModifiedCheck()
{
    if (! modifiedCheckRequested.exchange (true))
        triggerAsyncUpdate();
}

void JoxtramAudioProcessor::requestChangeMessage()
{
    if (! changeMessageRequested.exchange (true))
        triggerAsyncUpdate();
}

static bool isDevOnlyId (const juce::String& id)
{
    return id.startsWithIgnoreCase ("reverbRackDevLite") || id.equalsIgnoreCase ("reverbRackDevAudibleLengthDebug");
}

void JoxtramAudioProcessor::parameterChanged (const juce::String& parameterID, float)
{
    const auto devOnly = isDevOnlyId (parameterID);

    if (parameterID.startsWith ("cabEq") || parameterID.startsWith ("eq") || parameterID == "unmudThresh")
    {
        cabEqDirty.store (true);
        if (! devOnly)
            requestModifiedCheck();
        return;
    }

    if (parameterID.startsWith ("delayRack") || parameterID.startsWith ("reverbRack") || parameterID.startsWith ("chorusRack"))
    {
        rackDirty.store (true);
        if (! devOnly)
            requestModifiedCheck();
        return;
    }

    if (parameterID == "kleanBass" || parameterID == "kleanMid" || parameterID == "kleanTreble"
        || parameterID == "amp7170Bass" || parameterID == "amp7170Mid" || parameterID == "amp7170Treble")
        toneStackDirty.store (true);
    else if (parameterID == "kleanPresence" || parameterID == "kleanDepth"
             || parameterID == "amp7170Presence" || parameterID == "amp7170Depth")
        powerAmpDirty.store (true);
    else if (parameterID.startsWith ("cab") || parameterID.contains ("Room"))
        cabDirty.store (true);
    else
        generalDirty.store (true);

    if (parameterID == "cab1Index" || parameterID == "cab2Index")
    {
        const auto i1 = rawParams[rawCab1Index] != nullptr ? (int) rawParams[rawCab1Index]->load() : 1;
        const auto i2 = rawParams[rawCab2Index] != nullptr ? (int) rawParams[rawCab2Index]->load() : 1;
        chainA.setCabFactoryIndices (i1, i2);
        chainB.setCabFactoryIndices (i1, i2);
        triggerAsyncUpdate();
    }

    if (! devOnly)
        requestModifiedCheck();
}

void JoxtramAudioProcessor::updateAllCabKernels()
{
    // Kernels are built on the message thread; a host may be re-preparing the chains on
    // another thread at the same moment.
    std::lock_guard<std::mutex> lock (lifecycleMutex);
    chainA.getCab (1).updateKernel();
    chainA.getCab (2).updateKernel();
    chainB.getCab (1).updateKernel();
    chainB.getCab (2).updateKernel();
}

void JoxtramAudioProcessor::handleAsyncUpdate()
{
    updateAllCabKernels();

    if (modifiedCheckRequested.exchange (false))
        updatePresetModified();

    if (changeMessageRequested.exchange (false))
        sendChangeMessage();
}
