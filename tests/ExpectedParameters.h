/*
 * Lists every plugin parameter's expected id, label, group, kind, range, skew, centre, default and
 * flags as one constant array, and adds small lookups that read that array and nothing else. A
 * row's position is its host index. expectedIndexOf maps an id back to that position.
 * isExpectedDeveloperOnly sorts rows into stored and unstored, and numExpectedStored counts the
 * stored ones, so the array is the only place a test's counts and indices come from. The array and
 * the helpers are all inline, so any number of test files can include the header without duplicate
 * definitions. Nothing here is mutable: every helper only reads the const rows, in any order, as
 * often as it is called.
 */
#pragma once

#include <cstring>

// Shared by the parameter tests: the facts of every parameter, transcribed by hand in
// host order, independently of the table the layout is built from.
// Kind: F float, B bool, C choice, I int. A centre other than 0 means the skew is set so
// that the centre sits at mid travel. The int ranges are those with 24 factory cabs.
struct Expected
{
    // The key that expectedIndexOf matches with an exact, case-sensitive strcmp, so "InputGain"
    // would not find "inputGain". Each row's id must be a non-null, NUL-terminated string for that
    // comparison to be defined.
    const char* id;
    // The label a host shows, such as "Input" for inputGain or "777 Amp Vol1" for kleanVol1. It is
    // independent of id: "Amps Bypass" belongs to tabBypassAmp, while "Bypass Cabs" belongs to
    // cabBypass.
    const char* name;
    // One of the lowercase group strings used in the rows: general, amps, delay, reverb, chorus,
    // pedals, cabs, eq or advanced. isExpectedDeveloperOnly compares it with "reverb" exactly, so
    // renaming that group or moving a row out of it changes which rows count as stored.
    const char* group;
    // The two 'C' rows are delayRackDivision and monoStereoMode. delayRackDivision spans 0 to 13
    // in steps of 1, which is fourteen values, and defaults to 5. monoStereoMode spans 0 to 1. The
    // 'I' rows are cab1Index and cab2Index, each spanning 1 to 24.
    char kind;
    // Range and shape in plain units. interval is 0 on the 777 and 7170 tone knobs and on
    // chorusRackRate, and 1 on every bool. skew differs from 1 only on cabEqHPF and cabEqLPF,
    // where it is 0.3, and both of those have centre 0. Every row with a non-zero centre keeps
    // skew 1, so the two ways of shaping never meet on one row. Example: delayRackTime spans 20 to
    // 2000, so its linear midpoint would be 1010, but centre 500 puts 500 at mid travel. For
    // kleanVol1, which spans 0 to 10, the centre of 5 is already the linear midpoint.
    float start, end, interval, skew, centre;
    // The default is in the same plain units as start and end, not normalised; delayRackTime's
    // 250, for instance, lies well outside 0 to 1. Every row's default falls within start to end,
    // and some sit exactly on an end, such as reverbRackDevLiteDecayMaxSeconds at 10 of 1 to 10
    // and reverbRackDevLiteDry at 0. Bools default to 0 or 1, and cab2Index defaults to 2 where
    // cab1Index defaults to 1.
    float defaultValue;
    // This flag is false only on the reverb developer rows, on cab1Index and cab2Index, and on
    // hpfInputNew, preampLowPassFreq and preampHighPassFreq. Those last five are not in the reverb
    // group, so isExpectedDeveloperOnly still treats them as stored even though a host cannot
    // automate them.
    bool automatable;
    // This is 1 on gateThreshold and 0 on every other row, so a check that walks all rows finds
    // exactly one non-zero hint.
    int versionHint;
    // Set row by row rather than following kind. For example, the bool channelSwitch and both
    // PhaseFlip rows are true, while the floats compPedalOutput, cab1Vol and cabBlend are false.
    bool customText;
};

