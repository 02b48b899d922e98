#include "RackTestSupport.h"

#include <cmath>
#include <functional>
#include <random>

namespace
{
float rms (const std::vector<float>& v, size_t from, size_t to)
{
    double sum = 0.0;
    for (auto i = from; i < to; ++i)
        sum += (double) v[i] * v[i];
    return (float) std::sqrt (sum / (double) juce::jmax ((size_t) 1, to - from));
}

bool allFinite (const Channels& c)
{
    for (const auto& ch : c)
        for (auto v : ch)
            if (! std::isfinite (v))
                return false;
    return true;
}

// Deterministic white noise: the same value for the same sample index and seed, in any
// order of calls. One seed for both channels gives identical channels.
float hashNoise (uint64_t seed, int64_t sample)
{
    auto x = (uint64_t) sample * 0x9E3779B97F4A7C15ull + seed * 0xD1B54A32D192ED03ull;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return (float) ((double) (x >> 40) / (double) (1 << 24)) * 2.0f - 1.0f;
}

Source noise (float amplitude, unsigned seed = 1, bool sameOnBothChannels = false)
{
    return [=] (int64_t s, int ch) { return amplitude * hashNoise (seed + (sameOnBothChannels ? 0u : 7919u * (unsigned) ch), s); };
}
} // namespace

//==============================================================================
TEST (RampEndpoints, FirstAndLastValueAndExactlyNSteps)
{
    for (const auto n : { 1, 2, 3, 7, 100 })
    {
        SCOPED_TRACE (n);
        juce::SmoothedValue<float> ramp, reference;
        for (auto* r : { &ramp, &reference })
        {
            r->reset (200);
            r->setCurrentAndTargetValue (0.0f);
            r->setTargetValue (1.0f);
        }

        const auto e = rampEndpoints (ramp, n);
        std::vector<float> steps;
        for (int i = 0; i < n; ++i)
            steps.push_back (reference.getNextValue());

        EXPECT_FLOAT_EQ (e.start, steps.front());
        EXPECT_NEAR (e.end, steps.back(), 1.0e-6f);
        EXPECT_NEAR (ramp.getCurrentValue(), reference.getCurrentValue(), 1.0e-6f) << "advanced by n steps";
        EXPECT_EQ (rampPosition (0, n), 0.0f);
        EXPECT_FLOAT_EQ (e.at (rampPosition (n - 1, n)), n == 1 ? e.start : e.end);
    }
}

TEST (RackDelay, SoftClipIsSmoothOddAndBounded)
{
    EXPECT_EQ (RackDelay::delaySoftClip (0.0f), 0.0f);
    EXPECT_EQ (RackDelay::delaySoftClip (std::nanf ("")), 0.0f);
    EXPECT_EQ (RackDelay::delaySoftClip (INFINITY), 0.0f);
    EXPECT_NEAR (RackDelay::delaySoftClip (0.01f), 0.01f, 1.0e-4f) << "nearly linear for small signals";
    for (const auto x : { 0.3f, 1.0f, 3.0f, 100.0f, 1.0e6f })
    {
        EXPECT_FLOAT_EQ (RackDelay::delaySoftClip (-x), -RackDelay::delaySoftClip (x));
        EXPECT_LT (RackDelay::delaySoftClip (x), 1.0f / 0.35f);
    }
}

TEST (RackDelay, WindowedClearSoundsLikeAFullClear)
{
    // A line filled with noise, cleared for reads up to `reach`, must give exactly what a
    // freshly zeroed line gives for every later read within that reach.
    constexpr int maxDelay = 5000, reach = 1200;
    std::mt19937 rng (7);
    // Reads come before the push of their sample, so a read reaches 1 to `reach` samples
    // back (below 1 it would interpolate towards the oldest slot of the line).
    std::uniform_real_distribution<float> value (-1.0f, 1.0f), delay (1.0f, (float) reach);

    for (const auto written : { 0, 10, 3900, 4000, 20000 })
    {
        SCOPED_TRACE (written);
        RackDelay::Line line, fresh;
        line.setMaximumDelayInSamples (maxDelay);
        fresh.setMaximumDelayInSamples (maxDelay);
        for (int i = 0; i < written; ++i)
        {
            line.popSample (delay (rng));
            line.pushSample (value (rng));
        }

        line.clear (reach);
        for (int i = 0; i < 3 * maxDelay; ++i)
        {
            const auto d = delay (rng);
            ASSERT_EQ (line.popSample (d), fresh.popSample (d)) << "sample " << i;
            const auto x = value (rng);
            line.pushSample (x);
            fresh.pushSample (x);
        }
    }
}

TEST (RackDelay, ReadsReachTwoSecondsAndTheModulationOnly)
{
    for (const auto fs : { 44100.0, 48000.0, 192000.0 })
    {
        RackDelay d;
        d.prepare ({ fs, 256, 2 });
        EXPECT_GE (d.getMaxReadDelay(), (int) (2.0 * fs + 0.0026 * fs) + 1);
        EXPECT_LT (d.getMaxReadDelay(), (int) (2.01 * fs));
    }
}

