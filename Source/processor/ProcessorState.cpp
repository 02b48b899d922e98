#include "JoxtramAudioProcessor.h"

void JoxtramAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void JoxtramAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    stateRestored.store (true);

    if (data == nullptr || sizeInBytes <= 8)
        return;

    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType()))
        return;

    apvts.replaceState (juce::ValueTree::fromXml (*xml));

    for (auto* flag : { &generalDirty, &toneStackDirty, &powerAmpDirty, &cabDirty, &cabEqDirty, &rackDirty })
        flag->store (true);
    armResetCountdown();
    requestModifiedCheck();
}
