#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

namespace AmpCore { class UserIRBank; }

// One cabinet impulse-response slot of an amplifier chain.
class CabIRSlot
{
public:
    CabIRSlot() = default;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    bool isReady() const;

    void loadInitialKernel (int factoryIndex);
    void updateKernel();
    void process (const juce::dsp::ProcessContextReplacing<float>& context);

    int setFactoryIndex (int index);
    void setUserIndex (int index);
    void clearUserIndex();
    int getUserIndex() const noexcept { return userIndex.load(); }
    int getFactoryIndex() const noexcept { return factoryIndex.load(); }

    void setUserIRBank (AmpCore::UserIRBank* bank) noexcept { userBank = bank; }

private:
    std::atomic<int> factoryIndex { 1 };
    std::atomic<int> userIndex { 0 };
    std::atomic<bool> selectionDirty { false };
    AmpCore::UserIRBank* userBank = nullptr;
    bool prepared = false;
};