//==============================================================================
TEST (Rack, DelayTimesFreeAndSynced)
{
    struct Case { bool sync; float bpm; int division; float freeMs; double expected; };
    for (const auto& c : { Case { true, 120.0f, 5, 0.0f, 500.0 },            // "1/4"
                           Case { true, 120.0f, 3, 0.0f, 666.6665 },         // "1/2T", stored six-decimal third
                           Case { true, 90.0f, 7, 0.0f, 500.0 },             // "1/8D"
                           Case { true, 140.0f, 11, 0.0f, 60000.0 / 140.0 * 0.25 },
                           Case { true, 20.0f, 0, 0.0f, 2000.0 },            // 12 s clamped
                           Case { true, 300.0f, 13, 0.0f, 25.0 },
                           Case { true, 999.0f, 13, 0.0f, 20.0 },            // 7.5 ms clamped
                           Case { true, 120.0f, 99, 0.0f, 62.5 },            // division clamped to "1/32"
                           Case { false, 120.0f, 5, 1337.0f, 1337.0 },
                           Case { false, 120.0f, 5, 5.0f, 20.0 },
                           Case { false, 120.0f, 5, 9000.0f, 2000.0 } })
    {
        RackEffectsChain rack;
        rack.prepare ({ 48000.0, 256, 2 });
        ProcessParams p;
        p.delayRackSync = c.sync;
        p.hostBpm = c.bpm;
        p.delayRackDivision = c.division;
        p.delayRackTime = c.freeMs;
        EXPECT_NEAR (rack.delayTimeMsFor (RackSettings::rack (p)), c.expected, 1.0e-9) << c.bpm << " BPM, division " << c.division;
    }
}

TEST (Rack, MissingTempoKeepsTheLastValidOne)
{
    RackEffectsChain rack;
    rack.prepare ({ 48000.0, 256, 2 });
    ProcessParams p;
    p.delayRackSync = true;
    p.delayRackDivision = 5;

    for (const auto bad : { 0.0f, -60.0f, std::nanf (""), INFINITY })
    {
        p.hostBpm = bad;
        EXPECT_DOUBLE_EQ (rack.delayTimeMsFor (RackSettings::rack (p)), 500.0) << "120 BPM before any valid tempo";
    }
    p.hostBpm = 100.0f;
    EXPECT_DOUBLE_EQ (rack.delayTimeMsFor (RackSettings::rack (p)), 600.0);
    p.hostBpm = 0.5f;
    EXPECT_DOUBLE_EQ (rack.delayTimeMsFor (RackSettings::rack (p)), 600.0);
}

TEST (Rack, EchoesLandOnTheDelayTime)
{
    struct Case { bool sync; float bpm; int division; float freeMs; double fs; };
    for (const auto& c : { Case { false, 0.0f, 0, 20.0f, 48000.0 }, Case { false, 0.0f, 0, 250.0f, 44100.0 },
                           Case { false, 0.0f, 0, 1337.0f, 48000.0 }, Case { true, 120.0f, 3, 0.0f, 48000.0 },
                           Case { true, 140.0f, 11, 0.0f, 96000.0 }, Case { true, 20.0f, 0, 0.0f, 48000.0 } })
    {
        RackRig rig (c.fs);
        rig.measuringDelay (c.freeMs);
        rig.params.delayRackSync = c.sync;
        rig.params.hostBpm = c.bpm;
        rig.params.delayRackDivision = c.division;
        const auto timeMs = rig.rack.delayTimeMsFor (RackSettings::rack (rig.params));
        SCOPED_TRACE (juce::String (timeMs) + " ms at " + juce::String (c.fs));

        // The loop's high-pass and the wet tone filter shift both echoes alike; the read
        // position is fractional, so the spacing rounds to within one sample.
        EXPECT_NEAR (rig.echoSpacing (timeMs), timeMs * c.fs / 1000.0, 1.0);
    }
}

TEST (Rack, SyncedDelayFollowsATempoGlideSmoothly)
{
    RackRig rig;
    rig.measuringDelay (250.0f);
    rig.params.delayRackSync = true;
    rig.params.delayRackDivision = 5;
    rig.params.hostBpm = 120.0f;

    HostTempoSmoother tempo;
    tempo.prepare (rig.fs());

    // Settle at 120 BPM with a note playing, then the host glides to 60 BPM.
    std::vector<float> applied;
    bool crossfaded = false;
    Channels out;
    for (int block = 0; block < 600; ++block)
    {
        tempo.follow (block < 100 ? 120.0 : 60.0, rig.fs());
        rig.params.hostBpm = tempo.advance (rig.blockSize);
        auto o = rig.run (rig.blockSize, [] (int64_t s, int) { return 0.3f * (float) std::sin (0.05 * (double) s); });
        for (int ch = 0; ch < 2; ++ch)
            out[(size_t) ch].insert (out[(size_t) ch].end(), o[(size_t) ch].begin(), o[(size_t) ch].end());
        applied.push_back (rig.rack.delay.getAppliedDelaySamples());
        crossfaded = crossfaded || rig.rack.delay.isCrossfading();
    }

    EXPECT_NEAR (applied[99], 24000.0f, 0.5f);
    EXPECT_NEAR (applied.back(), 48000.0f, 0.5f);
    EXPECT_FALSE (crossfaded) << "a tempo change glides; it is no division change";

    // The read position moves steadily: never back, never by more than the 0.3 s glide
    // allows per block (24000 samples over 14400, with the 25 ms follower catching up).
    for (size_t b = 101; b < applied.size(); ++b)
    {
        EXPECT_GE (applied[b], applied[b - 1] - 0.01f) << "block " << b;
        EXPECT_LE (applied[b] - applied[b - 1], 2.0f * 256.0f * 24000.0f / 14400.0f) << "block " << b;
    }
    EXPECT_TRUE (allFinite (out));
}

