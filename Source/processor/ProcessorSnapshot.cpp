#include "JoxtramAudioProcessor.h"
#include "RackSettings.h"

#include <cmath>

namespace
{
using namespace ParameterTable;

// The raw cache slots of the rack-only refresh, in its order: the rack's run (every row
// marked .rack() in the parameter table), then the page bypasses. Each slot's field and
// fallback come from its row.
constexpr auto rackRefreshSlots = []
{
    std::array<int, JoxtramAudioProcessor::numRackReads> slots {};
    size_t n = 0;
    for (int slot = rawRackFirst; slot < numRawParams; ++slot)
        slots[n++] = slot;
    for (const auto slot : JoxtramAudioProcessor::pageBypassesOfTheRackRead)
        slots[n++] = slot;
    return slots;
}();

// The table row of each of those slots, looked up once at compile time.
constexpr std::array<int, rackRefreshSlots.size()> rackRefreshRows = []
{
    std::array<int, rackRefreshSlots.size()> rows {};
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = indexOf (rawParameterIds[(size_t) rackRefreshSlots[i]]);
    return rows;
}();

constexpr bool everyRackSlotFeedsOneField()
{
    for (const auto slot : rackRefreshSlots)
    {
        const auto& row = rowOfRawSlot (slot);
        if (! row.hasSnapshotField() || row.side != AmpSide::any)
            return false;
    }
    return true;
}

static_assert (everyRackSlotFeedsOneField(), "a page bypass the rack's re-read takes needs .to (&ProcessParams::field, fallback)");
} // namespace

void JoxtramAudioProcessor::refreshProcessParams (bool forceCabEq)
{
    auto& p = processParams;
    p.readParameters (apvts);

    p.devS1 = ampDevTuning.s1.load (std::memory_order_relaxed);
    p.devS2 = ampDevTuning.s2.load (std::memory_order_relaxed);
    p.devS3 = ampDevTuning.s3.load (std::memory_order_relaxed);
    p.devS4StageOn = ampDevTuning.s4StageOn.load (std::memory_order_relaxed);
    p.devS4Gain = ampDevTuning.s4Gain.load (std::memory_order_relaxed);
    p.devS4Sat = ampDevTuning.s4Sat.load (std::memory_order_relaxed);
    p.devS0Gain = ampDevTuning.s0Gain.load (std::memory_order_relaxed);
    p.devInverterGain = ampDevTuning.inverterGain.load (std::memory_order_relaxed);
    p.devPreBloomMult = ampDevTuning.preBloomMult.load (std::memory_order_relaxed);
    p.devPostBloomMult = ampDevTuning.postBloomMult.load (std::memory_order_relaxed);
    p.devNewTriode = ampDevTuning.newTriode.load (std::memory_order_relaxed);
    p.devMidPosition = ampDevTuning.midPosition.load (std::memory_order_relaxed);
    p.devTrebleMode = ampDevTuning.trebleMode.load (std::memory_order_relaxed);

    if (hasMonoOutput())
        p.delayRackStereoMode = false;

    const auto amp7170 = p.channelSwitch;
    p.ampHpf = readRawBool (rawParams[amp7170 ? rawAmp7170HPF : rawKleanHPF]);
    p.ampBright = readRawBool (rawParams[amp7170 ? rawAmp7170Bright : rawKleanBright]);

    if (amp7170)
        p.ampSagAmount = readRawBool (rawParams[rawAmp7170SagOn]) ? 6.0f : 0.0f;
    else
        p.ampSagAmount = readRawBool (rawParams[rawKleanSagOn]) ? 7.0f : 4.0f;

    p.ampKleanOutput = readRawFloat (rawParams[rawAmpKleanOutput], 0.0f);
    p.amp7170Output = readRawFloat (rawParams[rawAmp7170Output], 0.0f);

    if (amp7170)
    {
        p.preampHighPassFreq = juce::jlimit (20.0f, 20000.0f, ampDevTuning.hpfAfterS1.load (std::memory_order_relaxed));
        p.preampLowPassFreq = juce::jlimit (20.0f, 20000.0f, ampDevTuning.lpfAfterS1.load (std::memory_order_relaxed));
    }

    if (p.tabBypassPedals)
        p.tsDriveMode = p.dynaCompMode = p.joxOn = false;
    if (p.tabBypassCab)
        p.cabBypass = true;
    if (p.tabBypassSfx)
        p.delayRackOn = p.reverbRackOn = p.chorusRackOn = false;

    // What the host reports is taken in every block (followHost), not here: a refresh comes
    // with a change of the settings, whenever that is.
    p.hostBpm = hostBlockBpm;

    if (forceCabEq)
        cabEq.updateCoefficients (1, true);
}

void JoxtramAudioProcessor::bindRackReads()
{
    auto& p = processParams;
    for (size_t i = 0; i < rackRefreshSlots.size(); ++i)
    {
        const auto& row = table[(size_t) rackRefreshRows[i]];
        auto& read = rackReads[i];
        read.raw = rawParams[(size_t) rackRefreshSlots[i]];
        read.fallback = row.fallback;
        if (row.floatField != nullptr)
        {
            read.field = &(p.*row.floatField);
            read.kind = RackRead::Kind::real;
        }
        else if (row.intField != nullptr)
        {
            read.field = &(p.*row.intField);
            read.kind = RackRead::Kind::integer;
        }
        else
        {
            read.field = &(p.*row.boolField);
            read.kind = RackRead::Kind::flag;
        }
    }
}

void JoxtramAudioProcessor::refreshRackParams()
{
    auto& p = processParams;
    const auto monoOutput = hasMonoOutput();

    // Plain reads through the raw cache, with the finiteness rule of the full refresh: a
    // value that is not finite takes the field's fallback, so a NaN stored by a preset
    // never reaches the effects. A missing pointer reads as the fallback for numbers and as false for switches.
    for (const auto& read : rackReads)
    {
        const auto value = readRawFloat (read.raw, read.fallback);
        const auto chosen = std::isfinite (value) ? value : read.fallback;

        if (read.kind == RackRead::Kind::real)
            *static_cast<float*> (read.field) = chosen;
        else if (read.kind == RackRead::Kind::integer)
            *static_cast<int32_t*> (read.field) = juce::roundToInt (chosen);
        else
            *static_cast<bool*> (read.field) = read.raw != nullptr && chosen > 0.5f;
    }

    if (monoOutput)
        p.delayRackStereoMode = false;

    if (p.tabBypassCab)
        p.cabBypass = true;
    if (p.tabBypassSfx)
        p.delayRackOn = p.reverbRackOn = p.chorusRackOn = false;

    p.hostBpm = hostBlockBpm;
}

void JoxtramAudioProcessor::updateRack()
{
    auto settings = RackSettings::rack (processParams);
    settings.silentInputSamples = silentInputSamples;
    settings.silentSamples = silentSamples;
    rack.updateParameters (settings, stereoSpec);
    // The start of playback re-primes the rack once; left set, it would re-prime it on
    // every later block.
    processParams.transportStarted = false;
}

void JoxtramAudioProcessor::updateRackAndUnmud()
{
    updateRack();

    if (auto* threshold = rawParams[rawUnmudThresh])
    {
        const auto t = juce::jlimit (-24.0f, 0.0f, threshold->load (std::memory_order_relaxed));
        for (auto* unmud : { &unmudA, &unmudB })
        {
            unmud->thresholdInput = t;
            unmud->rangeInput = 12.0f;
        }
    }
}
