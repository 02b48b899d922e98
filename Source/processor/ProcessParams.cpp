#include "ProcessParams.h"

#include "ParameterTable.h"

#include <cmath>

namespace
{
using namespace ParameterTable;

static_assert (numSnapshotPointers == ProcessParams::numPointers);

constexpr int channelSwitchSlot = snapshotSlotOf ("channelSwitch");
static_assert (channelSwitchSlot >= 0);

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

    for (size_t k = 0; k < snapshotRows.size(); ++k)
        pointers.values[k] = tree.getRawParameterValue (table[(size_t) snapshotRows[k]].id);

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
    const auto& switchRow = table[(size_t) snapshotRows[(size_t) channelSwitchSlot]];
    channelSwitch = readSafely (pointers.values[(size_t) channelSwitchSlot], switchRow.fallback) > 0.5f;
    const auto skippedSide = channelSwitch ? AmpSide::amp777 : AmpSide::amp7170;

    for (size_t k = 0; k < snapshotRows.size(); ++k)
    {
        if ((int) k == channelSwitchSlot)
            continue;

        const auto& row = table[(size_t) snapshotRows[k]];
        if (row.side == skippedSide)
            continue;

        const auto v = readSafely (pointers.values[k], row.fallback);
        if (row.floatField != nullptr)
            this->*row.floatField = v;
        else if (row.boolField != nullptr)
            this->*row.boolField = v > 0.5f;
        else
            this->*row.intField = juce::roundToInt (v);
    }
}