TEST (Rack, FeedbackAtTheTopOfItsRangeStaysBounded)
{
    RackRig rig;
    rig.measuringDelay (100.0f);
    rig.params.delayRackFeedback = 1.5f;
    rig.params.delayRackModDepth = 1.0f;
    rig.params.delayRackStereoMode = true;
    const auto burst = rig.samples (0.05);
    auto in = noise (0.9f);
    const auto out = rig.run (rig.samples (20.0), [&] (int64_t s, int ch) { return s < burst ? in (s, ch) : 0.0f; });

    ASSERT_TRUE (allFinite (out));
    float peak = 0.0f;
    for (const auto& ch : out)
        for (auto v : ch)
            peak = juce::jmax (peak, std::abs (v));
    // Wet only: the per-channel limiter holds every sample at 10^-0.0005 of full scale.
    EXPECT_LE (peak, 0.99885f + 1.0e-5f);

    // The echoes saturate and settle instead of growing.
    const auto early = rms (out[0], (size_t) rig.samples (2.0), (size_t) rig.samples (4.0));
    const auto late = rms (out[0], (size_t) rig.samples (18.0), (size_t) rig.samples (20.0));
    EXPECT_GT (early, 0.01f);
    EXPECT_LE (late, early * 1.1f);
}

TEST (Rack, EngageAndReleaseRampsAndTheTail)
{
    // At rest once the chorus's mix knob has glided from 0 to its setting (23 ms).
    RackRig rig;
    rig.run (rig.samples (0.03), [] (int64_t, int) { return 0.0f; });
    EXPECT_FALSE (rig.rack.needsProcessing()) << "everything off and at rest";

    auto tone = [] (int64_t s, int) { return 0.4f * (float) std::sin (0.031 * (double) s); };
    rig.measuringDelay (120.0f);
    rig.params.delayRackMix = 0.5f;
    rig.params.delayRackFeedback = 0.7f;
    rig.params.delayRackModDepth = 0.5f;
    rig.run (rig.samples (1.0), tone);
    EXPECT_TRUE (rig.rack.delay.isActive());
    EXPECT_TRUE (rig.rack.needsProcessing());
    EXPECT_FLOAT_EQ (rig.rack.delay.engage.getCurrentValue(), 1.0f);

    // Switched off: the engage ramp (15 ms) takes the effect out, then the voice is
    // cleared, the effect goes idle and the input comes through untouched.
    rig.params.delayRackOn = false;
    rig.run (rig.samples (0.015) + 2 * rig.blockSize, tone);
    EXPECT_FALSE (rig.rack.delay.isActive());
    EXPECT_FALSE (rig.rack.needsProcessing());

    const auto start = rig.position;
    const auto out = rig.run (rig.samples (0.5), tone);
    for (size_t i = 0; i < out[0].size(); ++i)
        ASSERT_EQ (out[0][i], tone (start + (int64_t) i, 0)) << "sample " << i;

    // Switched on again: the voice starts empty; the wet path opens from silence with
    // the first echo, so the first 120 ms are the dry signal at the equal-power mix.
    rig.params.delayRackOn = true;
    const auto again = rig.position;
    const auto on = rig.run (rig.samples (0.11), tone);
    const auto dryGain = std::cos (0.5f * juce::MathConstants<float>::halfPi);
    for (size_t i = (size_t) rig.samples (0.02); i < on[0].size(); ++i)
        ASSERT_NEAR (on[0][i], dryGain * tone (again + (int64_t) i, 0), 1.0e-5f) << "sample " << i;
}

TEST (Rack, DryPathIsUntouched)
{
    RackRig rig;
    auto in = noise (0.5f, 29);

    // Everything off and at rest: the block passes bit for bit.
    auto start = rig.position;
    auto out = rig.run (rig.samples (0.1), in);
    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < out[0].size(); ++i)
            ASSERT_EQ (out[(size_t) ch][i], in (start + (int64_t) i, ch));

    // The delay engaged at mix 0: the equal-power law gives the dry signal exactly.
    rig.measuringDelay (100.0f);
    rig.params.delayRackMix = 0.0f;
    rig.params.delayRackFeedback = 0.9f;
    rig.run (rig.samples (0.2), in);
    start = rig.position;
    out = rig.run (rig.samples (0.3), in);
    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < out[0].size(); ++i)
            ASSERT_EQ (out[(size_t) ch][i], in (start + (int64_t) i, ch));
}

TEST (Rack, LevelScalesTheWholeEffectWhileEngaged)
{
    RackRig rig;
    auto tone = [] (int64_t s, int) { return 0.4f * (float) std::sin (0.02 * (double) s); };
    rig.measuringDelay (200.0f);
    rig.params.delayRackMix = 0.0f;
    rig.params.delayRackLevel = -100.0f;
    rig.run (rig.samples (0.1), tone);
    const auto silent = rig.run (rig.samples (0.1), tone);
    EXPECT_EQ (rms (silent[0], 0, silent[0].size()), 0.0f);

    rig.params.delayRackOn = false;
    rig.run (rig.samples (0.05), tone);
    const auto start = rig.position;
    const auto back = rig.run (rig.samples (0.1), tone);
    for (size_t i = 0; i < back[0].size(); ++i)
        ASSERT_EQ (back[0][i], tone (start + (int64_t) i, 0));
}

