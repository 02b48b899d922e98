#include "ProcessParams.h"

#include <cmath>

namespace
{
// Source ids in pointer-table order.
constexpr const char* sourceIds[] = {
    "inputGain", "outputGain", "safeMode", "cab1Index", "cab2Index",
    "delayRackOn", "reverbRackOn", "chorusRackOn", "monoStereoMode", "tabBypassCab",
};
} // namespace

void ProcessParams::bindParameterPointers (juce::AudioProcessorValueTreeState& tree)
{
    if (pointers.bound)
        return;

    for (size_t i = 0; i < std::size (sourceIds); ++i)
        pointers.values[i] = tree.getRawParameterValue (sourceIds[i]);

    pointers.bound = true;
}

void ProcessParams::readParameters (juce::AudioProcessorValueTreeState& tree)
{
    auto table = pointers;
    *this = ProcessParams();
    pointers = table;
    bindParameterPointers (tree);

    auto read = [this] (size_t index, float fallback)
    {
        const auto* p = pointers.values[index];
        if (p == nullptr)
            return fallback;
        const auto v = p->load (std::memory_order_relaxed);
        return std::isfinite (v) ? v : fallback;
    };

    inputGain = read (0, 0.0f);
    outputGain = read (1, 0.0f);
    safeMode = read (2, 0.0f) > 0.5f;
    cab1Index = juce::roundToInt (read (3, 1.0f));
    cab2Index = juce::roundToInt (read (4, 2.0f));
    delayRackOn = read (5, 0.0f) > 0.5f;
    reverbRackOn = read (6, 0.0f) > 0.5f;
    chorusRackOn = read (7, 0.0f) > 0.5f;
    monoStereoMode = read (8, 0.0f) > 0.5f;
    tabBypassCab = read (9, 0.0f) > 0.5f;
}
