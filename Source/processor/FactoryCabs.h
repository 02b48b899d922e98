#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// One embedded cabinet impulse response that passed the RIFF/WAVE check.
struct FactoryCab
{
    juce::String resourceName;
    juce::String fileName;
    const void* data = nullptr;
    int size = 0;
    int cabNumber = 0;
};

const std::vector<FactoryCab>& getFactoryCabCatalogue();
int getNumFactoryCabs();
int parseFactoryCabNumber (const juce::String& fileName);
int clampFactoryCabIndex (int index);