TEST (Rack, BypassBlendsToTheDryInputWhileTheDelayRings)
{
    RackRig rig;
    auto in = noise (0.3f, 3);
    rig.measuringDelay (150.0f);
    rig.params.delayRackMix = 0.6f;
    rig.params.delayRackFeedback = 0.8f;
    rig.run (rig.samples (1.0), in);

    // "Racks Bypass": the snapshot turns the effects off; the rack fades to its dry copy
    // over 10 ms while the delay fades out underneath.
    rig.params.tabBypassSfx = true;
    rig.params.delayRackOn = false;
    // The ramp is read per block at its two ends, so the block in which it ends still
    // blends; from the next block on the output is the input.
    const auto rampSamples = (size_t) std::floor (rig.fs() * 0.01);
    const auto blendEnd = (rampSamples + (size_t) rig.blockSize - 1) / (size_t) rig.blockSize * (size_t) rig.blockSize;
    const auto start = rig.position;
    const auto out = rig.run (rig.samples (0.3), in);

    EXPECT_TRUE (rig.rack.needsProcessing()) << "a bypassed rack keeps blending";
    EXPECT_NE (out[0][rampSamples / 2], in (start + (int64_t) rampSamples / 2, 0));
    for (int ch = 0; ch < 2; ++ch)
        for (auto i = blendEnd; i < out[0].size(); ++i)
            ASSERT_EQ (out[(size_t) ch][i], in (start + (int64_t) i, ch)) << "channel " << ch << ", sample " << i;

    // Back in: the processed signal returns over 10 ms and the blend then rests.
    rig.params.tabBypassSfx = false;
    rig.run (rig.samples (0.05), in);
    EXPECT_FALSE (rig.rack.wetGain.isSmoothing());
    EXPECT_FALSE (rig.rack.needsProcessing()) << "the delay is off and silent again";
}

TEST (Rack, NonFiniteSamplesNeverReachTheOutputOrTheLines)
{
    RackRig rig;
    rig.measuringDelay (80.0f);
    rig.params.delayRackMix = 0.5f;
    rig.params.delayRackFeedback = 0.9f;
    rig.params.delayRackStereoMode = true;
    rig.params.delayRackModDepth = 0.7f;
    auto clean = noise (0.3f, 5);
    rig.run (rig.samples (0.3), clean);

    // NaN and infinities in the input, while the rack is also blending towards bypass.
    rig.params.tabBypassSfx = true;
    rig.params.delayRackOn = false;
    auto poisoned = [&] (int64_t s, int ch) { return s % 97 == 0 ? std::nanf ("") : (s % 89 == 0 ? INFINITY : clean (s, ch)); };
    auto out = rig.run (rig.samples (0.005), poisoned);
    EXPECT_TRUE (allFinite (out));

    rig.params.tabBypassSfx = false;
    rig.params.delayRackOn = true;
    out = rig.run (rig.samples (1.0), poisoned);
    EXPECT_TRUE (allFinite (out));

    // Clean again: the echoes carry on, finite.
    out = rig.run (rig.samples (1.0), clean);
    EXPECT_TRUE (allFinite (out));
    EXPECT_GT (rms (out[0], 0, out[0].size()), 0.05f);
}

TEST (Rack, MonoModeGivesIdenticalChannelsFromIdenticalInputs)
{
    RackRig rig;
    rig.measuringDelay (90.0f);
    rig.params.delayRackMix = 0.5f;
    rig.params.delayRackFeedback = 0.6f;
    rig.params.delayRackModDepth = 1.0f;
    const auto out = rig.run (rig.samples (2.0), noise (0.5f, 9, true));
    for (size_t i = 0; i < out[0].size(); ++i)
        ASSERT_EQ (out[0][i], out[1][i]) << "sample " << i;
}

TEST (Rack, SyncedDivisionChangeCrossfadesAndLaterRequestsWait)
{
    RackRig rig (48000.0, 64);
    rig.measuringDelay (250.0f);
    rig.params.delayRackSync = true;
    rig.params.hostBpm = 120.0f;
    rig.params.delayRackDivision = 5; // 500 ms
    rig.params.delayRackFeedback = 0.5f;
    auto in = noise (0.3f, 11);
    rig.run (rig.samples (1.0), in);
    ASSERT_NEAR (rig.rack.delay.getAppliedDelaySamples(), 24000.0f, 0.01f);

    // "1/4" to "1/8": a 50 ms crossfade to the 250 ms tap, darkened while it runs.
    rig.params.delayRackDivision = 8;
    rig.run (64, in);
    EXPECT_TRUE (rig.rack.delay.isCrossfading());
    EXPECT_EQ (rig.rack.delay.getToneCutoff(), 4000.0f);

    // Two more changes while it runs: only the latest is carried out, after the
    // crossfade and its 6 ms cooldown (2400 + 288 samples from the start).
    rig.params.delayRackDivision = 11;
    rig.run (64, in);
    rig.params.delayRackDivision = 13;
    rig.run (64, in);
    EXPECT_TRUE (rig.rack.delay.isRetargetPending());

    rig.run (2400 + 288 - 3 * 64 - 64, in);
    EXPECT_TRUE (rig.rack.delay.isRetargetPending()) << "still cooling down";
    EXPECT_FALSE (rig.rack.delay.isCrossfading());
    EXPECT_NEAR (rig.rack.delay.getAppliedDelaySamples(), 12000.0f, 0.01f) << "the read position waits with the request";
    rig.run (2 * 64, in);
    EXPECT_FALSE (rig.rack.delay.isRetargetPending());
    EXPECT_TRUE (rig.rack.delay.isCrossfading());

    rig.run (rig.samples (0.2), in);
    EXPECT_FALSE (rig.rack.delay.isCrossfading());
    EXPECT_EQ (rig.rack.delay.getToneCutoff(), 7000.0f);
    EXPECT_NEAR (rig.rack.delay.getAppliedDelaySamples(), 3000.0f, 0.01f) << "62.5 ms: \"1/32\" at 120 BPM";
}

