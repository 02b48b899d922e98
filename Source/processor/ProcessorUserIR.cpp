#include "JoxtramAudioProcessor.h"

juce::StringArray JoxtramAudioProcessor::getUserIRPaths() const { return userIRBank.copyPaths(); }
juce::StringArray JoxtramAudioProcessor::getUserIRNames() const { return userIRBank.copyNames(); }

void JoxtramAudioProcessor::setUserIRBank (std::vector<AmpCore::UserIRBank::IR>&& irs)
{
    userIRBank.replace (std::move (irs));
}

void JoxtramAudioProcessor::clearCabUserIR (int cab)
{
    const auto which = cab == 2 ? 2 : 1;
    chainA.clearCabUserIndex (which);
    chainB.clearCabUserIndex (which);
    triggerAsyncUpdate();
}

void JoxtramAudioProcessor::setCabUserIR (int cab, int index)
{
    const auto which = cab == 2 ? 2 : 1;
    chainA.setCabUserIndex (which, index);
    chainB.setCabUserIndex (which, index);
    triggerAsyncUpdate();
}

int JoxtramAudioProcessor::getCabUserIRIndex (int cab) const
{
    return chainA.getCabUserIndex (cab == 2 ? 2 : 1);
}
