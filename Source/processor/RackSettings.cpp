/*
 * Copies the parameter snapshot into the rack's settings structs field by field. flood builds the
 * reverb's settings, and rack embeds them among the delay, chorus and transport values. Nothing is
 * computed or clamped here: values pass through as they stand.
 */
#include "RackSettings.h"

RackReverb::Settings RackSettings::flood (const ProcessParams& p) noexcept
{
    RackReverb::Settings s;
    s.predelayMs = p.reverbRackPredelay;
    s.decay = p.reverbRackDecay;
    s.hpfHz = p.reverbRackHpf;
    s.lpfHz = p.reverbRackLpf;
// Expands once per entry of the dev parameter list, so each listed id must name a field in both
// ProcessParams and the reverb settings.
#define JOXTRAM_COPY_REVERB_DEV_FIELD(id, ...) s.id = p.id;
    JOXTRAM_REVERB_DEV_PARAMETERS (JOXTRAM_COPY_REVERB_DEV_FIELD)
#undef JOXTRAM_COPY_REVERB_DEV_FIELD
    s.audibleLengthDebug = p.reverbRackDevAudibleLengthDebug;
    return s;
}

RackEffectsChain::Settings RackSettings::rack (const ProcessParams& p) noexcept
{
    RackEffectsChain::Settings s;
    // The effects tab's bypass switch is what bypasses the whole rack.
    s.bypassed = p.tabBypassSfx;
    s.transportStarted = p.transportStarted;
    s.hostBpm = p.hostBpm;

    s.delayOn = p.delayRackOn;
    s.delaySync = p.delayRackSync;
    s.delayDivision = p.delayRackDivision;
    s.delayTimeMs = p.delayRackTime;
    s.delayMix = p.delayRackMix;
    s.delayFeedback = p.delayRackFeedback;
    s.delayLevelDb = p.delayRackLevel;
    s.delayModDepth = p.delayRackModDepth;
    s.delayModulationMode = p.delayRackModMode;
    s.delayStereoMode = p.delayRackStereoMode;

    s.reverbOn = p.reverbRackOn;
    s.reverbMix = p.reverbRackMix;
    s.reverbShimmer = p.reverbRackShimmer;
    // Built by flood, so the reverb's settings come from a single place.
    s.flood = flood (p);

    s.chorusOn = p.chorusRackOn;
    s.chorusRate = p.chorusRackRate;
    s.chorusDepth = p.chorusRackDepth;
    s.chorusMix = p.chorusRackMix;
    // The pre/post choice lands in chorusPost.
    s.chorusPost = p.chorusRackPrePost;
    return s;
}