// A DAW's start after the input has rested: what TIME and FLOOD hold from before it (the
// last pass's echoes and tail) fades out as their switches fade them, at once when nothing
// was heard, is forgotten, and each plays on from silence, once: nothing of it comes back.
// While the input played on through the start, or once the effect has been silent for as
// long as what it holds reaches back, the start changes nothing.
TEST (Rack, AStartAfterRestStartsWhatRangBeforeItAgainFromSilence)
{
    enum class Effect { time, flood };
    enum class Before { tailRings, inputPlaysOn, silentAWhile, silentLong };
    struct Case { Effect effect; Before before; };
    const Case cases[] { { Effect::time, Before::tailRings },   { Effect::time, Before::inputPlaysOn },
                         { Effect::time, Before::silentAWhile }, { Effect::time, Before::silentLong },
                         { Effect::flood, Before::tailRings },  { Effect::flood, Before::inputPlaysOn },
                         { Effect::flood, Before::silentAWhile }, { Effect::flood, Before::silentLong } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.effect == Effect::time ? "TIME, " : "FLOOD, ") + std::to_string ((int) c.before));
        const auto render = [&c] (RackRig& rig, bool started)
        {
            if (c.effect == Effect::time)
            {
                rig.measuringDelay (300.0f);
                rig.params.delayRackFeedback = 0.7f;
                rig.params.delayRackMix = 0.5f;
            }
            else
            {
                rig.params.reverbRackOn = true;
                rig.params.reverbRackMix = 0.5f;
                rig.params.reverbRackDecay = 0.8f;
            }
            // A burst, then what the effect makes of it; the processor's silence counts are
            // set for the start block by hand.
            const auto burst = noise (0.3f, 5);
            rig.run (rig.samples (0.3), burst);
            rig.run (rig.samples (0.5), c.before == Before::inputPlaysOn ? noise (1.0e-3f, 9) : Source (silence));
            rig.silentInputSamples = c.before == Before::inputPlaysOn ? 0 : rig.samples (0.5);
            rig.silentSamples = c.before == Before::silentAWhile ? rig.samples (0.01)
                               : c.before == Before::silentLong   ? rig.samples (3.0)
                                                                  : 0;
            rig.params.transportStarted = started;
            auto out = rig.run (rig.blockSize, silence);
            rig.silentInputSamples = rig.silentSamples = 0;
            const auto later = rig.run (rig.samples (1.0), silence);
            for (size_t ch = 0; ch < 2; ++ch)
                out[ch].insert (out[ch].end(), later[ch].begin(), later[ch].end());
            return out;
        };

        RackRig plainRig (48000.0, 64), startedRig (48000.0, 64);
        const auto plain = render (plainRig, false);
        const auto started = render (startedRig, true);

        const auto restarts = c.before == Before::tailRings || c.before == Before::silentAWhile;
        if (! restarts)
        {
            EXPECT_EQ (started, plain) << "nothing from before the start could be heard: it plays on untouched";
            continue;
        }

        // A fade, not a cut: in its first half millisecond the start takes next to nothing.
        const auto first = (size_t) startedRig.samples (0.0005);
        const auto level = rms (plain[0], 0, (size_t) startedRig.samples (0.1));
        for (size_t ch = 0; ch < 2; ++ch)
        {
            double change = 0.0;
            for (size_t i = 0; i < first; ++i)
                change = juce::jmax (change, (double) std::abs (started[ch][i] - plain[ch][i]));
            if (c.before == Before::tailRings)
            {
                EXPECT_LT (change, 0.1 * level) << "channel " << ch;
            }
        }

        // Then nothing of it is left, and the effect is on again, from silence.
        const auto from = (size_t) startedRig.samples (0.2);
        EXPECT_EQ (rms (started[0], from, started[0].size()), 0.0f);
        EXPECT_GT (rms (plain[0], from, plain[0].size()), 1.0e-4f) << "without the start it rings on";
        auto& rack = startedRig.rack;
        EXPECT_TRUE (c.effect == Effect::time ? rack.delay.engage.getTargetValue() == 1.0f
                                              : rack.reverb.engage.getTargetValue() == 1.0f);

        // Once: another block of the same start's settings restarts nothing.
        startedRig.run (startedRig.samples (0.1), noise (0.3f, 11));
        const auto playing = startedRig.run (startedRig.samples (0.5), silence);
        EXPECT_GT (rms (playing[0], 0, playing[0].size()), 1.0e-4f) << "what plays after the start rings";
    }
}

