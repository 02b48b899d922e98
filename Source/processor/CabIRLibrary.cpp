/*
 * Answers the CabIRSource queries from two places: the embedded factory catalogue, whose entries
 * point straight at static bytes, and the optional user bank, whose impulse responses are copied
 * out of its current snapshot. Factory and user indices are both 1-based. getUserGeneration
 * reports 0 when there is no bank.
 */
#include "CabIRLibrary.h"

#include "FactoryCabs.h"
#include "UserIRBank.h"

int CabIRLibrary::getNumFactoryResponses() const
{
    return getNumFactoryCabs();
}

CabIRSource::FactoryResponse CabIRLibrary::getFactoryResponse (int index) const
{
    const auto& catalogue = getFactoryCabCatalogue();
    if (catalogue.empty())
        return {};

    // The index is clamped to 1..N and then made 0-based. Example with 24 cabs: 0 reads entry 0,
    // 99 reads entry 23.
    const auto& cab = catalogue[(size_t) juce::jmin (clampFactoryCabIndex (index), (int) catalogue.size()) - 1];
    return { cab.data, cab.size };
}

int CabIRLibrary::getUserGeneration() const noexcept
{
    return bank != nullptr ? bank->getGeneration() : 0;
}

bool CabIRLibrary::copyUserResponse (int index, juce::AudioBuffer<float>& mono, double& sampleRate) const
{
    if (bank == nullptr)
        return false;

    // The snapshot keeps the vector alive while a new bank may be published.
    const auto irs = bank->load();
    if (irs == nullptr || index < 1 || index > (int) irs->size())
        return false;

    const auto& ir = (*irs)[(size_t) index - 1];
    const auto n = ir.buffer.getNumSamples();
    if (ir.buffer.getNumChannels() < 1 || n < 1)
        return false;

    // Copies only channel 0 into a new mono buffer; any second channel is left out.
    juce::AudioBuffer<float> copy (1, n);
    copy.copyFrom (0, 0, ir.buffer, 0, 0, n);
    mono = std::move (copy);
    sampleRate = ir.sampleRate;
    return true;
}
