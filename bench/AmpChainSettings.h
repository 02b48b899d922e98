#pragma once

#include "ProcessParams.h"

// Amplifier chain settings shared by the chain benchmark and the chain's reference test.
enum AmpChainSetup
{
    plain777,
    plain7170,
    everythingOf7170
};

// The knobs past noon, sag and gate on. With `everythingOf7170` also the three pedals, Bright
// (the S0 stage), S4, a cabinet delay, the cabinet blend between both cabs and the room:
// every stage of one amplifier chain at work.
inline ProcessParams ampChainParams (AmpChainSetup setup)
{
    ProcessParams p;
    p.channelSwitch = setup != plain777;
    for (auto* knob : { &p.ampGain, &p.ampVol2Bloom, &p.ampBass, &p.ampMid, &p.ampTreble,
                        &p.ampMaster, &p.ampPresence, &p.ampDepth })
        *knob = 6.0f;
    p.ampSagAmount = setup == plain777 ? 7.0f : 6.0f;
    p.gateThreshold = -30.0f;

    if (setup == everythingOf7170)
    {
        p.dynaCompMode = p.tsDriveMode = p.joxOn = true;
        p.joxAmount = 0.5f;
        p.joxDriveDb = 12.0f;
        p.ampBright = true;
        p.devS4StageOn = true;
        p.cab1On = p.cab2On = true;
        p.cabBlend = 0.4f;
        p.cab2Delay = 0.7f;
        p.shortRoomMix = 0.3f;
    }

    return p;
}
