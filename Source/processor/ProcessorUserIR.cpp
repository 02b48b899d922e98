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

    triggerAsyncUpdate();
    requestModifiedCheck();
}

void JoxtramAudioProcessor::clearCabUserIR (int cab)
{
    setCabUserIR (cab, 0);
}

void JoxtramAudioProcessor::setCabUserIR (int cab, int index)
{
    const auto which = cab == 2 ? 2 : 1;
    chainA.setCabUserIndex (which, index);
    chainB.setCabUserIndex (which, index);
    triggerAsyncUpdate();
    requestModifiedCheck();
}

int JoxtramAudioProcessor::getCabUserIRIndex (int cab) const
{
    return chainA.getCabUserIndex (cab == 2 ? 2 : 1);
}
