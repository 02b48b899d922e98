#include "JoxtramAudioProcessor.h"

#include "StateDocument.h"

juce::String JoxtramAudioProcessor::createComparableStateText()
{
    if (auto xml = createStoredStateXml())
        return xml->toString();
    return {};
}

void JoxtramAudioProcessor::setCurrentPresetPath (const juce::String& path)
{
    auto trimmed = path.trim();
    if (trimmed.isEmpty())
        trimmed = "Factory/Default";

    // Kept in the form it has after a trip through a stored document (element text comes
    // back with LF line ends and is trimmed), so a save after a restore writes the same bytes.
    const auto snapshot = StateDocument::normaliseSnapshotText (createComparableStateText());
    {
        const juce::ScopedLock lock (presetLock);
        currentPresetPath = trimmed;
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
    juce::String snapshot;
    bool snapshotValid = false;
    {
        const juce::ScopedLock lock (presetLock);
        snapshot = cleanSnapshot;
        snapshotValid = cleanSnapshotValid;
    }

    bool modified = false;
    if (snapshotValid)
        modified = StateDocument::normaliseSnapshotText (createComparableStateText()) != snapshot;

    if (presetModified.exchange (modified) != modified)
        changeMessageRequested.store (true);
}
