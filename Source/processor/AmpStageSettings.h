#pragma once

#include "ProcessParams.h"
#include "amp/CabinetSection.h"
#include "amp/InputStage.h"
#include "amp/KamiCompressor.h"
#include "amp/NoiseGate.h"
#include "amp/Preamp777.h"
#include "amp/RaijuOverdrive.h"
#include "amp/ShiParallelDrive.h"

// The parameter snapshot turned into each amplifier stage's own settings: the stages read
// these and nothing else.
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
} // namespace AmpStageSettings
