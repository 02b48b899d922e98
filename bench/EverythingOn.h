#pragma once

#include "JoxtramAudioProcessor.h"

#include <utility>

// Every stage sounding: the three pedals, both amplifier chains (dual mono), both cabs
// with room, cab EQ, UNMUD, delay, reverb with full shimmer, chorus and the limiter.
// Shared by the whole-chain benchmark and the real-time tests.
inline void switchEverythingOn (JoxtramAudioProcessor& processor)
{
    const std::pair<const char*, float> settings[] = {
        { "monoStereoMode", 1.0f }, { "tsDriveMode", 1.0f }, { "dynaCompMode", 1.0f }, { "joxOn", 1.0f },
        { "joxAmount", 0.5f }, { "cab1On", 1.0f }, { "cab2On", 1.0f }, { "cabBlend", 0.5f }, { "shortRoomMix", 0.3f },
        { "cabEqBypass", 0.0f }, { "eq125", 3.0f }, { "eq2k", -3.0f }, { "unmudOn", 1.0f },
        { "delayRackOn", 1.0f }, { "reverbRackOn", 1.0f }, { "reverbRackShimmer", 1.0f }, { "chorusRackOn", 1.0f },
        { "safeMode", 1.0f },
    };
    for (const auto& [id, value] : settings)
        if (auto* parameter = processor.apvts.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
