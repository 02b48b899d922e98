#pragma once

#include "SafeFloat.h"

#include <string_view>

// The developer parameters of the FLOOD reverb, in creation order, and the one source
// of each developer value's numbers.
//
// The parameter table (and with it the layout, the raw pointer cache and the
// developer-only filter check), the fields of the processor's parameter snapshot and their
// bindings, the FLOOD settings' fields (RackReverb::Settings) and the processor's copy
// from the snapshot into them, the ranges the rack holds each value to, the record the
// rack starts its engine with and the engine record's own defaults
// (FloodReverbEngine::Tuning) are all expanded from it or read from it, so none of them
// can drift apart from the others.
//
// Columns: X (id and snapshot field, display name, range start, range end, interval,
//             parameter default, text pair, snapshot fallback and initial value,
//             engine field, engine default, rack start)
// Every range is linear (skew 1); the rack passes each value on within it, whatever it
// is handed (RackReverb::updateParameters, which also keeps the three decay times in
// order and the feedback ceiling at or below the loop's limit). The text pair names a
// text family: percent (percentText, percentFromText), twoDecimals, threeDecimals,
// seconds, milliseconds, millisecondsOneDecimal (each with numberFromText), multiplier
// (multiplierText, multiplierFromText). The engine field is the FloodReverbEngine::Tuning
// field the value feeds; the id is the field's name after "reverbRackDevLite".
//
// The four values differ for many rows, and each kind is heard:
// - parameter default: what a new plug-in plays, the host's default;
// - snapshot fallback: what the snapshot reads for a parameter that is missing or holds
//   no number, and what a default-built snapshot or RackReverb::Settings carries;
// - engine default: the engine record's own value, what an engine on its own plays, and
//   where a new engine's gliding values start from when its owner first sets them;
// - rack start: what RackReverb hands its engine when prepared, until its first block
//   merges the settings in; a rack that starts afresh before that block (the reverb
//   switched on) sets the engine's line positions from it, and a second preparation
//   leaves the gliding values there.
#define JOXTRAM_REVERB_DEV_PARAMETERS(X) \
    X (reverbRackDevLiteDamping, "Reverb Dev Lite Damping", 0.0f, 1.0f, 0.01f, 0.5f, percent, 0.3f, Damping, 0.3f, 0.3f) \
    X (reverbRackDevLiteWet, "Reverb Dev Lite Wet", 0.0f, 1.0f, 0.01f, 1.0f, percent, 1.0f, Wet, 1.0f, 1.0f) \
    X (reverbRackDevLiteDry, "Reverb Dev Lite Dry", 0.0f, 1.0f, 0.01f, 0.0f, percent, 0.0f, Dry, 0.0f, 0.0f) \
    X (reverbRackDevLiteWidth, "Reverb Dev Lite Width", 0.0f, 2.0f, 0.01f, 1.8f, twoDecimals, 1.8f, Width, 1.8f, 1.8f) \
    X (reverbRackDevLiteAttack, "Reverb Dev Lite Attack", 0.0f, 1.0f, 0.01f, 0.5f, percent, 0.5f, Attack, 0.5f, 0.5f) \
    X (reverbRackDevLiteEarlyDiffusion, "Reverb Dev Lite Early Diffusion", 0.0f, 1.0f, 0.01f, 0.72f, percent, 0.72f, EarlyDiffusion, 0.72f, 0.72f) \
    X (reverbRackDevLiteLateDiffusion, "Reverb Dev Lite Late Diffusion", 0.0f, 1.0f, 0.01f, 1.0f, percent, 1.0f, LateDiffusion, 1.0f, 1.0f) \
    X (reverbRackDevLiteModRate, "Reverb Dev Lite Mod Rate", 0.0f, 1.0f, 0.01f, 0.23f, percent, 0.23f, ModRate, 0.23f, 0.23f) \
    X (reverbRackDevLiteModDepth, "Reverb Dev Lite Mod Depth", 0.0f, 1.0f, 0.01f, 0.6f, percent, 0.6f, ModDepth, 0.6f, 0.6f) \
    X (reverbRackDevLiteBassMult, "Reverb Dev Lite Bass Mult", 0.25f, 4.0f, 0.01f, 1.6f, multiplier, 1.6f, BassMult, 1.6f, 1.6f) \
    X (reverbRackDevLiteBassXover, "Reverb Dev Lite Bass Xover", 0.0f, 1.0f, 0.01f, 0.34f, percent, 0.34f, BassXover, 0.34f, 0.34f) \
    X (reverbRackDevLiteInputTone, "Reverb Dev Lite Input Tone", 0.0f, 1.0f, 0.01f, 0.62f, percent, 0.62f, InputTone, 0.62f, 0.62f) \
    X (reverbRackDevLiteTailTone, "Reverb Dev Lite Tail Tone", 0.0f, 1.0f, 0.01f, 0.54f, percent, 0.54f, TailTone, 0.54f, 0.54f) \
    X (reverbRackDevLiteVoicing, "Reverb Dev Lite Voicing", 0.0f, 1.0f, 0.01f, 1.0f, percent, 0.5f, Voicing, 0.5f, 0.5f) \
    X (reverbRackDevLiteLayoutSeed, "Reverb Dev Lite Layout Seed", 0.0f, 1.0f, 0.01f, 0.5f, percent, 1.0f, LayoutSeed, 1.0f, 1.0f) \
    X (reverbRackDevLiteAperture, "Reverb Dev Lite Aperture", 0.0f, 1.0f, 0.01f, 1.0f, percent, 1.0f, Aperture, 1.0f, 1.0f) \
    X (reverbRackDevLiteInputDrive, "Reverb Dev Lite Input Drive", 0.5f, 2.0f, 0.01f, 1.25f, multiplier, 1.25f, InputDrive, 1.3f, 1.25f) \
    X (reverbRackDevLiteDecayMinSeconds, "Reverb Dev Lite Decay Min Seconds", 0.05f, 3.0f, 0.01f, 0.1f, seconds, 0.1f, DecayMinSeconds, 0.1f, 0.1f) \
    X (reverbRackDevLiteDecayMidSeconds, "Reverb Dev Lite Decay Mid Seconds", 0.2f, 9.5f, 0.01f, 3.0f, seconds, 3.0f, DecayMidSeconds, 3.0f, 3.0f) \
    X (reverbRackDevLiteDecayMaxSeconds, "Reverb Dev Lite Decay Max Seconds", 1.0f, 10.0f, 0.01f, 10.0f, seconds, 10.0f, DecayMaxSeconds, 10.0f, 10.0f) \
    X (reverbRackDevLiteBandwidth, "Reverb Dev Lite Bandwidth", 0.25f, 0.995f, 0.001f, 0.78f, threeDecimals, 0.78f, Bandwidth, 0.8f, 0.8f) \
    X (reverbRackDevLiteInputAp1Ms, "Reverb Dev Lite Input AP1 Ms", 0.05f, 30.0f, 0.01f, 3.38f, milliseconds, 3.38f, InputAp1Ms, 3.15f, 3.15f) \
    X (reverbRackDevLiteInputAp1Gain, "Reverb Dev Lite Input AP1 Gain", -0.95f, 0.95f, 0.01f, 0.75f, twoDecimals, 0.75f, InputAp1Gain, 0.74f, 0.74f) \
    X (reverbRackDevLiteInputAp2Ms, "Reverb Dev Lite Input AP2 Ms", 0.05f, 30.0f, 0.01f, 5.96f, milliseconds, 5.96f, InputAp2Ms, 5.55f, 5.55f) \
    X (reverbRackDevLiteInputAp2Gain, "Reverb Dev Lite Input AP2 Gain", -0.95f, 0.95f, 0.01f, 0.7f, twoDecimals, 0.7f, InputAp2Gain, 0.71f, 0.71f) \
    X (reverbRackDevLiteInputAp3Ms, "Reverb Dev Lite Input AP3 Ms", 0.05f, 30.0f, 0.01f, 8.25f, milliseconds, 8.25f, InputAp3Ms, 8.25f, 8.25f) \
    X (reverbRackDevLiteInputAp3Gain, "Reverb Dev Lite Input AP3 Gain", -0.95f, 0.95f, 0.01f, 0.56f, twoDecimals, 0.62f, InputAp3Gain, 0.62f, 0.62f) \
    X (reverbRackDevLiteLoopMs, "Reverb Dev Lite Loop Ms", 20.0f, 500.0f, 0.1f, 57.0f, milliseconds, 57.0f, LoopMs, 57.0f, 57.0f) \
    X (reverbRackDevLiteTapLMs, "Reverb Dev Lite Tap L Ms", 1.0f, 350.0f, 0.1f, 57.0f, milliseconds, 57.0f, TapLMs, 57.0f, 57.0f) \
    X (reverbRackDevLiteTapRMs, "Reverb Dev Lite Tap R Ms", 1.0f, 350.0f, 0.1f, 24.4f, milliseconds, 24.4f, TapRMs, 127.0f, 24.4f) \
    X (reverbRackDevLiteLoopAp1Ms, "Reverb Dev Lite Loop AP1 Ms", 0.5f, 160.0f, 0.01f, 37.57f, milliseconds, 37.57f, LoopAp1Ms, 36.5f, 37.57f) \
    X (reverbRackDevLiteLoopAp1Gain, "Reverb Dev Lite Loop AP1 Gain", -0.95f, 0.95f, 0.01f, -0.68f, twoDecimals, -0.68f, LoopAp1Gain, -0.67f, -0.67f) \
    X (reverbRackDevLiteLoopAp2Ms, "Reverb Dev Lite Loop AP2 Ms", 0.5f, 220.0f, 0.01f, 30.0f, milliseconds, 30.0f, LoopAp2Ms, 30.0f, 30.0f) \
    X (reverbRackDevLiteLoopAp2Gain, "Reverb Dev Lite Loop AP2 Gain", -0.95f, 0.95f, 0.01f, 0.62f, twoDecimals, 0.56f, LoopAp2Gain, 0.56f, 0.56f) \
    X (reverbRackDevLiteLoopAp3Ms, "Reverb Dev Lite Loop AP3 Ms", 0.5f, 260.0f, 0.01f, 73.0f, milliseconds, 73.0f, LoopAp3Ms, 73.0f, 73.0f) \
    X (reverbRackDevLiteLoopAp3Gain, "Reverb Dev Lite Loop AP3 Gain", -0.95f, 0.95f, 0.01f, -0.3f, twoDecimals, -0.3f, LoopAp3Gain, -0.3f, -0.3f) \
    X (reverbRackDevLiteLfoDepthMs, "Reverb Dev Lite LFO Depth Ms", 0.0f, 4.0f, 0.01f, 1.5f, milliseconds, 1.5f, LfoDepthMs, 1.5f, 1.5f) \
    X (reverbRackDevLiteSideApMs, "Reverb Dev Lite Side AP Ms", 0.1f, 24.0f, 0.01f, 2.25f, milliseconds, 2.25f, SideApMs, 2.25f, 2.2f) \
    X (reverbRackDevLiteSideApGain, "Reverb Dev Lite Side AP Gain", -0.95f, 0.95f, 0.01f, 0.45f, twoDecimals, 0.45f, SideApGain, 0.44f, 0.44f) \
    X (reverbRackDevLiteEarlyTap1Ms, "Reverb Dev Lite Early Tap1 Ms", 0.1f, 40.0f, 0.01f, 1.88f, milliseconds, 1.88f, EarlyTap1Ms, 1.75f, 1.75f) \
    X (reverbRackDevLiteEarlyTap2Ms, "Reverb Dev Lite Early Tap2 Ms", 0.1f, 40.0f, 0.01f, 4.1f, milliseconds, 4.1f, EarlyTap2Ms, 3.95f, 3.95f) \
    X (reverbRackDevLiteEarlyTap3Ms, "Reverb Dev Lite Early Tap3 Ms", 0.1f, 40.0f, 0.01f, 6.96f, milliseconds, 6.96f, EarlyTap3Ms, 6.4f, 6.4f) \
    X (reverbRackDevLiteEarlyTap4Ms, "Reverb Dev Lite Early Tap4 Ms", 0.1f, 40.0f, 0.01f, 8.6f, milliseconds, 8.6f, EarlyTap4Ms, 8.9f, 8.9f) \
    X (reverbRackDevLiteEarlyMix, "Reverb Dev Lite Early Mix", 0.0f, 1.0f, 0.01f, 0.22f, percent, 0.22f, EarlyMix, 0.24f, 0.22f) \
    X (reverbRackDevLiteEarlyGainA, "Reverb Dev Lite Early Gain A", 0.0f, 1.0f, 0.01f, 0.55f, percent, 0.55f, EarlyGainA, 0.56f, 0.56f) \
    X (reverbRackDevLiteEarlyGainB, "Reverb Dev Lite Early Gain B", 0.0f, 1.0f, 0.01f, 0.35f, percent, 0.35f, EarlyGainB, 0.38f, 0.38f) \
    X (reverbRackDevLiteEarlyGainC, "Reverb Dev Lite Early Gain C", 0.0f, 1.0f, 0.01f, 0.25f, percent, 0.25f, EarlyGainC, 0.27f, 0.27f) \
    X (reverbRackDevLiteEarlyGainD, "Reverb Dev Lite Early Gain D", 0.0f, 1.0f, 0.01f, 0.2f, percent, 0.2f, EarlyGainD, 0.21f, 0.21f) \
    X (reverbRackDevLiteEarlyPolarity, "Reverb Dev Lite Early Polarity", -1.0f, 1.0f, 0.01f, -0.35f, twoDecimals, -0.35f, EarlyPolarity, -0.3f, -0.3f) \
    X (reverbRackDevLiteSeasonTapMs, "Reverb Dev Lite Season Tap Ms", 0.5f, 220.0f, 0.01f, 29.91f, milliseconds, 29.91f, SeasonTapMs, 29.0f, 29.0f) \
    X (reverbRackDevLiteSeasonMix, "Reverb Dev Lite Season Mix", 0.0f, 0.9f, 0.01f, 0.48f, percent, 0.48f, SeasonMix, 0.12f, 0.12f) \
    X (reverbRackDevLiteSeasonTap2Ms, "Reverb Dev Lite Season Tap2 Ms", 0.5f, 220.0f, 0.01f, 126.21f, milliseconds, 126.21f, SeasonTap2Ms, 47.5f, 47.5f) \
    X (reverbRackDevLiteSeasonMix2, "Reverb Dev Lite Season Mix2", 0.0f, 0.9f, 0.01f, 0.16f, percent, 0.16f, SeasonMix2, 0.07f, 0.07f) \
    X (reverbRackDevLiteSeasonPolarity, "Reverb Dev Lite Season Polarity", -1.0f, 1.0f, 0.01f, 0.62f, twoDecimals, 0.62f, SeasonPolarity, -0.25f, -0.25f) \
    X (reverbRackDevLiteHadamardFlavor, "Reverb Dev Lite Hadamard Flavor", 0.0f, 1.0f, 0.01f, 1.0f, percent, 1.0f, HadamardFlavor, 1.0f, 1.0f) \
    X (reverbRackDevLiteOutputPolarity, "Reverb Dev Lite Output Polarity", -1.0f, 1.0f, 0.01f, 0.1f, twoDecimals, 0.1f, OutputPolarity, 0.08f, 0.08f) \
    X (reverbRackDevLiteSideTone, "Reverb Dev Lite Side Tone", 0.0f, 1.0f, 0.01f, 0.15f, percent, 0.15f, SideTone, 0.15f, 0.15f) \
    X (reverbRackDevLiteOutputTone, "Reverb Dev Lite Output Tone", 0.0f, 1.0f, 0.01f, 0.29f, percent, 0.29f, OutputTone, 0.1f, 0.29f) \
    X (reverbRackDevLiteFeedbackFloor, "Reverb Dev Lite Feedback Floor", 0.0f, 0.95f, 0.001f, 0.0f, threeDecimals, 0.0f, FeedbackFloor, 0.0f, 0.0f) \
    X (reverbRackDevLiteFeedbackCeiling, "Reverb Dev Lite Feedback Ceiling", 0.2f, 0.955f, 0.001f, 0.85f, threeDecimals, 0.85f, FeedbackCeiling, 0.85f, 0.765f) \
    X (reverbRackDevLiteTailExtSend, "Reverb Dev Lite Tail Ext Send", 0.0f, 1.0f, 0.001f, 0.45f, percent, 0.45f, TailExtSend, 0.9f, 0.45f) \
    X (reverbRackDevLiteTailExtMix, "Reverb Dev Lite Tail Ext Mix", 0.0f, 1.0f, 0.001f, 0.77f, percent, 0.77f, TailExtMix, 0.34f, 0.72f) \
    X (reverbRackDevLiteTailExtRt60, "Reverb Dev Lite Tail Ext RT60", 0.5f, 10.0f, 0.01f, 4.5f, seconds, 4.5f, TailExtRt60, 10.0f, 4.5f) \
    X (reverbRackDevLiteTailExtDamping, "Reverb Dev Lite Tail Ext Damping", 0.0f, 1.0f, 0.001f, 0.2f, percent, 0.2f, TailExtDamping, 0.18f, 0.2f) \
    X (reverbRackDevLiteTailExtDelayMs, "Reverb Dev Lite Tail Ext Delay Ms", 60.0f, 480.0f, 0.1f, 90.0f, millisecondsOneDecimal, 90.0f, TailExtDelayMs, 230.0f, 90.0f) \
    X (reverbRackDevLiteTailExtDiffusion, "Reverb Dev Lite Tail Ext Diffusion", 0.0f, 1.0f, 0.001f, 1.0f, percent, 1.0f, TailExtDiffusion, 1.0f, 1.0f)