TEST (Rack, LongRunsWithEverythingMovingStayFinite)
{
    RackRig rig (44100.0, 128);
    std::mt19937 rng (17);
    std::uniform_real_distribution<float> u (0.0f, 1.0f);
    auto in = noise (0.8f, 19);

    for (int step = 0; step < 120; ++step)
    {
        auto& p = rig.params;
        p.delayRackOn = u (rng) > 0.2f;
        p.tabBypassSfx = u (rng) > 0.85f;
        if (p.tabBypassSfx)
            p.delayRackOn = false;
        p.delayRackSync = u (rng) > 0.5f;
        p.hostBpm = 20.0f + 280.0f * u (rng);
        p.delayRackDivision = (int) (u (rng) * 14.0f);
        p.delayRackTime = 20.0f + 1980.0f * u (rng);
        p.delayRackFeedback = 1.5f * u (rng);
        p.delayRackMix = u (rng);
        p.delayRackModDepth = u (rng);
        p.delayRackLevel = -12.0f + 24.0f * u (rng);
        p.delayRackModMode = u (rng) > 0.5f;
        p.delayRackStereoMode = u (rng) > 0.5f;
        p.transportStarted = u (rng) > 0.9f;
        rig.silentInputSamples = u (rng) > 0.5f ? rig.samples (1.0) : 0; // a start after rest restarts TIME
        rig.silentSamples = u (rng) > 0.5f ? rig.samples (0.01) : 0;

        const auto out = rig.run (rig.samples (0.5), in);
        ASSERT_TRUE (allFinite (out)) << "step " << step;
        for (const auto& ch : out)
            for (auto v : ch)
                ASSERT_LT (std::abs (v), 8.0f) << "step " << step; // dry + limited wet, at +12 dB at most
    }
}

TEST (Rack, ProcessingAndUpdatesNeverAllocate)
{
    RackRig rig (48000.0, 96);
    auto in = noise (0.5f, 23);
    rig.run (rig.samples (0.2), in, false);

    ScopedAllocationCounter counter;
    rig.measuringDelay (300.0f);
    rig.params.delayRackFeedback = 1.2f;
    rig.params.delayRackModDepth = 0.8f;
    rig.params.delayRackStereoMode = true;
    rig.run (rig.samples (0.5), in, false);                    // switched on: the voice is cleared
    rig.params.delayRackSync = true;
    rig.run (rig.samples (0.1), in, false);
    rig.params.delayRackDivision = 9;                   // retarget crossfade
    rig.params.delayRackModMode = true;
    rig.run (rig.samples (0.2), in, false);
    rig.params.transportStarted = true; // after rest: TIME starts again from silence
    rig.silentInputSamples = rig.samples (0.5);
    rig.run (rig.samples (0.2), in, false);
    rig.silentInputSamples = 0;
    rig.params.tabBypassSfx = true;
    rig.params.delayRackOn = false;                     // ringing ends with a clear
    rig.run (rig.samples (0.2), in, false);
    rig.rack.reset();
    rig.run (rig.samples (0.1), in, false);
    EXPECT_EQ (counter.count(), 0);
}

//==============================================================================
namespace
{
class RackInProcessor : public JuceTest
{
protected:
    JoxtramAudioProcessor proc;
    ProcessorTestAccess access { proc };
    juce::MidiBuffer midi;
    FakePlayHead head;
};
} // namespace

TEST (Rack, ReverbFromSilenceWaitsForItsPreDelay)
{
    // Switched on from silence, the wet path stays shut (the output is the input, bit for
    // bit) until the pre-delay has filled, or for 10 ms at least; the engine runs meanwhile.
    struct Case { float predelayMs; double heldSeconds; };
    for (const auto& c : { Case { 100.0f, 0.1 }, Case { 2.0f, 0.01 } })
    {
        SCOPED_TRACE (c.predelayMs);
        RackRig rig;
        rig.params.reverbRackOn = true;
        rig.params.reverbRackMix = 1.0f;
        rig.params.reverbRackPredelay = c.predelayMs;
        auto in = noise (0.3f, 5);
        const auto start = rig.position;
        const auto out = rig.run (rig.samples (c.heldSeconds + 0.3), in);

        // The warm-up ends with the block in which it runs out.
        const auto held = (rig.samples (c.heldSeconds) / rig.blockSize) * rig.blockSize;
        for (int i = 0; i < held; ++i)
            ASSERT_EQ (out[0][(size_t) i], in (start + i, 0)) << i;

        // Then the wet path opens over 23 ms: at mix 1 the output is the reverb alone.
        double difference = 0.0;
        for (auto i = (size_t) rig.samples (c.heldSeconds + 0.1); i < out[0].size(); ++i)
            difference += std::abs (out[0][i] - in (start + (int64_t) i, 0));
        EXPECT_GT (difference, 100.0);
        EXPECT_TRUE (allFinite (out));
    }
}

