#include "JoxtramAudioProcessor.h"

#include "StateDocument.h"

std::unique_ptr<juce::XmlElement> JoxtramAudioProcessor::createStoredStateXml()
{
    auto state = apvts.copyState();
    StateDocument::stripSessionOnlyState (state);

    auto xml = state.createXml();
    if (xml == nullptr)
        return {};

    const auto cab1 = getCabUserIRIndex (1);
    const auto cab2 = getCabUserIRIndex (2);
    StateDocument::writeUserIRElement (*xml, StateDocument::userIRStateTag, getStoredUserIRElement (cab1 > 0, cab1, cab2 > 0, cab2));
    return xml;
}

void JoxtramAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto xml = createStoredStateXml();
    if (xml == nullptr)
        return;

    juce::String path, snapshot;
    bool snapshotValid = false;
    {
        const juce::ScopedLock lock (presetLock);
        path = currentPresetPath;
        snapshot = cleanSnapshot;
        snapshotValid = cleanSnapshotValid;
    }

    StateDocument::writePresetRecord (*xml, path, snapshotValid, snapshot);
    xml->setAttribute (StateDocument::tunerFastModeAttribute, tunerFastModeSession.load() ? 1 : 0);

    copyXmlToBinary (*xml, destData);
}

void JoxtramAudioProcessor::appendDevParameterDefaults (juce::ValueTree& state)
{
    // The parameter tree keeps the current value of a parameter the state does not
    // mention; developer parameters are never stored, so they return to their defaults.
    for (auto* parameter : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            if (! isDevOnlyParameterId (ranged->getParameterID()))
                continue;

            juce::ValueTree param ("PARAM");
            param.setProperty ("id", ranged->getParameterID(), nullptr);
            state.appendChild (param, nullptr);
        }
    }
}

void JoxtramAudioProcessor::raiseStateLoadFlags() noexcept
{
    for (auto* flag : { &generalDirty, &toneStackDirty, &powerAmpDirty, &cabDirty, &cabEqDirty, &rackDirty })
        flag->store (true);
    armResetCountdown();
    // After the flags: the block that sees this finds the whole state.
    settingsChanged.store (true, std::memory_order_release);
}

void JoxtramAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    stateRestored.store (true);

    // The tree's type never changes; reading it from the tree would race with another
    // thread applying a state.
    const juce::Identifier stateType (StateDocument::rootTag);
    auto xml = StateDocument::decodeStoredState (data, sizeInBytes, apvts);

    if (xml != nullptr)
    {
        // The session parts are read, then taken out: they are written afresh at every
        // save, and left in the tree they would make every restored project look modified.
        const auto record = StateDocument::readPresetRecord (*xml);
        const auto userIRs = StateDocument::readUserIRState (*xml, { StateDocument::userIRStateTag,
                                                                     StateDocument::legacyUserIRStateTag });
        const auto hasTunerMode = xml->hasAttribute (StateDocument::tunerFastModeAttribute);
        const auto tunerFast = xml->getIntAttribute (StateDocument::tunerFastModeAttribute) != 0;
        StateDocument::removeSessionParts (*xml);

        auto restored = StateDocument::toStateTree (*xml, stateType);
        StateDocument::stripSessionOnlyState (restored);
        StateDocument::sanitiseParameterValues (apvts, restored);
        appendDevParameterDefaults (restored);

        auto bank = buildUserIRBank (userIRs.paths);

        int userIndex[] { StateDocument::resolveCabUserIndex (userIRs, 1, bank.loadedPaths),
                          StateDocument::resolveCabUserIndex (userIRs, 2, bank.loadedPaths) };
        const bool useUser[] { userIRs.found && userIRs.cab1UseUser, userIRs.found && userIRs.cab2UseUser };

        for (int cab = 1; cab <= 2; ++cab)
            if (useUser[cab - 1] && userIndex[cab - 1] <= 0)
                StateDocument::resetCabIndexInState (apvts, restored, cab == 1 ? "cab1Index" : "cab2Index");

        // The files are read; from here on the state goes in whole, never interleaved with
        // another state or with the default preset of the first tick.
        const juce::ScopedLock applyLock (stateApplyLock);
        apvts.replaceState (restored);

        // Without memory for the new bank the old one stays, and no cab may point into it.
        const auto replaced = userIRBank.replace (std::move (bank.irs));
        if (! replaced)
            userIndex[0] = userIndex[1] = 0;

        for (int cab = 1; cab <= 2; ++cab)
        {
            if (userIndex[cab - 1] > 0)
                setCabUserIR (cab, userIndex[cab - 1]);
            else
                clearCabUserIR (cab);
        }

        // A file that cannot be read now (a drive unplugged, a folder moved, another
        // computer) stays named: the next save writes it back as it was stored, while its
        // cab plays the factory cab above.
        keepUnfollowedUserIRs (replaced ? KeptUserIRReferences (userIRs, bank.loadedFrom, userIndex[0], userIndex[1])
                                        : KeptUserIRReferences());

        if (hasTunerMode)
            setTunerFastMode (tunerFast);

        if (record.snapshotValid && record.snapshot.isNotEmpty())
        {
            const juce::ScopedLock lock (presetLock);
            currentPresetPath = record.path.isNotEmpty() ? record.path : juce::String ("Factory/Default");
            cleanSnapshot = record.snapshot;
            cleanSnapshotValid = true;
        }
        else
        {
            setCurrentPresetPath (record.path);
        }

        // The editor shows what the cab slots play now, and which stored file is missing.
        requestChangeMessage();
    }
    else
    {
        const juce::ScopedLock applyLock (stateApplyLock);
        setCurrentPresetPath ("Factory/Default");
    }

    raiseStateLoadFlags();
    requestModifiedCheck();
    triggerAsyncUpdate();

    // The cabinets' new responses are built now rather than on the next message: a host
    // that starts rendering at once after restoring its project hears them from the first
    // block.
    updateAllCabKernels();
}
