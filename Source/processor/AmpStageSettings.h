#pragma once

#include "AmpChannelState.h"
#include "ProcessParams.h"
#include "amp/CabinetSection.h"
#include "amp/InputStage.h"
#include "amp/KamiCompressor.h"
#include "amp/NoiseGate.h"
#include "amp/PowerAmp.h"
#include "amp/Preamp7170.h"
#include "amp/Preamp777.h"
#include "amp/RaijuOverdrive.h"
#include "amp/ShiParallelDrive.h"

// The parameter snapshot turned into each amplifier stage's own settings, and into the
// chain's, which holds them all: the chain and its stages read these and nothing else.
namespace AmpStageSettings
{
inline InputStage::Settings input (const ProcessParams& p) noexcept
{
    return { p.inputGain, p.ampHpf, p.hpfInputNew, p.channelSwitch };
}

inline NoiseGate::Settings gate (const ProcessParams& p) noexcept
{
    return { p.gateThreshold, p.channelSwitch };
}

inline KamiCompressor::Settings kami (const ProcessParams& p) noexcept
{
    return { p.dynaCompMode, p.compPedalCompression, p.compPedalOutput };
}

inline RaijuOverdrive::Settings raiju (const ProcessParams& p) noexcept
{
    return { p.tsDriveMode, p.overdrivePedalVintageMode, p.overdrivePedalDrive, p.overdrivePedalTone, p.overdrivePedalBite,
             p.overdrivePedalVolume };
}

inline ShiParallelDrive::Settings shi (const ProcessParams& p) noexcept
{
    return { p.joxOn, p.joxAmount, p.joxDriveDb, p.joxFreq };
}

inline Preamp777::Settings preamp777 (const ProcessParams& p) noexcept
{
    return { p.ampGain, p.ampVol2Bloom };
}

inline CabinetSection::Settings cabinetSection (const ProcessParams& p) noexcept
{
    return { { p.cab1On, p.cab1Vol, p.cab1PhaseFlip, p.cab1Delay },
             { p.cab2On, p.cab2Vol, p.cab2PhaseFlip, p.cab2Delay },
             p.cabBlend, p.cabBypass, p.shortRoomMix };
}

inline Preamp7170::Settings preamp7170 (const ProcessParams& p) noexcept
{
    Preamp7170::Developer dev;
    dev.s1 = p.devS1;
    dev.s2 = p.devS2;
    dev.s3 = p.devS3;
    dev.s4On = p.devS4StageOn;
    dev.s4Gain = p.devS4Gain;
    dev.s4Sat = p.devS4Sat;
    dev.s0Gain = p.devS0Gain;
    dev.preBloomMult = p.devPreBloomMult;
    dev.postBloomMult = p.devPostBloomMult;
    dev.newTriode = p.devNewTriode;
    dev.midPosition = p.devMidPosition;
    dev.trebleMode = p.devTrebleMode;

    // Tight's high-pass after S1 follows the model the switch asks for, also while the
    // chain still fades the other one out.
    return { ! p.tabBypassAmp, p.ampGain, p.ampVol2Bloom, p.ampBright, p.channelSwitch && p.ampDjent,
             p.preampHighPassFreq, p.preampLowPassFreq, dev };
}

inline PowerAmp::Settings powerAmp (const ProcessParams& p) noexcept
{
    return { p.ampMaster, p.ampSagAmount, p.ampPowerAmp6L6, p.amp7170Output, p.ampKleanOutput, p.devInverterGain,
             p.devNewTriode };
}

// Made once per block (and once per parameter pass), on the snapshot as it stands then.
inline AmpChannelState::Settings chain (const ProcessParams& p) noexcept
{
    AmpChannelState::Settings s;
    s.input = input (p);
    s.gate = gate (p);
    s.kami = kami (p);
    s.raiju = raiju (p);
    s.shi = shi (p);
    s.preamp7170 = preamp7170 (p);
    s.preamp777 = preamp777 (p);
    s.powerAmp = powerAmp (p);
    s.cabinets = cabinetSection (p);

    s.ampOn = ! p.tabBypassAmp;
    s.select7170 = p.channelSwitch;

    s.bass = p.ampBass;
    s.mid = p.ampMid;
    s.treble = p.ampTreble;
    s.presence = p.ampPresence;
    s.depth = p.ampDepth;
    s.tight = p.ampDjent;
    s.bright = p.ampBright;
    return s;
}
} // namespace AmpStageSettings