TEST (Rack, ReverbSwitchedOffRingsOutThenRests)
{
    RackRig rig;
    rig.params.reverbRackOn = true;
    rig.params.reverbRackDecay = 1.0f;
    rig.run (rig.samples (1.0), noise (0.3f, 9));
    EXPECT_TRUE (rig.rack.needsProcessing());

    // Off: the input no longer enters, the output is dry again within the 10 ms engage
    // ramp, and the block resets itself once its 0.12 s wet fade has run.
    rig.params.reverbRackOn = false;
    auto in = noise (0.3f, 10);
    const auto start = rig.position;
    const auto out = rig.run (rig.samples (0.2), in);
    for (auto i = (size_t) rig.samples (0.011) + (size_t) rig.blockSize; i < out[0].size(); ++i)
        ASSERT_EQ (out[0][i], in (start + (int64_t) i, 0)) << i;
    rig.run (rig.samples (0.05));
    EXPECT_FALSE (rig.rack.reverb.isActive());
    EXPECT_FALSE (rig.rack.needsProcessing());
}

TEST (Rack, ChorusChangesPlacesThroughSilence)
{
    RackRig rig;
    rig.params.chorusRackOn = true;
    rig.params.chorusRackMix = 1.0f;
    rig.params.chorusRackPrePost = false;
    auto in = noise (0.3f, 11, true);
    rig.run (rig.samples (0.5), in);
    ASSERT_FALSE (rig.rack.chorus.position);

    // Pre to Post while it sounds: it fades out over 35 ms, moves once silent, warms up
    // for 49 ms with the dry signal passing untouched, then fades back in.
    rig.params.chorusRackPrePost = true;
    const auto start = rig.position;
    const auto out = rig.run (rig.samples (0.3), in);
    EXPECT_TRUE (rig.rack.chorus.position);
    EXPECT_FALSE (rig.rack.chorus.switchPending);

    const auto silentFrom = (size_t) (rig.samples (0.035) / rig.blockSize + 2) * (size_t) rig.blockSize;
    const auto silentTo = (size_t) rig.samples (0.035 + 0.049);
    for (auto i = silentFrom; i < silentTo; ++i)
        ASSERT_EQ (out[0][i], in (start + (int64_t) i, 0)) << i;
    double difference = 0.0;
    for (auto i = (size_t) rig.samples (0.2); i < out[0].size(); ++i)
        difference += std::abs (out[0][i] - in (start + (int64_t) i, 0));
    EXPECT_GT (difference, 10.0);
}

