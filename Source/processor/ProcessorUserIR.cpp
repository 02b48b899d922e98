/*
 * Keeps the user impulse-response bank and, for each of the two cabs, which bank entry it plays,
 * setting both chains A and B together. A state load can leave "kept" references to user IRs,
 * stamped with the bank generation they belong to. Saving reads them through
 * getStoredUserIRElement, and getMissingCabUserIR reports a file they name. They count only while
 * that generation is current and the cab's keep flag is set. Any change schedules an async update
 * and a modified check.
 */
#include "JoxtramAudioProcessor.h"

juce::StringArray JoxtramAudioProcessor::getUserIRPaths() const { return userIRBank.copyPaths(); }
juce::StringArray JoxtramAudioProcessor::getUserIRNames() const { return userIRBank.copyNames(); }

void JoxtramAudioProcessor::setUserIRBank (std::vector<AmpCore::UserIRBank::IR>&& irs)
{
    // When the new bank cannot be allocated the previous one stays; the caller's vector
    // is emptied either way.
    const auto replaced = userIRBank.replace (std::move (irs));
    irs.clear();

    if (! replaced)
        return;

    // The kept references and per-cab flags describe the old bank, so they are dropped once the
    // new one is in.
    forgetKeptUserIRs();

    triggerAsyncUpdate();
    requestModifiedCheck();
}

void JoxtramAudioProcessor::clearCabUserIR (int cab)
{
    // Index 0 also clears the cab's kept choice, as any explicit pick does.
    setCabUserIR (cab, 0);
}

void JoxtramAudioProcessor::setCabUserIR (int cab, int index)
{
    // Any cab number other than 2 means cab 1, so 0 or 3 both address cab 1.
    const auto which = cab == 2 ? 2 : 1;
    // An explicit pick overrides what a loaded state kept, so the saved element and the
    // missing-file report follow the new index.
    keptCabChoice[(size_t) which - 1].store (false);
    chainA.setCabUserIndex (which, index);
    chainB.setCabUserIndex (which, index);
    triggerAsyncUpdate();
    requestModifiedCheck();
}

int JoxtramAudioProcessor::getCabUserIRIndex (int cab) const
{
    // Reads chain A only, since setCabUserIR always sets both chains to the same index.
    return chainA.getCabUserIndex (cab == 2 ? 2 : 1);
}

//==============================================================================
void JoxtramAudioProcessor::keepUnfollowedUserIRs (KeptUserIRReferences kept)
{
    // Read before the move below empties kept.
    const std::array<bool, 2> keepsCab { kept.keepsCab (1), kept.keepsCab (2) };
    {
        const juce::ScopedLock lock (keptUserIRLock);
        keptUserIRs = std::move (kept);
        // Stamps the references with the bank they refer to; readers compare against this.
        keptUserIRGeneration = userIRBank.getGeneration();
    }

    const RawParam factoryIndices[] { rawCab1Index, rawCab2Index };
    for (size_t i = 0; i < 2; ++i)
    {
        const auto* raw = rawParams[(size_t) factoryIndices[i]];
        // The factory cab index at the time of keeping, or 1 when that raw parameter is absent.
        keptCabFactoryIndex[i].store (raw != nullptr ? raw->load() : 1.0f);
        keptCabChoice[i].store (keepsCab[i]);
    }
}

void JoxtramAudioProcessor::forgetKeptUserIRs()
{
    for (auto& flag : keptCabChoice)
        flag.store (false);

    const juce::ScopedLock lock (keptUserIRLock);
    keptUserIRs = {};
    keptUserIRGeneration = -1;
}

StateDocument::UserIRElement JoxtramAudioProcessor::getStoredUserIRElement (bool cab1UseUser, int cab1Index,
                                                                            bool cab2UseUser, int cab2Index) const
{
    // The generation before and after the paths: kept references belong to one bank only.
    const auto generation = userIRBank.getGeneration();
    const auto paths = getUserIRPaths();

    const juce::ScopedLock lock (keptUserIRLock);
    // Checked both before and after copying the paths: a bank replaced in between, or references
    // from another bank, fall back to a plain element built from the current paths.
    if (keptUserIRGeneration != generation || userIRBank.getGeneration() != generation)
        return StateDocument::userIRElementFor (paths, cab1UseUser, cab1Index, cab2UseUser, cab2Index);

    return keptUserIRs.elementFor (paths, cab1UseUser, cab1Index, cab2UseUser, cab2Index,
                                   { keptCabChoice[0].load(), keptCabChoice[1].load() });
}

juce::String JoxtramAudioProcessor::getMissingCabUserIR (int cab) const
{
    const auto which = cab == 2 ? 2 : 1;
    // Checked without the lock first, so the common nothing-kept case takes no lock.
    if (! keptCabChoice[(size_t) which - 1].load())
        return {};

    const juce::ScopedLock lock (keptUserIRLock);
    if (keptUserIRGeneration != userIRBank.getGeneration())
        return {};
    return keptUserIRs.missingFileOf (which);
}
