#include "JoxtramAudioProcessor.h"

const std::array<const char*, ParameterTable::numRawParams>& JoxtramAudioProcessor::getRawParameterIds()
{
    return ParameterTable::rawParameterIds;
}

void JoxtramAudioProcessor::cacheRawParameterPointers()
{
    const auto& ids = getRawParameterIds();
    for (size_t i = 0; i < ids.size(); ++i)
        rawParams[i] = apvts.getRawParameterValue (ids[i]);
    bindRackReads();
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

void JoxtramAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    parameterChangeCount.fetch_add (1);

    // The value is in place already. The change is announced after its family's flag: a
    // block that sees the announcement, and so takes every setting at once, finds the flag
    // raised too. Announced first, it could settle the block on the old settings and leave
    // the change to glide in at the next one.
    auto raise = [this] (std::atomic<bool>& familyFlag)
    {
        familyFlag.store (true);
        settingsChanged.store (true, std::memory_order_release);
    };

    const auto devOnly = isDevOnlyParameterId (parameterID);

    // The rack hears the rows the parameter table marks as its own (.rack()).
    if (ParameterTable::isReadByRack (parameterID.toRawUTF8()))
    {
        raise (rackDirty);
        if (! devOnly)
            requestModifiedCheck();
        return;
    }

    if (parameterID.startsWith ("cabEq") || parameterID.startsWith ("eq") || parameterID == "unmudThresh")
    {
        raise (cabEqDirty);
        if (! devOnly)
            requestModifiedCheck();
        return;
    }

    if (parameterID == "kleanBass" || parameterID == "kleanMid" || parameterID == "kleanTreble"
        || parameterID == "amp7170Bass" || parameterID == "amp7170Mid" || parameterID == "amp7170Treble")
        raise (toneStackDirty);
    else if (parameterID == "kleanPresence" || parameterID == "kleanDepth"
             || parameterID == "amp7170Presence" || parameterID == "amp7170Depth")
        raise (powerAmpDirty);
    else if (parameterID.startsWith ("cab") || parameterID.contains ("Room"))
        raise (cabDirty);
    else
        raise (generalDirty);

    if (parameterID == "cab1Index" || parameterID == "cab2Index")
    {
        const auto i1 = rawParams[rawCab1Index] != nullptr ? (int) rawParams[rawCab1Index]->load() : 1;
        const auto i2 = rawParams[rawCab2Index] != nullptr ? (int) rawParams[rawCab2Index]->load() : 1;
        chainA.setCabFactoryIndices (i1, i2);
        chainB.setCabFactoryIndices (i1, i2);

        // Another factory cab chosen for a cab gives up the stored choice kept for it.
        const auto cab = parameterID == "cab2Index" ? 1 : 0;
        if (juce::roundToInt (newValue) != juce::roundToInt (keptCabFactoryIndex[(size_t) cab].load()))
            keptCabChoice[(size_t) cab].store (false);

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