// Being an inline variable, the array has one definition shared by every file that includes this
// header. Because a row's position is its host index, inserting a row anywhere but the end shifts
// the index of every row after it. Removing or reordering rows does the same.
inline const Expected expectedParameters[] = {
    { "inputGain", "Input", "general", 'F', -30.0f, 30.0f, 0.01f, 1.0f, 0.0f, 0.0f, true, 0, true },
    { "outputGain", "Output", "general", 'F', -30.0f, 30.0f, 0.1f, 1.0f, 0.0f, 0.0f, true, 0, true },
    { "gateThreshold", "Gate", "general", 'F', -100.0f, 0.0f, 0.1f, 1.0f, 0.0f, 0.0f, true, 1, true },
    { "tabBypassPedals", "Pedals Bypass", "general", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, true, 0, false },
    { "tabBypassAmp", "Amps Bypass", "general", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, true, 0, false },
    { "tabBypassCab", "Cabs Bypass", "general", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, true, 0, false },
    { "tabBypassSfx", "Racks Bypass", "general", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, true, 0, false },
    { "channelSwitch", "Amp Selected", "amps", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, true, 0, true },
    { "kleanVol1", "777 Amp Vol1", "amps", 'F', 0.0f, 10.0f, 0.0f, 1.0f, 5.0f, 5.0f, true, 0, true },
    { "kleanVol2", "777 Amp Vol2", "amps", 'F', 0.0f, 10.0f, 0.0f, 1.0f, 5.0f, 5.0f, true, 0, true },
    { "kleanBass", "777 Amp Bass", "amps", 'F', 0.0f, 10.0f, 0.0f, 1.0f, 5.0f, 5.0f, true, 0, true },
    { "kleanMid", "777 Amp Mid", "amps", 'F', 0.0f, 10.0f, 0.0f, 1.0f, 5.0f, 5.0f, true, 0, true },
    { "kleanTreble", "777 Amp Treble", "amps", 'F', 0.0f, 10.0f, 0.0f, 1.0f, 5.0f, 5.0f, true, 0, true },
    { "kleanMaster", "777 Amp Master", "amps", 'F', 0.0f, 10.0f, 0.0f, 1.0f, 5.0f, 5.0f, true, 0, true },
    { "kleanPresence", "777 Amp Presence", "amps", 'F', 0.0f, 10.0f, 0.0f, 1.0f, 5.0f, 5.0f, true, 0, true },
    { "kleanDepth", "777 Amp Depth", "amps", 'F', 0.0f, 10.0f, 0.0f, 1.0f, 5.0f, 5.0f, true, 0, true },
    { "ampKleanOutput", "777 Amp Output", "amps", 'F', -30.0f, 30.0f, 0.1f, 1.0f, 0.0f, 0.0f, true, 0, true },
    { "kleanBright", "777 Advanced Bright", "amps", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, true, 0, false },
    { "kleanHPF", "777 Advanced HPF", "amps", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, true, 0, false },
    { "kleanSagOn", "777 Advanced SAG", "amps", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, true, 0, false },
    { "kleanDjent", "777 Advanced Tight", "amps", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, true, 0, false },
    { "amp7170Gain", "7170 Amp Gain", "amps", 'F', 0.0f, 10.0f, 0.0f, 1.0f, 5.0f, 5.0f, true, 0, true },
    { "amp7170Bloom", "7170 Amp Bloom", "amps", 'F', 0.0f, 10.0f, 0.0f, 1.0f, 5.0f, 5.0f, true, 0, true },
    { "amp7170Bass", "7170 Amp Bass", "amps", 'F', 0.0f, 10.0f, 0.0f, 1.0f, 5.0f, 5.0f, true, 0, true },
    { "amp7170Mid", "7170 Amp Mid", "amps", 'F', 0.0f, 10.0f, 0.0f, 1.0f, 5.0f, 5.0f, true, 0, true },
    { "amp7170Treble", "7170 Amp Treble", "amps", 'F', 0.0f, 10.0f, 0.0f, 1.0f, 5.0f, 5.0f, true, 0, true },
    { "amp7170Master", "7170 Amp Master", "amps", 'F', 0.0f, 10.0f, 0.0f, 1.0f, 5.0f, 5.0f, true, 0, true },
    { "amp7170Presence", "7170 Amp Presence", "amps", 'F', 0.0f, 10.0f, 0.0f, 1.0f, 5.0f, 5.0f, true, 0, true },
    { "amp7170Depth", "7170 Amp Depth", "amps", 'F', 0.0f, 10.0f, 0.0f, 1.0f, 5.0f, 5.0f, true, 0, true },
    { "amp7170Output", "7170 Amp Output", "amps", 'F', -30.0f, 30.0f, 0.1f, 1.0f, 0.0f, 0.0f, true, 0, true },
    { "amp7170Bright", "7170 Advanced Bright", "amps", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, true, 0, false },
    { "amp7170HPF", "7170 Advanced HPF", "amps", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, true, 0, false },
    { "amp7170SagOn", "7170 Advanced SAG", "amps", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, true, 0, false },
    { "amp7170Djent", "7170 Advanced Tight", "amps", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, true, 0, false },
    { "kleanPowerAmp6L6", "777 Advanced Power Amp", "amps", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, true, 0, true },
    { "amp7170PowerAmp6L6", "7170 Advanced Power Amp", "amps", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, true, 0, true },
    { "delayRackSync", "TIME Delay Sync", "delay", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, true, 0, false },
    { "delayRackTime", "TIME Delay Time", "delay", 'F', 20.0f, 2000.0f, 1.0f, 1.0f, 500.0f, 250.0f, true, 0, true },
    { "delayRackFeedback", "TIME Delay Feedback", "delay", 'F', 0.01f, 1.5f, 0.001f, 1.0f, 0.0f, 0.5f, true, 0, true },
    { "delayRackModMode", "TIME Delay Modulation Type", "delay", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, true, 0, true },
    { "delayRackModDepth", "TIME Delay Modulation Depth", "delay", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 0.5f, true, 0, true },
    { "delayRackStereoMode", "TIME Delay Mono or Stereo", "delay", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, true, 0, true },
    { "delayRackMix", "TIME Delay Mix", "delay", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 0.25f, true, 0, true },
    { "delayRackLevel", "TIME Delay Level", "delay", 'F', -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, 0.0f, true, 0, true },
    { "delayRackOn", "TIME Delay Power", "delay", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, true, 0, false },
    { "delayRackDivision", "TIME Delay Division", "delay", 'C', 0.0f, 13.0f, 1.0f, 1.0f, 0.0f, 5.0f, true, 0, false },
    { "reverbRackPredelay", "FLOOD Reverb Predelay", "reverb", 'F', 0.0f, 200.0f, 1.0f, 1.0f, 100.0f, 22.0f, true, 0, true },
    { "reverbRackDecay", "FLOOD Reverb Decay", "reverb", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 0.5f, true, 0, true },
    { "reverbRackShimmer", "FLOOD Reverb Shimmer", "reverb", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 0.0f, true, 0, true },
    { "reverbRackHpf", "FLOOD Reverb HPF", "reverb", 'F', 20.0f, 20000.0f, 1.0f, 1.0f, 500.0f, 100.0f, true, 0, true },
    { "reverbRackLpf", "FLOOD Reverb LPF", "reverb", 'F', 20.0f, 20000.0f, 1.0f, 1.0f, 3000.0f, 6000.0f, true, 0, true },
    { "reverbRackMix", "FLOOD Reverb Mix", "reverb", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 0.25f, true, 0, true },
    { "reverbRackDevLiteDamping", "Reverb Dev Lite Damping", "reverb", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 0.5f, false, 0, true },
    { "reverbRackDevLiteWet", "Reverb Dev Lite Wet", "reverb", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 1.0f, false, 0, true },
    { "reverbRackDevLiteDry", "Reverb Dev Lite Dry", "reverb", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 0.0f, false, 0, true },
    { "reverbRackDevLiteWidth", "Reverb Dev Lite Width", "reverb", 'F', 0.0f, 2.0f, 0.01f, 1.0f, 0.0f, 1.8f, false, 0, true },
    { "reverbRackDevLiteAttack", "Reverb Dev Lite Attack", "reverb", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 0.5f, false, 0, true },
    { "reverbRackDevLiteEarlyDiffusion", "Reverb Dev Lite Early Diffusion", "reverb", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 0.72f, false, 0, true },
    { "reverbRackDevLiteLateDiffusion", "Reverb Dev Lite Late Diffusion", "reverb", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 1.0f, false, 0, true },
    { "reverbRackDevLiteModRate", "Reverb Dev Lite Mod Rate", "reverb", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 0.23f, false, 0, true },
    { "reverbRackDevLiteModDepth", "Reverb Dev Lite Mod Depth", "reverb", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 0.6f, false, 0, true },
    { "reverbRackDevLiteBassMult", "Reverb Dev Lite Bass Mult", "reverb", 'F', 0.25f, 4.0f, 0.01f, 1.0f, 0.0f, 1.6f, false, 0, true },
    { "reverbRackDevLiteBassXover", "Reverb Dev Lite Bass Xover", "reverb", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 0.34f, false, 0, true },
    { "reverbRackDevLiteInputTone", "Reverb Dev Lite Input Tone", "reverb", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 0.62f, false, 0, true },
    { "reverbRackDevLiteTailTone", "Reverb Dev Lite Tail Tone", "reverb", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 0.54f, false, 0, true },
    { "reverbRackDevLiteVoicing", "Reverb Dev Lite Voicing", "reverb", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 1.0f, false, 0, true },
    { "reverbRackDevLiteLayoutSeed", "Reverb Dev Lite Layout Seed", "reverb", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 0.5f, false, 0, true },
    { "reverbRackDevLiteAperture", "Reverb Dev Lite Aperture", "reverb", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 1.0f, false, 0, true },
    { "reverbRackDevLiteInputDrive", "Reverb Dev Lite Input Drive", "reverb", 'F', 0.5f, 2.0f, 0.01f, 1.0f, 0.0f, 1.25f, false, 0, true },
    { "reverbRackDevLiteDecayMinSeconds", "Reverb Dev Lite Decay Min Seconds", "reverb", 'F', 0.05f, 3.0f, 0.01f, 1.0f, 0.0f, 0.1f, false, 0, true },
    { "reverbRackDevLiteDecayMidSeconds", "Reverb Dev Lite Decay Mid Seconds", "reverb", 'F', 0.2f, 9.5f, 0.01f, 1.0f, 0.0f, 3.0f, false, 0, true },
    { "reverbRackDevLiteDecayMaxSeconds", "Reverb Dev Lite Decay Max Seconds", "reverb", 'F', 1.0f, 10.0f, 0.01f, 1.0f, 0.0f, 10.0f, false, 0, true },
    { "reverbRackDevLiteBandwidth", "Reverb Dev Lite Bandwidth", "reverb", 'F', 0.25f, 0.995f, 0.001f, 1.0f, 0.0f, 0.78f, false, 0, true },
    { "reverbRackDevLiteInputAp1Ms", "Reverb Dev Lite Input AP1 Ms", "reverb", 'F', 0.05f, 30.0f, 0.01f, 1.0f, 0.0f, 3.38f, false, 0, true },
    { "reverbRackDevLiteInputAp1Gain", "Reverb Dev Lite Input AP1 Gain", "reverb", 'F', -0.95f, 0.95f, 0.01f, 1.0f, 0.0f, 0.75f, false, 0, true },
    { "reverbRackDevLiteInputAp2Ms", "Reverb Dev Lite Input AP2 Ms", "reverb", 'F', 0.05f, 30.0f, 0.01f, 1.0f, 0.0f, 5.96f, false, 0, true },
    { "reverbRackDevLiteInputAp2Gain", "Reverb Dev Lite Input AP2 Gain", "reverb", 'F', -0.95f, 0.95f, 0.01f, 1.0f, 0.0f, 0.7f, false, 0, true },
    { "reverbRackDevLiteInputAp3Ms", "Reverb Dev Lite Input AP3 Ms", "reverb", 'F', 0.05f, 30.0f, 0.01f, 1.0f, 0.0f, 8.25f, false, 0, true },
    { "reverbRackDevLiteInputAp3Gain", "Reverb Dev Lite Input AP3 Gain", "reverb", 'F', -0.95f, 0.95f, 0.01f, 1.0f, 0.0f, 0.56f, false, 0, true },
    { "reverbRackDevLiteLoopMs", "Reverb Dev Lite Loop Ms", "reverb", 'F', 20.0f, 500.0f, 0.1f, 1.0f, 0.0f, 57.0f, false, 0, true },
    { "reverbRackDevLiteTapLMs", "Reverb Dev Lite Tap L Ms", "reverb", 'F', 1.0f, 350.0f, 0.1f, 1.0f, 0.0f, 57.0f, false, 0, true },
    { "reverbRackDevLiteTapRMs", "Reverb Dev Lite Tap R Ms", "reverb", 'F', 1.0f, 350.0f, 0.1f, 1.0f, 0.0f, 24.4f, false, 0, true },
    { "reverbRackDevLiteLoopAp1Ms", "Reverb Dev Lite Loop AP1 Ms", "reverb", 'F', 0.5f, 160.0f, 0.01f, 1.0f, 0.0f, 37.57f, false, 0, true },
    { "reverbRackDevLiteLoopAp1Gain", "Reverb Dev Lite Loop AP1 Gain", "reverb", 'F', -0.95f, 0.95f, 0.01f, 1.0f, 0.0f, -0.68f, false, 0, true },
    { "reverbRackDevLiteLoopAp2Ms", "Reverb Dev Lite Loop AP2 Ms", "reverb", 'F', 0.5f, 220.0f, 0.01f, 1.0f, 0.0f, 30.0f, false, 0, true },
    { "reverbRackDevLiteLoopAp2Gain", "Reverb Dev Lite Loop AP2 Gain", "reverb", 'F', -0.95f, 0.95f, 0.01f, 1.0f, 0.0f, 0.62f, false, 0, true },
    { "reverbRackDevLiteLoopAp3Ms", "Reverb Dev Lite Loop AP3 Ms", "reverb", 'F', 0.5f, 260.0f, 0.01f, 1.0f, 0.0f, 73.0f, false, 0, true },
    { "reverbRackDevLiteLoopAp3Gain", "Reverb Dev Lite Loop AP3 Gain", "reverb", 'F', -0.95f, 0.95f, 0.01f, 1.0f, 0.0f, -0.3f, false, 0, true },
    { "reverbRackDevLiteLfoDepthMs", "Reverb Dev Lite LFO Depth Ms", "reverb", 'F', 0.0f, 4.0f, 0.01f, 1.0f, 0.0f, 1.5f, false, 0, true },
    { "reverbRackDevLiteSideApMs", "Reverb Dev Lite Side AP Ms", "reverb", 'F', 0.1f, 24.0f, 0.01f, 1.0f, 0.0f, 2.25f, false, 0, true },
    { "reverbRackDevLiteSideApGain", "Reverb Dev Lite Side AP Gain", "reverb", 'F', -0.95f, 0.95f, 0.01f, 1.0f, 0.0f, 0.45f, false, 0, true },
    { "reverbRackDevLiteEarlyTap1Ms", "Reverb Dev Lite Early Tap1 Ms", "reverb", 'F', 0.1f, 40.0f, 0.01f, 1.0f, 0.0f, 1.88f, false, 0, true },
    { "reverbRackDevLiteEarlyTap2Ms", "Reverb Dev Lite Early Tap2 Ms", "reverb", 'F', 0.1f, 40.0f, 0.01f, 1.0f, 0.0f, 4.1f, false, 0, true },
    { "reverbRackDevLiteEarlyTap3Ms", "Reverb Dev Lite Early Tap3 Ms", "reverb", 'F', 0.1f, 40.0f, 0.01f, 1.0f, 0.0f, 6.96f, false, 0, true },
    { "reverbRackDevLiteEarlyTap4Ms", "Reverb Dev Lite Early Tap4 Ms", "reverb", 'F', 0.1f, 40.0f, 0.01f, 1.0f, 0.0f, 8.6f, false, 0, true },
    { "reverbRackDevLiteEarlyMix", "Reverb Dev Lite Early Mix", "reverb", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 0.22f, false, 0, true },
    { "reverbRackDevLiteEarlyGainA", "Reverb Dev Lite Early Gain A", "reverb", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 0.55f, false, 0, true },
    { "reverbRackDevLiteEarlyGainB", "Reverb Dev Lite Early Gain B", "reverb", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 0.35f, false, 0, true },
    { "reverbRackDevLiteEarlyGainC", "Reverb Dev Lite Early Gain C", "reverb", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 0.25f, false, 0, true },
    { "reverbRackDevLiteEarlyGainD", "Reverb Dev Lite Early Gain D", "reverb", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 0.2f, false, 0, true },
    { "reverbRackDevLiteEarlyPolarity", "Reverb Dev Lite Early Polarity", "reverb", 'F', -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, -0.35f, false, 0, true },
    { "reverbRackDevLiteSeasonTapMs", "Reverb Dev Lite Season Tap Ms", "reverb", 'F', 0.5f, 220.0f, 0.01f, 1.0f, 0.0f, 29.91f, false, 0, true },
    { "reverbRackDevLiteSeasonMix", "Reverb Dev Lite Season Mix", "reverb", 'F', 0.0f, 0.9f, 0.01f, 1.0f, 0.0f, 0.48f, false, 0, true },
    { "reverbRackDevLiteSeasonTap2Ms", "Reverb Dev Lite Season Tap2 Ms", "reverb", 'F', 0.5f, 220.0f, 0.01f, 1.0f, 0.0f, 126.21f, false, 0, true },
    { "reverbRackDevLiteSeasonMix2", "Reverb Dev Lite Season Mix2", "reverb", 'F', 0.0f, 0.9f, 0.01f, 1.0f, 0.0f, 0.16f, false, 0, true },
    { "reverbRackDevLiteSeasonPolarity", "Reverb Dev Lite Season Polarity", "reverb", 'F', -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, 0.62f, false, 0, true },
    { "reverbRackDevLiteHadamardFlavor", "Reverb Dev Lite Hadamard Flavor", "reverb", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 1.0f, false, 0, true },
    { "reverbRackDevLiteOutputPolarity", "Reverb Dev Lite Output Polarity", "reverb", 'F', -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, 0.1f, false, 0, true },
    { "reverbRackDevLiteSideTone", "Reverb Dev Lite Side Tone", "reverb", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 0.15f, false, 0, true },
    { "reverbRackDevLiteOutputTone", "Reverb Dev Lite Output Tone", "reverb", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 0.29f, false, 0, true },
    { "reverbRackDevLiteFeedbackFloor", "Reverb Dev Lite Feedback Floor", "reverb", 'F', 0.0f, 0.95f, 0.001f, 1.0f, 0.0f, 0.0f, false, 0, true },
    { "reverbRackDevLiteFeedbackCeiling", "Reverb Dev Lite Feedback Ceiling", "reverb", 'F', 0.2f, 0.955f, 0.001f, 1.0f, 0.0f, 0.85f, false, 0, true },
    { "reverbRackDevLiteTailExtSend", "Reverb Dev Lite Tail Ext Send", "reverb", 'F', 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, 0.45f, false, 0, true },
    { "reverbRackDevLiteTailExtMix", "Reverb Dev Lite Tail Ext Mix", "reverb", 'F', 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, 0.77f, false, 0, true },
    { "reverbRackDevLiteTailExtRt60", "Reverb Dev Lite Tail Ext RT60", "reverb", 'F', 0.5f, 10.0f, 0.01f, 1.0f, 0.0f, 4.5f, false, 0, true },
    { "reverbRackDevLiteTailExtDamping", "Reverb Dev Lite Tail Ext Damping", "reverb", 'F', 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, 0.2f, false, 0, true },
    { "reverbRackDevLiteTailExtDelayMs", "Reverb Dev Lite Tail Ext Delay Ms", "reverb", 'F', 60.0f, 480.0f, 0.1f, 1.0f, 0.0f, 90.0f, false, 0, true },
    { "reverbRackDevLiteTailExtDiffusion", "Reverb Dev Lite Tail Ext Diffusion", "reverb", 'F', 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, 1.0f, false, 0, true },
    { "reverbRackDevAudibleLengthDebug", "Reverb Dev Audible Length Debug", "reverb", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, false, 0, false },
    { "reverbRackOn", "FLOOD Reverb Power", "reverb", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, true, 0, false },
    { "chorusRackRate", "CIRCLE Chorus Rate", "chorus", 'F', 0.1f, 5.0f, 0.0f, 1.0f, 0.0f, 0.15f, true, 0, true },
    { "chorusRackDepth", "CIRCLE Chorus Depth", "chorus", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 0.25f, true, 0, true },
    { "chorusRackMix", "CIRCLE Chorus Mix", "chorus", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 0.5f, true, 0, true },
    { "chorusRackPrePost", "CIRCLE Chorus Pre or Post", "chorus", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, true, 0, true },
    { "chorusRackOn", "CIRCLE Chorus Power", "chorus", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, true, 0, false },
    { "compPedalCompression", "KAMI Comp", "pedals", 'F', 0.0f, 10.0f, 0.01f, 1.0f, 0.0f, 5.0f, true, 0, true },
    { "compPedalOutput", "KAMI Level", "pedals", 'F', -16.0f, 16.0f, 0.1f, 1.0f, 0.0f, 0.0f, true, 0, false },
    { "dynaCompMode", "KAMI Power", "pedals", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, true, 0, false },
    { "overdrivePedalDrive", "RAIJU Drive", "pedals", 'F', 0.0f, 10.0f, 0.01f, 1.0f, 0.0f, 5.0f, true, 0, true },
    { "overdrivePedalTone", "RAIJU Tone", "pedals", 'F', 0.0f, 10.0f, 0.01f, 1.0f, 0.0f, 5.0f, true, 0, true },
    { "overdrivePedalVolume", "RAIJU Level", "pedals", 'F', -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, 0.0f, true, 0, false },
    { "overdrivePedalBite", "RAIJU Bite", "pedals", 'F', 0.0f, 10.0f, 0.01f, 1.0f, 0.0f, 5.0f, true, 0, true },
    { "overdrivePedalVintageMode", "RAIJU Mode", "pedals", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, true, 0, true },
    { "tsDriveMode", "RAIJU Power", "pedals", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, true, 0, false },
    { "joxDriveDb", "SHI Drive", "pedals", 'F', 0.0f, 36.0f, 0.01f, 1.0f, 0.0f, 18.0f, true, 0, true },
    { "joxFreq", "SHI Frequency", "pedals", 'F', 30.0f, 5000.0f, 1.0f, 1.0f, 1000.0f, 1000.0f, true, 0, true },
    { "joxAmount", "SHI Amount", "pedals", 'F', 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, 0.5f, true, 0, true },
    { "joxOn", "SHI Power", "pedals", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, true, 0, false },
    { "cab1Index", "Cab 1", "cabs", 'I', 1.0f, 24.0f, 1.0f, 1.0f, 0.0f, 1.0f, false, 0, false },
    { "cab2Index", "Cab 2", "cabs", 'I', 1.0f, 24.0f, 1.0f, 1.0f, 0.0f, 2.0f, false, 0, false },
    { "cab1On", "Cab 1 Power", "cabs", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, true, 0, false },
    { "cab1PhaseFlip", "Cab 1 Phase", "cabs", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, true, 0, true },
    { "cab1Vol", "Cab 1 Level", "cabs", 'F', -60.0f, 10.0f, 0.1f, 1.0f, 0.0f, 0.0f, true, 0, false },
    { "cab1Delay", "Cab 1 Delay", "cabs", 'F', 0.0f, 2.0f, 0.001f, 1.0f, 0.0f, 0.0f, true, 0, false },
    { "cab2On", "Cab 2 Power", "cabs", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, true, 0, false },
    { "cab2PhaseFlip", "Cab 2 Phase", "cabs", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, true, 0, true },
    { "cab2Vol", "Cab 2 Level", "cabs", 'F', -60.0f, 10.0f, 0.1f, 1.0f, 0.0f, 0.0f, true, 0, false },
    { "cab2Delay", "Cab 2 Delay", "cabs", 'F', 0.0f, 2.0f, 0.001f, 1.0f, 0.0f, 0.0f, true, 0, false },
    { "cabBlend", "Cab XY Blender", "cabs", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 0.0f, true, 0, false },
    { "shortRoomMix", "Room Level", "cabs", 'F', 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 0.0f, true, 0, false },
    { "cabBypass", "Bypass Cabs", "cabs", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, true, 0, false },
    { "unmudOn", "UNMUD Power", "eq", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, true, 0, false },
    { "unmudThresh", "UNMUD Threshold", "eq", 'F', -24.0f, 0.0f, 0.1f, 1.0f, 0.0f, -6.0f, true, 0, true },
    { "cabEqHPF", "EQ HPF", "eq", 'F', 20.0f, 400.0f, 1.0f, 0.3f, 0.0f, 80.0f, true, 0, true },
    { "cabEqLPF", "EQ LPF", "eq", 'F', 1000.0f, 20000.0f, 1.0f, 0.3f, 0.0f, 9000.0f, true, 0, true },
    { "eq60", "EQ 60 Hz", "eq", 'F', -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, 0.0f, true, 0, true },
    { "eq125", "EQ 125 Hz", "eq", 'F', -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, 0.0f, true, 0, true },
    { "eq250", "EQ 250 Hz", "eq", 'F', -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, 0.0f, true, 0, true },
    { "eq500", "EQ 500 Hz", "eq", 'F', -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, 0.0f, true, 0, true },
    { "eq1k", "EQ 1 kHz", "eq", 'F', -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, 0.0f, true, 0, true },
    { "eq2k", "EQ 2 kHz", "eq", 'F', -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, 0.0f, true, 0, true },
    { "eq4k", "EQ 4 kHz", "eq", 'F', -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, 0.0f, true, 0, true },
    { "eq8k", "EQ 8 kHz", "eq", 'F', -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, 0.0f, true, 0, true },
    { "cabEqBypass", "EQ Power", "eq", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, true, 0, true },
    { "safeMode", "Limiter", "advanced", 'B', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, true, 0, false },
    { "hpfInputNew", "Input Hi-pass", "advanced", 'F', 10.0f, 1000.0f, 1.0f, 1.0f, 0.0f, 140.0f, false, 0, false },
    { "preampLowPassFreq", "Preamp Low-pass", "advanced", 'F', 1000.0f, 20000.0f, 1.0f, 1.0f, 0.0f, 7500.0f, false, 0, false },
    { "preampHighPassFreq", "Preamp Hi-pass", "advanced", 'F', 10.0f, 1000.0f, 1.0f, 1.0f, 0.0f, 150.0f, false, 0, false },
    { "monoStereoMode", "MO/ST", "advanced", 'C', 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, true, 0, false },
};

