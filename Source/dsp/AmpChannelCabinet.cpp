#include "AmpChannelState.h"

#include "ProcessParams.h"

void AmpChannelState::prepareCabinetSection (const juce::dsp::ProcessSpec& spec)
{
    cab1.prepare (spec);
    cab2.prepare (spec);
}

void AmpChannelState::resetCabinetSection()
{
    cab1.reset();
    cab2.reset();
}

void AmpChannelState::designCabinetOutputFilters() {}
void AmpChannelState::initialiseCabinetBypass (const ProcessParams&) {}
void AmpChannelState::applyCabinetParameters (const ProcessParams&) {}
void AmpChannelState::processCabinetSection (juce::dsp::AudioBlock<float>&, const ProcessParams&) {}
