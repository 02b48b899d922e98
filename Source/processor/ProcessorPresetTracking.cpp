#include "JoxtramAudioProcessor.h"

juce::String JoxtramAudioProcessor::createComparableStateText()
{
    if (auto xml = apvts.copyState().createXml())
        return xml->toString();
    return {};
}

void JoxtramAudioProcessor::setCurrentPresetPath (const juce::String& path)
{
    const auto snapshot = createComparableStateText();
    {
        const juce::ScopedLock lock (presetLock);
        currentPresetPath = path.trim().isEmpty() ? juce::String ("Factory/Default") : path;
        cleanSnapshot = snapshot;
        cleanSnapshotValid = snapshot.isNotEmpty();
    }
    presetModified.store (false);
    requestChangeMessage();
}

juce::String JoxtramAudioProcessor::getCurrentPresetPath() const
{
    const juce::ScopedLock lock (presetLock);
    return currentPresetPath;
}

void JoxtramAudioProcessor::updatePresetModified()
{
    const auto now = createComparableStateText();
    bool modified = false;
    {
        const juce::ScopedLock lock (presetLock);
        modified = cleanSnapshotValid && now != cleanSnapshot;
    }
    if (presetModified.exchange (modified) != modified)
        changeMessageRequested.store (true);
}
