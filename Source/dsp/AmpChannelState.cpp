#include "AmpChannelState.h"

#include "ProcessParams.h"

#include <cmath>

AmpChannelState::AmpChannelState() = default;
AmpChannelState::~AmpChannelState() = default;

void AmpChannelState::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    prepareCabinetSection (spec);
}

void AmpChannelState::reset()
{
    resetCabinetSection();
}

void AmpChannelState::applyParameters (const ProcessParams& params, double newSampleRate)
{
    sampleRate = newSampleRate;
    initialiseCabinetBypass (params);
    applyCabinetParameters (params);
}

void AmpChannelState::process (const juce::dsp::ProcessContextReplacing<float>& context, const ProcessParams& params)
{
    auto block = context.getOutputBlock();
    processCabinetSection (block, params);
    sanitiseBlock (block);
}

void AmpChannelState::setCabFactoryIndices (int cab1Index, int cab2Index)
{
    cab1.setFactoryIndex (cab1Index);
    cab2.setFactoryIndex (cab2Index);
}

void AmpChannelState::loadInitialCabKernels (int cab1Index, int cab2Index)
{
    cab1.loadInitialKernel (cab1Index);
    cab2.loadInitialKernel (cab2Index);
}

void AmpChannelState::updateCabKernels()
{
    cab1.updateKernel();
    cab2.updateKernel();
}

void AmpChannelState::setCabUserIRBank (AmpCore::UserIRBank* bank)
{
    cab1.setUserIRBank (bank);
    cab2.setUserIRBank (bank);
}

int AmpChannelState::getCabUserIndex (int cab) const
{
    return cab == 2 ? cab2.getUserIndex() : cab1.getUserIndex();
}

void AmpChannelState::clearCabUserIndex (int cab)
{
    getCab (cab == 2 ? 2 : 1).clearUserIndex();
}

void AmpChannelState::setCabUserIndex (int cab, int index)
{
    getCab (cab == 2 ? 2 : 1).setUserIndex (index);
}

void AmpChannelState::sanitiseBlock (juce::dsp::AudioBlock<float>& block)
{
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* data = block.getChannelPointer (ch);
        for (size_t i = 0; i < block.getNumSamples(); ++i)
            if (! std::isfinite (data[i]))
                data[i] = 0.0f;
    }
}

float AmpChannelState::advanceSmoothedValue (int numSamples, juce::SmoothedValue<float>& value)
{
    if (numSamples <= 0)
        return value.getCurrentValue();
    const auto v = value.getNextValue();
    if (numSamples > 1)
        value.skip (numSamples - 1);
    return v;
}