// One developer value's numbers, the columns above by name.
struct ReverbDevValue
{
    float start, end, interval, parameterDefault, fallback, engineDefault, rackStart;
};

// Each developer value's numbers under its engine field's name (floodDev::LoopMs.end).
namespace floodDev
{
#define JOXTRAM_REVERB_DEV_VALUE(id, name, start, end, interval, defaultValue, text, fallback, field, engineDefault, rackStart) \
    inline constexpr ReverbDevValue field { start, end, interval, defaultValue, fallback, engineDefault, rackStart };
JOXTRAM_REVERB_DEV_PARAMETERS (JOXTRAM_REVERB_DEV_VALUE)
#undef JOXTRAM_REVERB_DEV_VALUE

// How many developer values there are: one engine field each.
#define JOXTRAM_REVERB_DEV_ONE(...) +1
inline constexpr int count = 0 JOXTRAM_REVERB_DEV_PARAMETERS (JOXTRAM_REVERB_DEV_ONE);
#undef JOXTRAM_REVERB_DEV_ONE

// A row's id and engine field name the same value.
#define JOXTRAM_REVERB_DEV_FIELD_NAMED_BY_ID(id, name, start, end, interval, defaultValue, text, fallback, field, ...) \
    static_assert (std::string_view (#id) == std::string_view ("reverbRackDevLite" #field));
JOXTRAM_REVERB_DEV_PARAMETERS (JOXTRAM_REVERB_DEV_FIELD_NAMED_BY_ID)
#undef JOXTRAM_REVERB_DEV_FIELD_NAMED_BY_ID

// The three decay times as the engine takes them: each within its row's range, and each at
// least a hundredth of a second above the one before it (the ranges leave room for that).
// The rack, the tail the processor reports and the developer card's estimate all read them
// from here.
struct DecayTimes
{
    float minSeconds, midSeconds, maxSeconds;
};

static_assert (DecayMinSeconds.end + 0.01f <= DecayMidSeconds.end && DecayMidSeconds.end + 0.01f <= DecayMaxSeconds.end);

inline DecayTimes orderedDecayTimes (float minSeconds, float midSeconds, float maxSeconds) noexcept
{
    using safeFloat::clampf;
    DecayTimes d;
    d.minSeconds = clampf (minSeconds, DecayMinSeconds.start, DecayMinSeconds.end);
    d.midSeconds = clampf (midSeconds, DecayMidSeconds.start, DecayMidSeconds.end);
    d.maxSeconds = clampf (maxSeconds, DecayMaxSeconds.start, DecayMaxSeconds.end);
    if (d.midSeconds < d.minSeconds + 0.01f)
        d.midSeconds = d.minSeconds + 0.01f;
    if (d.maxSeconds < d.midSeconds + 0.01f)
        d.maxSeconds = d.midSeconds + 0.01f;
    return d;
}
} // namespace floodDev
