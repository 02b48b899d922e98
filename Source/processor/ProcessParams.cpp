#include "ProcessParams.h"

#include "ParameterTable.h"

#include <cmath>

namespace
{
using namespace ParameterTable;

constexpr int channelSwitchRow = indexOf ("channelSwitch");
static_assert (channelSwitchRow >= 0 && table[(size_t) channelSwitchRow].hasSnapshotField(), "the full refresh reads channelSwitch first");

// The safe reader of the snapshot: the fallback when the pointer is missing or the value
// is not finite (NaN or an infinity), else the value.
float readSafely (const std::atomic<float>* p, float fallback) noexcept
{
    if (p == nullptr)
        return fallback;
    const auto v = p->load (std::memory_order_relaxed);
    return std::isfinite (v) ? v : fallback;
}
} // namespace

void ProcessParams::bindParameterPointers (juce::AudioProcessorValueTreeState& tree)
{
    if (pointers.bound)
        return;

    for (const auto row : snapshotRows)
        pointers.values[(size_t) row] = tree.getRawParameterValue (table[(size_t) row].id);

    pointers.bound = true;
}

void ProcessParams::readParameters (juce::AudioProcessorValueTreeState& tree)
{
    const auto savedPointers = pointers;
    *this = ProcessParams();
    pointers = savedPointers;
    bindParameterPointers (tree);

    // channelSwitch first: it picks the 777 (false) or the 7170 (true) member of each of
    // the twelve amplifier pairs. Missing or not finite, it reads as 1: the 7170.
    channelSwitch = readSafely (pointers.values[(size_t) channelSwitchRow], table[(size_t) channelSwitchRow].fallback) > 0.5f;
    const auto skippedSide = channelSwitch ? AmpSide::amp777 : AmpSide::amp7170;

    for (const auto index : snapshotRows)
    {
        if (index == channelSwitchRow)
            continue;

        const auto& row = table[(size_t) index];
        if (row.side == skippedSide)
            continue;

        const auto v = readSafely (pointers.values[(size_t) index], row.fallback);
        if (row.floatField != nullptr)
            this->*row.floatField = v;
        else if (row.boolField != nullptr)
            this->*row.boolField = v > 0.5f;
        else
            this->*row.intField = juce::roundToInt (v);
    }
}