TEST (Rack, ReverbAndChorusRunAtOddRates)
{
    for (const auto rate : { 1.0, 100.0, 8000.0, 22050.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        RackRig rig (rate, 64);
        rig.params.reverbRackOn = true;
        rig.params.reverbRackMix = 1.0f;
        rig.params.reverbRackShimmer = 1.0f;
        rig.params.chorusRackOn = true;
        rig.params.chorusRackMix = 1.0f;
        const auto out = rig.run (juce::jmax (256, rig.samples (0.5)), noise (0.5f, 17));
        EXPECT_TRUE (allFinite (out));
        float peak = 0.0f;
        for (const auto& ch : out)
            for (auto v : ch)
                peak = juce::jmax (peak, std::abs (v));
        EXPECT_LT (peak, 4.0f);
    }
}

TEST (Rack, EveryEffectAtTheTopOfItsRangeStaysBounded)
{
    RackRig rig;
    rig.measuringDelay (300.0f);
    rig.params.delayRackFeedback = 1.5f;
    rig.params.reverbRackOn = true;
    rig.params.reverbRackDecay = 1.0f;
    rig.params.reverbRackShimmer = 1.0f;
    rig.params.reverbRackMix = 1.0f;
    rig.params.reverbRackDevLiteFeedbackFloor = 0.95f;
    rig.params.reverbRackDevLiteFeedbackCeiling = 0.85f;
    rig.params.reverbRackDevLiteTailExtSend = 1.0f;
    rig.params.reverbRackDevLiteTailExtMix = 1.0f;
    rig.params.chorusRackOn = true;
    rig.params.chorusRackMix = 1.0f;
    rig.params.chorusRackDepth = 1.0f;
    rig.params.chorusRackRate = 10.0f;
    const auto burst = rig.samples (2.0);
    auto in = noise (1.0f, 13);
    const auto out = rig.run (rig.samples (15.0), [&] (int64_t s, int ch) { return s < burst ? in (s, ch) : 0.0f; }, true);
    ASSERT_TRUE (allFinite (out));
    float peak = 0.0f;
    for (const auto& ch : out)
        for (auto v : ch)
            peak = juce::jmax (peak, std::abs (v));
    EXPECT_LT (peak, 8.0f);
}

TEST_F (RackInProcessor, SyncedDelayFollowsTheHostTempoWhilePlaying)
{
    setParameter (proc, "delayRackOn", 1.0f);
    setParameter (proc, "delayRackSync", 1.0f);
    setParameter (proc, "delayRackDivision", 5.0f); // "1/4"
    setParameter (proc, "delayRackModDepth", 0.0f);
    head.bpm = 120.0;
    head.playing = true;
    proc.setPlayHead (&head);
    prepareProcessor (proc, 2, 2, 48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    std::vector<float> applied;
    bool crossfaded = false, finite = true;
    for (int block = 0; block < 500; ++block)
    {
        if (block == 100)
            head.bpm = 60.0;
        fillSine (buffer, 220.0, 48000.0, 0.3f, block * 256);
        proc.processBlock (buffer, midi);
        applied.push_back (access.rack().delay.getAppliedDelaySamples());
        crossfaded = crossfaded || access.rack().delay.isCrossfading();
        for (int ch = 0; ch < 2; ++ch)
            finite = finite && std::isfinite (buffer.getMagnitude (ch, 0, 256));
    }
    proc.setPlayHead (nullptr);

    EXPECT_NEAR (applied[99], 24000.0f, 0.5f) << "500 ms at 120 BPM";
    EXPECT_NEAR (applied.back(), 48000.0f, 0.5f) << "1000 ms at 60 BPM";
    EXPECT_FALSE (crossfaded);
    EXPECT_TRUE (finite);
    // The host tempo glides over 0.3 s; the read position follows it block by block.
    auto blocksOnTheWay = 0;
    for (size_t b = 101; b < applied.size(); ++b)
    {
        EXPECT_GE (applied[b], applied[b - 1] - 0.01f) << "block " << b;
        EXPECT_LE (applied[b] - applied[b - 1], 2.0f * 256.0f * 24000.0f / 14400.0f) << "block " << b;
        if (applied[b] > 24100.0f && applied[b] < 47900.0f)
            ++blocksOnTheWay;
    }
    EXPECT_GE (blocksOnTheWay, 14400 / 256 - 4) << "a glide, not a step";
}

TEST_F (RackInProcessor, DelayParametersReachTheRackAndNeverAllocate)
{
    prepareProcessor (proc, 2, 2, 48000.0, 128);
    head.bpm = 128.0;
    proc.setPlayHead (&head);

    juce::AudioBuffer<float> buffer (2, 128);
    int64_t position = 0;
    auto run = [&] (int numBlocks)
    {
        for (int b = 0; b < numBlocks; ++b)
        {
            fillSine (buffer, 330.0, 48000.0, 0.4f, (int) position);
            proc.processBlock (buffer, midi);
            position += 128;
        }
    };
    run (20);

    struct Change { const char* id; float value; };
    const Change changes[] = { { "delayRackOn", 1.0f }, { "delayRackFeedback", 1.5f }, { "delayRackStereoMode", 1.0f },
                               { "delayRackSync", 1.0f }, { "delayRackDivision", 8.0f }, { "delayRackModMode", 1.0f },
                               { "delayRackTime", 1800.0f }, { "delayRackLevel", -100.0f }, { "tabBypassSfx", 1.0f },
                               { "tabBypassSfx", 0.0f }, { "cabEqBypass", 0.0f }, { "eq2k", 9.0f }, { "delayRackOn", 0.0f } };

    for (const auto& c : changes)
    {
        setParameter (proc, c.id, c.value);
        ScopedAllocationCounter counter;
        run (40);
        EXPECT_EQ (counter.count(), 0) << c.id;
        if (juce::String (c.id) == "delayRackOn" && c.value > 0.5f)
        {
            EXPECT_TRUE (access.rack().delay.isActive());
        }
        if (juce::String (c.id) == "delayRackDivision")
        {
            run (100); // the host tempo glides in over 0.3 s from the 120 BPM known before
            EXPECT_NEAR (access.rack().delay.timeMs.getTargetValue(), 60000.0f / 128.0f * 0.5f, 1.0e-3f);
        }
    }

    // Switched off: the delay rings out its 15 ms and the rack rests again.
    run (20);
    EXPECT_FALSE (access.rack().needsProcessing());
    proc.setPlayHead (nullptr);
}

TEST_F (RackInProcessor, ReverbAndChorusKnobsReachTheirEffects)
{
    prepareProcessor (proc, 2, 2, 48000.0, 128);
    juce::AudioBuffer<float> buffer (2, 128);
    auto run = [&] (int numBlocks, bool tone)
    {
        float peak = 0.0f;
        for (int b = 0; b < numBlocks; ++b)
        {
            if (tone)
                fillSine (buffer, 330.0, 48000.0, 0.4f, b * 128);
            else
                buffer.clear();
            proc.processBlock (buffer, midi);
            peak = juce::jmax (peak, buffer.getMagnitude (0, 128));
        }
        return peak;
    };

    struct Change { const char* id; float value; };
    for (const auto& c : { Change { "reverbRackOn", 1.0f }, Change { "reverbRackMix", 1.0f }, Change { "reverbRackDecay", 0.9f },
                           Change { "reverbRackPredelay", 80.0f }, Change { "reverbRackShimmer", 0.6f },
                           Change { "reverbRackDevLiteLoopMs", 90.0f }, Change { "chorusRackOn", 1.0f },
                           Change { "chorusRackRate", 3.0f }, Change { "chorusRackPrePost", 0.0f } })
        setParameter (proc, c.id, c.value);
    run (200, true);

    const auto& rack = access.rack();
    EXPECT_TRUE (rack.reverb.isActive());
    EXPECT_TRUE (rack.chorus.isActive());
    EXPECT_FALSE (rack.chorus.position);
    EXPECT_FLOAT_EQ (rack.reverb.getEngine().tuning.LoopMs, 90.0f);
    EXPECT_FLOAT_EQ (rack.reverb.shimmerAmount.getTargetValue(), 0.6f);

    // The input stops; the reverb keeps sounding for seconds, as the host is told.
    EXPECT_GT (run (375, false), 1.0e-3f); // the first second of silence
    EXPECT_GT (proc.getTailLengthSeconds(), 5.0);

    // Switched off, both effects ring out and the rack rests again.
    setParameter (proc, "reverbRackOn", 0.0f);
    setParameter (proc, "chorusRackOn", 0.0f);
    run (100, false);
    EXPECT_FALSE (access.rack().needsProcessing());
}
