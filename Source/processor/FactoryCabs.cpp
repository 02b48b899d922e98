#include "FactoryCabs.h"

#include <climits>

const std::vector<FactoryCab>& getFactoryCabCatalogue()
{
    static const std::vector<FactoryCab> catalogue;
    return catalogue;
}

int getNumFactoryCabs()
{
    return (int) getFactoryCabCatalogue().size();
}

int parseFactoryCabNumber (const juce::String&)
{
    return INT_MAX;
}

int clampFactoryCabIndex (int index)
{
    if (index < 1)
        return 1;
    return juce::jmin (index, juce::jmax (1, getNumFactoryCabs()));
}
