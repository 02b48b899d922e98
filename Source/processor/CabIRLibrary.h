#pragma once

#include "CabIRSource.h"

namespace AmpCore { class UserIRBank; }

// The cab slots' impulse responses: the embedded factory catalogue and, when one is
// given, the player's user bank (which must outlive the library).
class CabIRLibrary final : public CabIRSource
{
public:
    explicit CabIRLibrary (const AmpCore::UserIRBank* userBank = nullptr) noexcept : bank (userBank) {}

    int getNumFactoryResponses() const override;
    FactoryResponse getFactoryResponse (int index) const override;
    int getUserGeneration() const noexcept override;
    bool copyUserResponse (int index, juce::AudioBuffer<float>& mono, double& sampleRate) const override;

private:
    const AmpCore::UserIRBank* bank;
};