// The parameters in host order, each one's host index its position in the list (a host may
// keep automation by it: Ardour 7 does), and the list's length the number a host sees
// (before a wrapper's own). Tests compare the code with this list, never with a count
// typed again.
inline constexpr int numExpected = (int) (sizeof (expectedParameters) / sizeof (expectedParameters[0]));

// A parameter's host index, or -1.
inline int expectedIndexOf (const char* id)
{
    // Linear scan in host order that returns the first row whose id matches. A later row with the
    // same id could never be found. Example: "inputGain" returns 0 and "outputGain" returns 1.
    for (int i = 0; i < numExpected; ++i)
        if (std::strcmp (expectedParameters[i].id, id) == 0)
            return i;
    // Reached only when no row matches, including when the id differs from a row's only by case.
    // Callers can test for -1 before using the result to index the array.
    return -1;
}

// The developer parameters are the reverb's non-automatable ones: never stored.
inline bool isExpectedDeveloperOnly (const Expected& e)
{
    // Both conditions are needed. Checking the flag alone would also drop cab1Index, cab2Index and
    // the three advanced filters. Checking the group alone would also drop reverbRackPredelay,
    // Decay, Shimmer, Hpf, Lpf, Mix and reverbRackOn, which are automatable reverb rows and so
    // stay stored.
    return std::strcmp (e.group, "reverb") == 0 && ! e.automatable;
}

// How many parameters a stored state or a preset holds: all but the developer ones.
inline int numExpectedStored()
{
    // The count is recomputed from the rows on every call, so it follows any edit to the table
    // without a second number to keep in step. It always equals numExpected minus the number of
    // rows for which isExpectedDeveloperOnly is true.
    int n = 0;
    // The range-for works on the built-in array because its full size is visible here, and it
    // visits the rows in host order. Each row adds 1 unless it is a developer row, which adds 0.
    for (const auto& e : expectedParameters)
        n += isExpectedDeveloperOnly (e) ? 0 : 1;
    // The result is never negative and never exceeds numExpected. It reaches numExpected only if
    // the table has no reverb row marked non-automatable.
    return n;
}
