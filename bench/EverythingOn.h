#pragma once

#include "JoxtramAudioProcessor.h"

#include <utility>

// Every stage sounding: the gate, the three pedals, both amplifier chains (dual mono, the
// default "MO" routing) with Bright, both cabs (one delayed) with room, cab EQ, UNMUD,
// delay, reverb with full shimmer, chorus and the limiter. Shared by the whole-chain
// benchmark and the real-time tests.
inline void switchEverythingOn (JoxtramAudioProcessor& processor)
{
    const std::pair<const char*, float> settings[] = {
        { "monoStereoMode", 0.0f }, { "gateThreshold", -30.0f },
        { "tsDriveMode", 1.0f }, { "dynaCompMode", 1.0f }, { "joxOn", 1.0f }, { "joxAmount", 0.5f },
        { "amp7170Bright", 1.0f },
        { "cab1On", 1.0f }, { "cab2On", 1.0f }, { "cabBlend", 0.5f }, { "cab2Delay", 0.7f }, { "shortRoomMix", 0.3f },
        { "cabEqBypass", 0.0f }, { "eq125", 3.0f }, { "eq2k", -3.0f }, { "unmudOn", 1.0f },
        { "delayRackOn", 1.0f }, { "reverbRackOn", 1.0f }, { "reverbRackShimmer", 1.0f }, { "chorusRackOn", 1.0f },
        { "safeMode", 1.0f },
    };
    for (const auto& [id, value] : settings)
        if (auto* parameter = processor.apvts.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
