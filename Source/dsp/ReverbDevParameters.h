#pragma once

// The 66 developer parameters of the FLOOD reverb, in creation order.
//
// This list is the single source of the developer ids: the parameter table (and with it
// the layout, the raw pointer cache and the developer-only filter check), the fields of
// the processor's parameter snapshot and their bindings, the FLOOD settings' fields
// (RackReverb::Settings) and the processor's copy from the snapshot into them are all
// expanded from it, so the ids cannot drift apart between them.
//
// Columns: X (id and snapshot field, display name, range start, range end,
//             interval, parameter default, text pair, snapshot fallback and initial value)
// Every range is linear (skew 1). The text pair names a text family:
// percent (percentText, percentFromText), twoDecimals, threeDecimals, seconds,
// milliseconds, millisecondsOneDecimal (each with numberFromText), multiplier
// (multiplierText, multiplierFromText).
#define JOXTRAM_REVERB_DEV_PARAMETERS(X) \
    X (reverbRackDevLiteDamping, "Reverb Dev Lite Damping", 0.0f, 1.0f, 0.01f, 0.5f, percent, 0.3f) \
    X (reverbRackDevLiteWet, "Reverb Dev Lite Wet", 0.0f, 1.0f, 0.01f, 1.0f, percent, 1.0f) \
    X (reverbRackDevLiteDry, "Reverb Dev Lite Dry", 0.0f, 1.0f, 0.01f, 0.0f, percent, 0.0f) \
    X (reverbRackDevLiteWidth, "Reverb Dev Lite Width", 0.0f, 2.0f, 0.01f, 1.8f, twoDecimals, 1.8f) \
    X (reverbRackDevLiteAttack, "Reverb Dev Lite Attack", 0.0f, 1.0f, 0.01f, 0.5f, percent, 0.5f) \
    X (reverbRackDevLiteEarlyDiffusion, "Reverb Dev Lite Early Diffusion", 0.0f, 1.0f, 0.01f, 0.72f, percent, 0.72f) \
    X (reverbRackDevLiteLateDiffusion, "Reverb Dev Lite Late Diffusion", 0.0f, 1.0f, 0.01f, 1.0f, percent, 1.0f) \
    X (reverbRackDevLiteModRate, "Reverb Dev Lite Mod Rate", 0.0f, 1.0f, 0.01f, 0.23f, percent, 0.23f) \
    X (reverbRackDevLiteModDepth, "Reverb Dev Lite Mod Depth", 0.0f, 1.0f, 0.01f, 0.6f, percent, 0.6f) \
    X (reverbRackDevLiteBassMult, "Reverb Dev Lite Bass Mult", 0.25f, 4.0f, 0.01f, 1.6f, multiplier, 1.6f) \
    X (reverbRackDevLiteBassXover, "Reverb Dev Lite Bass Xover", 0.0f, 1.0f, 0.01f, 0.34f, percent, 0.34f) \
    X (reverbRackDevLiteInputTone, "Reverb Dev Lite Input Tone", 0.0f, 1.0f, 0.01f, 0.62f, percent, 0.62f) \
    X (reverbRackDevLiteTailTone, "Reverb Dev Lite Tail Tone", 0.0f, 1.0f, 0.01f, 0.54f, percent, 0.54f) \
    X (reverbRackDevLiteVoicing, "Reverb Dev Lite Voicing", 0.0f, 1.0f, 0.01f, 1.0f, percent, 0.5f) \
    X (reverbRackDevLiteLayoutSeed, "Reverb Dev Lite Layout Seed", 0.0f, 1.0f, 0.01f, 0.5f, percent, 1.0f) \
    X (reverbRackDevLiteAperture, "Reverb Dev Lite Aperture", 0.0f, 1.0f, 0.01f, 1.0f, percent, 1.0f) \
    X (reverbRackDevLiteInputDrive, "Reverb Dev Lite Input Drive", 0.5f, 2.0f, 0.01f, 1.25f, multiplier, 1.25f) \
    X (reverbRackDevLiteDecayMinSeconds, "Reverb Dev Lite Decay Min Seconds", 0.05f, 3.0f, 0.01f, 0.1f, seconds, 0.1f) \
    X (reverbRackDevLiteDecayMidSeconds, "Reverb Dev Lite Decay Mid Seconds", 0.2f, 9.5f, 0.01f, 3.0f, seconds, 3.0f) \
    X (reverbRackDevLiteDecayMaxSeconds, "Reverb Dev Lite Decay Max Seconds", 1.0f, 10.0f, 0.01f, 10.0f, seconds, 10.0f) \
    X (reverbRackDevLiteBandwidth, "Reverb Dev Lite Bandwidth", 0.25f, 0.995f, 0.001f, 0.78f, threeDecimals, 0.78f) \
    X (reverbRackDevLiteInputAp1Ms, "Reverb Dev Lite Input AP1 Ms", 0.05f, 30.0f, 0.01f, 3.38f, milliseconds, 3.38f) \
    X (reverbRackDevLiteInputAp1Gain, "Reverb Dev Lite Input AP1 Gain", -0.95f, 0.95f, 0.01f, 0.75f, twoDecimals, 0.75f) \
    X (reverbRackDevLiteInputAp2Ms, "Reverb Dev Lite Input AP2 Ms", 0.05f, 30.0f, 0.01f, 5.96f, milliseconds, 5.96f) \
    X (reverbRackDevLiteInputAp2Gain, "Reverb Dev Lite Input AP2 Gain", -0.95f, 0.95f, 0.01f, 0.7f, twoDecimals, 0.7f) \
    X (reverbRackDevLiteInputAp3Ms, "Reverb Dev Lite Input AP3 Ms", 0.05f, 30.0f, 0.01f, 8.25f, milliseconds, 8.25f) \
    X (reverbRackDevLiteInputAp3Gain, "Reverb Dev Lite Input AP3 Gain", -0.95f, 0.95f, 0.01f, 0.56f, twoDecimals, 0.62f) \
    X (reverbRackDevLiteLoopMs, "Reverb Dev Lite Loop Ms", 20.0f, 500.0f, 0.1f, 57.0f, milliseconds, 57.0f) \
    X (reverbRackDevLiteTapLMs, "Reverb Dev Lite Tap L Ms", 1.0f, 350.0f, 0.1f, 57.0f, milliseconds, 57.0f) \
    X (reverbRackDevLiteTapRMs, "Reverb Dev Lite Tap R Ms", 1.0f, 350.0f, 0.1f, 24.4f, milliseconds, 24.4f) \
    X (reverbRackDevLiteLoopAp1Ms, "Reverb Dev Lite Loop AP1 Ms", 0.5f, 160.0f, 0.01f, 37.57f, milliseconds, 37.57f) \
    X (reverbRackDevLiteLoopAp1Gain, "Reverb Dev Lite Loop AP1 Gain", -0.95f, 0.95f, 0.01f, -0.68f, twoDecimals, -0.68f) \
    X (reverbRackDevLiteLoopAp2Ms, "Reverb Dev Lite Loop AP2 Ms", 0.5f, 220.0f, 0.01f, 30.0f, milliseconds, 30.0f) \
    X (reverbRackDevLiteLoopAp2Gain, "Reverb Dev Lite Loop AP2 Gain", -0.95f, 0.95f, 0.01f, 0.62f, twoDecimals, 0.56f) \
    X (reverbRackDevLiteLoopAp3Ms, "Reverb Dev Lite Loop AP3 Ms", 0.5f, 260.0f, 0.01f, 73.0f, milliseconds, 73.0f) \
    X (reverbRackDevLiteLoopAp3Gain, "Reverb Dev Lite Loop AP3 Gain", -0.95f, 0.95f, 0.01f, -0.3f, twoDecimals, -0.3f) \
    X (reverbRackDevLiteLfoDepthMs, "Reverb Dev Lite LFO Depth Ms", 0.0f, 4.0f, 0.01f, 1.5f, milliseconds, 1.5f) \
    X (reverbRackDevLiteSideApMs, "Reverb Dev Lite Side AP Ms", 0.1f, 24.0f, 0.01f, 2.25f, milliseconds, 2.25f) \
    X (reverbRackDevLiteSideApGain, "Reverb Dev Lite Side AP Gain", -0.95f, 0.95f, 0.01f, 0.45f, twoDecimals, 0.45f) \
    X (reverbRackDevLiteEarlyTap1Ms, "Reverb Dev Lite Early Tap1 Ms", 0.1f, 40.0f, 0.01f, 1.88f, milliseconds, 1.88f) \
    X (reverbRackDevLiteEarlyTap2Ms, "Reverb Dev Lite Early Tap2 Ms", 0.1f, 40.0f, 0.01f, 4.1f, milliseconds, 4.1f) \
    X (reverbRackDevLiteEarlyTap3Ms, "Reverb Dev Lite Early Tap3 Ms", 0.1f, 40.0f, 0.01f, 6.96f, milliseconds, 6.96f) \
    X (reverbRackDevLiteEarlyTap4Ms, "Reverb Dev Lite Early Tap4 Ms", 0.1f, 40.0f, 0.01f, 8.6f, milliseconds, 8.6f) \
    X (reverbRackDevLiteEarlyMix, "Reverb Dev Lite Early Mix", 0.0f, 1.0f, 0.01f, 0.22f, percent, 0.22f) \
    X (reverbRackDevLiteEarlyGainA, "Reverb Dev Lite Early Gain A", 0.0f, 1.0f, 0.01f, 0.55f, percent, 0.55f) \
    X (reverbRackDevLiteEarlyGainB, "Reverb Dev Lite Early Gain B", 0.0f, 1.0f, 0.01f, 0.35f, percent, 0.35f) \
    X (reverbRackDevLiteEarlyGainC, "Reverb Dev Lite Early Gain C", 0.0f, 1.0f, 0.01f, 0.25f, percent, 0.25f) \
    X (reverbRackDevLiteEarlyGainD, "Reverb Dev Lite Early Gain D", 0.0f, 1.0f, 0.01f, 0.2f, percent, 0.2f) \
    X (reverbRackDevLiteEarlyPolarity, "Reverb Dev Lite Early Polarity", -1.0f, 1.0f, 0.01f, -0.35f, twoDecimals, -0.35f) \
    X (reverbRackDevLiteSeasonTapMs, "Reverb Dev Lite Season Tap Ms", 0.5f, 220.0f, 0.01f, 29.91f, milliseconds, 29.91f) \
    X (reverbRackDevLiteSeasonMix, "Reverb Dev Lite Season Mix", 0.0f, 0.9f, 0.01f, 0.48f, percent, 0.48f) \
    X (reverbRackDevLiteSeasonTap2Ms, "Reverb Dev Lite Season Tap2 Ms", 0.5f, 220.0f, 0.01f, 126.21f, milliseconds, 126.21f) \
    X (reverbRackDevLiteSeasonMix2, "Reverb Dev Lite Season Mix2", 0.0f, 0.9f, 0.01f, 0.16f, percent, 0.16f) \
    X (reverbRackDevLiteSeasonPolarity, "Reverb Dev Lite Season Polarity", -1.0f, 1.0f, 0.01f, 0.62f, twoDecimals, 0.62f) \
    X (reverbRackDevLiteHadamardFlavor, "Reverb Dev Lite Hadamard Flavor", 0.0f, 1.0f, 0.01f, 1.0f, percent, 1.0f) \
    X (reverbRackDevLiteOutputPolarity, "Reverb Dev Lite Output Polarity", -1.0f, 1.0f, 0.01f, 0.1f, twoDecimals, 0.1f) \
    X (reverbRackDevLiteSideTone, "Reverb Dev Lite Side Tone", 0.0f, 1.0f, 0.01f, 0.15f, percent, 0.15f) \
    X (reverbRackDevLiteOutputTone, "Reverb Dev Lite Output Tone", 0.0f, 1.0f, 0.01f, 0.29f, percent, 0.29f) \
    X (reverbRackDevLiteFeedbackFloor, "Reverb Dev Lite Feedback Floor", 0.0f, 0.95f, 0.001f, 0.0f, threeDecimals, 0.0f) \
    X (reverbRackDevLiteFeedbackCeiling, "Reverb Dev Lite Feedback Ceiling", 0.2f, 0.955f, 0.001f, 0.85f, threeDecimals, 0.85f) \
    X (reverbRackDevLiteTailExtSend, "Reverb Dev Lite Tail Ext Send", 0.0f, 1.0f, 0.001f, 0.45f, percent, 0.45f) \
    X (reverbRackDevLiteTailExtMix, "Reverb Dev Lite Tail Ext Mix", 0.0f, 1.0f, 0.001f, 0.77f, percent, 0.77f) \
    X (reverbRackDevLiteTailExtRt60, "Reverb Dev Lite Tail Ext RT60", 0.5f, 10.0f, 0.01f, 4.5f, seconds, 4.5f) \
    X (reverbRackDevLiteTailExtDamping, "Reverb Dev Lite Tail Ext Damping", 0.0f, 1.0f, 0.001f, 0.2f, percent, 0.2f) \
    X (reverbRackDevLiteTailExtDelayMs, "Reverb Dev Lite Tail Ext Delay Ms", 60.0f, 480.0f, 0.1f, 90.0f, millisecondsOneDecimal, 90.0f) \
    X (reverbRackDevLiteTailExtDiffusion, "Reverb Dev Lite Tail Ext Diffusion", 0.0f, 1.0f, 0.001f, 1.0f, percent, 1.0f)
