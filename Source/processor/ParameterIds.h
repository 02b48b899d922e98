#pragma once

#include "ReverbDevParameters.h"

//==============================================================================
// The ids of the processor's parameters as named constants. Code that names a parameter
// writes ParameterIds::delayRackTime, never the text, so a misspelt id does not compile.
// The parameter table builds every parameter from these constants, and fails to compile
// unless it uses each of them exactly once.
//
// Each constant is spelt from one token (its name is its text), so the two cannot differ.
// This header depends on nothing: the image generator and the page layouts read it too.
//
// The list is in host order, group by group; the developer ids of the reverb come from
// its own list (ReverbDevParameters.h) and sit between reverbRackMix and
// reverbRackDevAudibleLengthDebug.
#define JOXTRAM_PARAMETER_IDS(X)                                                                                   \
    /* general */                                                                                                  \
    X (inputGain) X (outputGain) X (gateThreshold) X (tabBypassPedals) X (tabBypassAmp) X (tabBypassCab)           \
    X (tabBypassSfx)                                                                                               \
    /* amps */                                                                                                     \
    X (channelSwitch)                                                                                              \
    X (kleanVol1) X (kleanVol2) X (kleanBass) X (kleanMid) X (kleanTreble) X (kleanMaster) X (kleanPresence)       \
    X (kleanDepth) X (ampKleanOutput) X (kleanBright) X (kleanHPF) X (kleanSagOn) X (kleanDjent)                   \
    X (amp7170Gain) X (amp7170Bloom) X (amp7170Bass) X (amp7170Mid) X (amp7170Treble) X (amp7170Master)            \
    X (amp7170Presence) X (amp7170Depth) X (amp7170Output) X (amp7170Bright) X (amp7170HPF) X (amp7170SagOn)       \
    X (amp7170Djent) X (kleanPowerAmp6L6) X (amp7170PowerAmp6L6)                                                   \
    /* delay */                                                                                                    \
    X (delayRackSync) X (delayRackTime) X (delayRackFeedback) X (delayRackModMode) X (delayRackModDepth)           \
    X (delayRackStereoMode) X (delayRackMix) X (delayRackLevel) X (delayRackOn) X (delayRackDivision)              \
    /* reverb (and the developer ids) */                                                                           \
    X (reverbRackPredelay) X (reverbRackDecay) X (reverbRackShimmer) X (reverbRackHpf) X (reverbRackLpf)           \
    X (reverbRackMix) X (reverbRackDevAudibleLengthDebug) X (reverbRackOn)                                         \
    /* chorus */                                                                                                   \
    X (chorusRackRate) X (chorusRackDepth) X (chorusRackMix) X (chorusRackPrePost) X (chorusRackOn)                \
    /* pedals */                                                                                                   \
    X (compPedalCompression) X (compPedalOutput) X (dynaCompMode)                                                  \
    X (overdrivePedalDrive) X (overdrivePedalTone) X (overdrivePedalVolume) X (overdrivePedalBite)                 \
    X (overdrivePedalVintageMode) X (tsDriveMode)                                                                  \
    X (joxDriveDb) X (joxFreq) X (joxAmount) X (joxOn)                                                             \
    /* cabs */                                                                                                     \
    X (cab1Index) X (cab2Index) X (cab1On) X (cab1PhaseFlip) X (cab1Vol) X (cab1Delay) X (cab2On)                  \
    X (cab2PhaseFlip) X (cab2Vol) X (cab2Delay) X (cabBlend) X (shortRoomMix) X (cabBypass)                        \
    /* eq */                                                                                                       \
    X (unmudOn) X (unmudThresh) X (cabEqHPF) X (cabEqLPF) X (eq60) X (eq125) X (eq250) X (eq500) X (eq1k)          \
    X (eq2k) X (eq4k) X (eq8k) X (cabEqBypass)                                                                     \
    /* advanced */                                                                                                 \
    X (safeMode) X (hpfInputNew) X (preampLowPassFreq) X (preampHighPassFreq) X (monoStereoMode)

namespace ParameterIds
{
#define JOXTRAM_PARAMETER_ID_CONSTANT(id) inline constexpr const char* id = #id;
#define JOXTRAM_REVERB_DEV_ID_CONSTANT(id, ...) inline constexpr const char* id = #id;
JOXTRAM_PARAMETER_IDS (JOXTRAM_PARAMETER_ID_CONSTANT)
JOXTRAM_REVERB_DEV_PARAMETERS (JOXTRAM_REVERB_DEV_ID_CONSTANT)
#undef JOXTRAM_PARAMETER_ID_CONSTANT
#undef JOXTRAM_REVERB_DEV_ID_CONSTANT

// Every id, the listed ones first, then the developer ids in their creation order.
inline constexpr const char* all[] = {
#define JOXTRAM_PARAMETER_ID_ENTRY(id) id,
#define JOXTRAM_REVERB_DEV_ID_ENTRY(id, ...) id,
    JOXTRAM_PARAMETER_IDS (JOXTRAM_PARAMETER_ID_ENTRY)
    JOXTRAM_REVERB_DEV_PARAMETERS (JOXTRAM_REVERB_DEV_ID_ENTRY)
#undef JOXTRAM_PARAMETER_ID_ENTRY
#undef JOXTRAM_REVERB_DEV_ID_ENTRY
};
} // namespace ParameterIds
