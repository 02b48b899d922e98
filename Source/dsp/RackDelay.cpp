/*
 * A feedback delay for one or two channels whose read positions swing with an LFO and a slow
 * drift; each side's wet signal passes through a tone low-pass and a limiter, and the feedback
 * loop passes through a high-pass and a soft clipper. Each process call turns the smoothed
 * controls into block ramps and copies guarded inputs, then takes one of two paths. A block at
 * rest runs the read positions, the recursive core and the dry/wet mix as separate passes, while a
 * moving block steps time crossfades, ducks and zero-crossing waits per sample. Both paths share
 * the lines, filters, limiter gains and phases, so each block starts where the last one left off,
 * whichever path that took. prepare allocates and must come first; reset and clearVoice zero the
 * lines at once, while forgetVoice and forget spread that zeroing over later calls through Line's
 * range bookkeeping.
 */
#include "RackDelay.h"

#include "AmpDsp.h"
#include "RackMath.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float halfPi = juce::MathConstants<float>::halfPi;

// Longest delay time the rack asks for, and the widest modulation swing (2.5 ms, spread
// by 4 % between the channels) plus a little room for drift and interpolation.
constexpr double longestTimeSeconds = 2.0;
// At 48 kHz this gives a read bound of ceil (48000 * 2.0026) + 8 = 96125 + 8 = 96133 samples, far
// below the 264000 the lines hold.
constexpr double widestSwingSeconds = 0.0025 * 1.04;
constexpr int readMarginSamples = 8;

// Turns a NaN or infinity into the fallback; each stage of the loop uses it so one bad value
// cannot stay in a line or filter state.
inline float finiteOr (float x, float fallback) noexcept
{
    return std::isfinite (x) ? x : fallback;
}

// A single subtraction: the phase stays within 2π only while each step adds no more than 2π.
inline void wrapPhase (float& phase) noexcept
{
    if (phase > twoPi)
        phase -= twoPi;
}

// The phase after each of n steps into out; the phase is left at the last.
inline void stepPhases (float& phase, float increment, float* out, int n) noexcept
{
    // Works on a local copy and writes it back once, so the loop keeps the phase in a register.
    auto p = phase;
    for (int i = 0; i < n; ++i)
    {
        p += increment;
        wrapPhase (p);
        out[i] = p;
    }
    phase = p;
}

// Rounds to the nearest whole sample but never below 1, e.g. 0.006 s at 44100 Hz gives 264.6, so
// 265; this matters for xfadeLength, which placeRead divides by.
int roundedAtLeastOne (double value) noexcept
{
    return (int) juce::jmax ((long long) 1, std::llround (value));
}
} // namespace

//==============================================================================
void RackDelay::Line::setMaximumDelayInSamples (int maxDelayInSamples)
{
    // One slot more than the longest delay, and never fewer than 4; at 48 kHz a 5.5 s line has
    // 264001 slots. Any range still waiting to be forgotten is dropped, because the buffer is
    // freshly zeroed.
    totalSize = juce::jmax (4, maxDelayInSamples + 1);
    buffer.assign ((size_t) totalSize, 0.0f);
    writePos = readPos = 0;
    writtenSinceClear = 0;
    firstSlotLeft = false;
    forgetFrom = forgetTo = 0;
}

// Runs the spread clear in one go: a budget of totalSize + 1 covers slot 0 plus the widest range
// beginForgetting can set.
void RackDelay::Line::clear (int maxReadDelay) noexcept
{
    beginForgetting (maxReadDelay);
    auto everything = (size_t) totalSize + 1;
    forget (everything);
}

void RackDelay::Line::beginForgetting (int maxReadDelay) noexcept
{
    // Pushes since the last clear went to slot 0, then totalSize - 1 downwards.
    const auto window = juce::jlimit (0, totalSize, maxReadDelay + 2);

    // With nothing pushed since the last clear, no slot holds anything new; only the positions go
    // back to the start.
    if (writtenSinceClear > 0 && window > 0)
    {
        firstSlotLeft = true;
        // Examples with 264001 slots and a window of 96135: after 1000 pushes the first written
        // slot is 263002, outside the window, so only slot 0 is marked; after 200000 pushes it is
        // 64002, so [64002, 96135) is marked; after more pushes than slots it is 1, so [1, 96135)
        // is.
        const auto firstWritten = juce::jmax (1, totalSize - writtenSinceClear + 1);
        if (firstWritten < window)
        {
            // Joined to what an earlier clear has still to zero: both lie within the window.
            forgetFrom = forgetFrom < forgetTo ? juce::jmin (forgetFrom, firstWritten) : firstWritten;
            forgetTo = juce::jmax (forgetTo, window);
        }
    }

    // The next push goes to slot 0 again, which is what the window arithmetic above assumes.
    writePos = readPos = 0;
    writtenSinceClear = 0;
}

// Spends the caller's budget and decrements it by what was used, so one budget can be shared
// across several lines within a call; slot 0 is handled first.
bool RackDelay::Line::forget (size_t& budget) noexcept
{
    if (firstSlotLeft && budget > 0)
    {
        buffer[0] = 0.0f;
        firstSlotLeft = false;
        --budget;
    }

    // E.g. a pending range of 32133 slots and a budget of 10000: 10000 slots are zeroed,
    // forgetFrom moves up by 10000 and the budget reaches 0.
    const auto take = (int) juce::jmin ((size_t) juce::jmax (0, forgetTo - forgetFrom), budget);
    if (take > 0)
    {
        std::fill (buffer.begin() + forgetFrom, buffer.begin() + forgetFrom + take, 0.0f);
        forgetFrom += take;
        budget -= (size_t) take;
    }

    // An empty range collapses to 0..0, so that beginForgetting's forgetFrom < forgetTo test sees
    // nothing pending.
    if (forgetFrom >= forgetTo)
        forgetFrom = forgetTo = 0;
    return isClean();
}

//==============================================================================
RackDelay::RackDelay()
{
    // Starting values before prepare; reset later sets these again along with every ramp length.
    timeMs.setCurrentAndTargetValue (250.0f);
    level.setCurrentAndTargetValue (1.0f);
    lfoRateHz.setCurrentAndTargetValue (0.75f);
    for (auto* v : { &firstEchoGain, &speedDuck, &syncDuck, &timeDuck, &retargetFade })
        v->setCurrentAndTargetValue (1.0f);
}

// The rational factor x (x² + 27) / (9x² + 27) is the familiar approximation of tanh; it grows
// like x / 9 for large x, and the second stage then bounds the output below 1 / 0.35 ≈ 2.86. For
// example, x = 1 gives z = 28 / 36 ≈ 0.778 and an output of about 0.611. A non-finite input gives
// 0.
float RackDelay::delaySoftClip (float x) noexcept
{
    if (! std::isfinite (x))
        return 0.0f;

    const auto x2 = x * x;
    const auto z = x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
    return z / (1.0f + 0.35f * std::abs (z));
}

float RackDelay::clampDesignFrequency (float hz) const noexcept
{
    // Keeps designs below 0.45 of the sample rate, e.g. 19845 Hz at 44100 Hz; a rate below 1 is
    // treated as 1.
    return juce::jmin (hz, 0.45f * (float) juce::jmax (1.0, sampleRate));
}

// A 60 Hz two-pole high-pass (Q 0.707) by the bilinear transform, normalised so a0 = 1; d[3] is
// that 1, so only b0, b1, b2, a1 and a2 go to the filters. Both channels get the same design, and
// the rate is remembered so that process redesigns only when the rate changes.
void RackDelay::designLoopHighPass (double rate)
{
    const auto fs = (float) juce::jmax (1.0, rate);
    const auto corner = juce::jmin (60.0f, 0.45f * fs);
    // Worked out in doubles where floats cannot hold it (AmpDsp::SectionDesign).
    const auto d = AmpDsp::SectionDesign::design (rate, [=] (auto zero)
    {
        using T = decltype (zero);
        const auto one = T (1), two = T (2), q = T (0.707f);
        const auto k = std::tan (juce::MathConstants<T>::pi * T (corner) / T (fs));
        const auto norm = one / (one + k / q + k * k);
        return std::array<T, 6> { norm, -two * norm, norm, one, two * (k * k - one) * norm, (one - k / q + k * k) * norm };
    });
    const float c[] { d[0], d[1], d[2], d[4], d[5] };
    for (auto& f : loopHighPass)
        f.setCoefficients (c);
    highPassDesignRate = rate;
}

void RackDelay::setToneCutoff (float hz)
{
    // The cutoff is kept so that the moving path can skip a redesign when the cutoff it wants is
    // already set.
    toneCutoff = hz;
    for (auto& f : toneFilter)
        f.design (juce::jmax (1.0, sampleRate), clampDesignFrequency (hz), 0.707f);
}

void RackDelay::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    sampleRate = processSpec.sampleRate;
    maxBlockSize = (int) processSpec.maximumBlockSize;
    const auto rate = juce::jmax (1.0, sampleRate);

    // Both lines get room for 5.5 s; the offset line gets 10 ms, and the offset tap 8 ms kept
    // inside it, e.g. 480 slots and a tap of 384 samples at 48 kHz.
    lineLeft.setMaximumDelayInSamples ((int) (5.5 * rate));
    lineRight.setMaximumDelayInSamples ((int) (5.5 * rate));
    offsetLine.setMaximumDelayInSamples (juce::jmax (1, (int) (0.01 * rate)));
    offsetDelay = juce::jlimit (0, juce::jmax (0, offsetLine.getMaximumDelayInSamples() - 1), (int) std::lround (0.008 * rate));

    // The lines keep room for 5.5 s, but no setting reads further back than the longest
    // time plus the modulation swing; bounding reads there lets a clear skip the rest.
    maxReadDelay = juce::jlimit (5, juce::jmax (5, lineLeft.getMaximumDelayInSamples() - 5),
                                 (int) std::ceil (rate * (longestTimeSeconds + widestSwingSeconds)) + readMarginSamples);

    // A threshold of -0.01 dB, about 0.99885 in linear gain.
    limiterThreshold = std::pow (10.0f, -0.0005f);
    // A one-pole release with a 0.2 s time constant: about 1.04e-4 per sample at 48 kHz.
    limiterRelease = 1.0f - (float) std::exp (-1.0 / (0.2 * rate));

    inputCopy.setSize (2, juce::jmax (1, maxBlockSize));
    readScratch.setSize (2, juce::jmax (1, maxBlockSize));
    // Five runs of a block: two drift runs, two LFO runs and the right side's shifted run, the
    // most steadyReadPositions takes.
    sineScratch.setSize (1, 5 * juce::jmax (1, maxBlockSize));

    // Must come after maxReadDelay is set, since reset clears the lines through it.
    reset();
}

// Sets new glide lengths on the knob ramps only; the ducks, the first-echo gain and changeAmount
// keep theirs. A SmoothedValue reset also jumps any glide in progress to its target.
void RackDelay::setInstantGlides (bool instant)
{
    const auto rate = juce::jmax (1.0, sampleRate);
    const std::pair<juce::SmoothedValue<float>*, double> glides[] = {
        { &timeMs, 0.025 },   { &engage, 0.015 },       { &mix, 0.023 },          { &feedback, 0.023 },
        { &level, 0.023 },    { &modDepth, 0.023 },     { &stereoAmount, 0.023 }, { &stereoBlend, 0.023 },
        { &lfoRateHz, 0.023 }, { &feedbackEngage, 0.15 },
    };
    for (const auto& [value, seconds] : glides)
        value->reset (rate, instant ? 0.0 : seconds);
}

// Ends a running crossfade at its destination and drops every wait, duck and darkening; the lines,
// filters and phases are left as they are.
void RackDelay::settle() noexcept
{
    if (xfadeCountdown > 0)
        appliedDelaySamples = xfadeFromSamples = xfadeToSamples;
    xfadeCountdown = 0;
    cooldown = 0;
    retargetPending = false;
    pendingReason = activeReason = 0;
    speedDuckHold = 0;
    darkenSamples = 0;
    for (int j = 0; j < 2; ++j)
    {
        zeroWait[j] = false;
        zeroWaitTimeout[j] = 0;
    }
    for (auto* v : { &speedDuck, &syncDuck, &timeDuck, &retargetFade })
        v->setCurrentAndTargetValue (1.0f);
    changeAmount.setCurrentAndTargetValue (0.0f);
}

// Gives every ramp its glide length and then its starting value, with no glide towards it. At 48
// kHz the crossfade lasts 2400 samples and the cooldown 288.
void RackDelay::reset()
{
    const auto rate = juce::jmax (1.0, sampleRate);

    struct Ramp
    {
        juce::SmoothedValue<float>* value;
        double seconds;
        float initial;
    };
    const Ramp ramps[] = {
        { &timeMs, 0.025, 250.0f },        { &engage, 0.015, 0.0f },          { &mix, 0.023, 0.0f },
        { &feedback, 0.023, 0.0f },        { &level, 0.023, 1.0f },           { &modDepth, 0.023, 0.0f },
        { &stereoAmount, 0.023, 0.0f },    { &stereoBlend, 0.023, 0.0f },     { &lfoRateHz, 0.023, 0.75f },
        { &changeAmount, 0.08, 0.0f },     { &feedbackEngage, 0.15, 0.0f },   { &firstEchoGain, 0.01, 1.0f },
        { &speedDuck, 0.01, 1.0f },        { &syncDuck, 0.012, 1.0f },        { &timeDuck, 0.008, 1.0f },
        { &retargetFade, 0.01, 1.0f },
    };
    for (const auto& r : ramps)
    {
        r.value->reset (rate, r.seconds);
        r.value->setCurrentAndTargetValue (r.initial);
    }

    xfadeLength = roundedAtLeastOne (0.05 * rate);
    cooldownLength = roundedAtLeastOne (0.006 * rate);

    // Zeroes the lines before the high-pass is redesigned; restartVoice inside it clears the
    // filter states, and the design then sets the coefficients for the current rate.
    clearVoice();
    designLoopHighPass (rate);
    tempoSynced = false;
    lastStereoMode = false;
    lastChannelCount = 0;
    inputCopy.clear();
    readScratch.clear();
    sineScratch.clear();
}

void RackDelay::clearVoice()
{
    // A full-budget clear, so the lines are silent on return; this is the path that can take a
    // whole line's worth of work in one call.
    lineLeft.clear (maxReadDelay);
    lineRight.clear (maxReadDelay);
    offsetLine.clear (offsetLine.getMaximumDelayInSamples());
    forgetting = false;
    restartVoice();
}

// Only marks the ranges to zero; the zeroing itself is left to forget, which the caller runs with
// a budget over later calls.
void RackDelay::forgetVoice() noexcept
{
    beginForgetting();
    restartVoice();
}

void RackDelay::beginForgetting() noexcept
{
    lineLeft.beginForgetting (maxReadDelay);
    lineRight.beginForgetting (maxReadDelay);
    offsetLine.beginForgetting (offsetLine.getMaximumDelayInSamples());
    // True while any slot remains to be zeroed in any of the three lines.
    forgetting = ! isClean();
}

bool RackDelay::forget (size_t& budget) noexcept
{
    // Anything written since the forgetting began is forgotten too.
    beginForgetting();
    // && stops at the first line that is not yet clean, so the budget goes to the lines in order:
    // left, then right, then the offset line.
    forgetting = ! (lineLeft.forget (budget) && lineRight.forget (budget) && offsetLine.forget (budget));
    return ! forgetting;
}

void RackDelay::restartVoice() noexcept
{
    for (auto& f : loopHighPass)
        f.reset();
    for (auto& f : toneFilter)
        f.reset();
    // Back at the undarkened 7 kHz cutoff that both paths use at rest.
    setToneCutoff (7000.0f);

    lfoPhase[0] = lfoPhase[1] = 0.0f;
    driftPhase[0] = 0.0f;
    // The right drift starts at a different phase from the left, so the two sides do not drift
    // together.
    driftPhase[1] = 1.1623893f;
    limiterGain[0] = limiterGain[1] = 1.0f;
    changeAmount.setCurrentAndTargetValue (0.0f);
    ringing = false;

    for (auto* v : { &speedDuck, &syncDuck, &timeDuck, &retargetFade, &firstEchoGain })
        v->setCurrentAndTargetValue (1.0f);

    xfadeCountdown = 0;
    cooldown = 0;
    retargetPending = false;
    pendingReason = 0;
    activeReason = 0;
    speedDuckHold = 0;
    darkenSamples = 0;
    for (int j = 0; j < 2; ++j)
    {
        zeroWait[j] = false;
        zeroWaitTimeout[j] = 0;
        lastWet[j] = 0.0f;
    }
    firstEchoArmed = false;

    const auto t = timeMs.getTargetValue();
    // The base delay comes from the time target, or from 250 ms if that target is 1 ms or less;
    // e.g. 250 ms at 48 kHz is 12000 samples. Every delay field is set to the same value, so no
    // crossfade is pending.
    const auto d = (float) (juce::jmax (1.0, sampleRate) * (t > 1.0f ? t : 250.0f) / 1000.0);
    appliedDelaySamples = targetDelaySamples = xfadeFromSamples = xfadeToSamples = pendingDelaySamples = d;
}

// Records a request that the moving path starts as a crossfade once no crossfade or cooldown is
// running. A request within half a sample of the pending one keeps the pending value (12000 then
// 12000.3 stays 12000), but the reason is always updated. A non-finite request is ignored.
void RackDelay::retarget (float delaySamples, int reason)
{
    if (! std::isfinite (delaySamples))
        return;

    if (! (retargetPending && std::abs (pendingDelaySamples - delaySamples) <= 0.5f))
    {
        retargetPending = true;
        pendingDelaySamples = delaySamples;
    }
    pendingReason = reason;
}

template <typename Target>
inline void RackDelay::feedLine (RackBiquad& highPass, Target& line, float input, float source, float driveIn, float g,
                                 float loopGain) noexcept
{
    // The loop path: high-pass, drive, soft clip, then gain g and loopGain, added to the dry input
    // and pushed; each stage drops a non-finite value to 0.
    const auto h = finiteOr (highPass.processSample (source), 0.0f);
    const auto u = finiteOr (h * driveIn, 0.0f);
    line.pushSample (finiteOr (input + g * delaySoftClip (u) * loopGain, 0.0f));
}

// The attack is instant, the release a one-pole glide towards 1. E.g. with threshold 0.99885 and
// gain 1, v = 2 gives a target of 0.4994; the gain drops to it and the output is 0.99885. A later
// sample below threshold moves the gain up by release * (1 - gain).
inline float RackDelay::limit (float& gain, float v, float threshold, float release) noexcept
{
    const auto magnitude = std::abs (v);
    const auto limitTarget = magnitude <= threshold ? 1.0f : threshold / (magnitude + 1.0e-12f);
    if (limitTarget < gain)
        gain = limitTarget;
    else
        gain += release * (1.0f - gain);
    return v * gain;
}

//==============================================================================
// The phases shared by a block at rest and a moving one.

JOXTRAM_AVX_CLONES void RackDelay::sanitiseInputs (const float* inL, const float* inR, int n, int numOut) noexcept
{
    // The dry copy, taken in the same pass as its guard: inputs never carry a NaN into
    // the lines. Without a right output the right side stays silent.
    auto* dryL = inputCopy.getWritePointer (0);
    auto* dryR = inputCopy.getWritePointer (1);
    for (int i = 0; i < n; ++i)
        dryL[i] = finiteOr (inL[i], 0.0f);
    // A non-finite right sample takes the guarded left sample instead of 0.
    if (numOut > 1)
        for (int i = 0; i < n; ++i)
            dryR[i] = finiteOr (inR[i], dryL[i]);
    else
        std::fill (dryR, dryR + n, 0.0f);
}

forcedinline RackDelay::FeedbackShape RackDelay::feedbackShape (float feedbackSetting) noexcept
{
    // Up to 1 the knob is the loop gain; above it the loop drives the clipper harder.
    const auto f = juce::jlimit (0.0f, 1.5f, feedbackSetting);
    FeedbackShape s;
    s.g = juce::jlimit (0.0f, 1.0f, f) * 0.98f;
    auto drive = 1.0f;
    if (f > 1.0f)
    {
        const auto x = juce::jlimit (0.0f, 1.0f, 2.0f * (f - 1.0f));
        drive = 1.0f + 2.0f * x;
        s.g = 0.98f + 0.014999986f * x;
    }
    s.driveIn = juce::jmin (drive, 1.5f);
    return s;
}

forcedinline RackDelay::Swing RackDelay::swingAt (const BlockRamps& r, const BlockConstants& k, float t) noexcept
{
    Swing w;
    w.c = juce::jlimit (0.0f, 1.0f, r.change.at (t));
    w.amount = r.amount.at (t);
    w.s = juce::jlimit (0.0f, 1.0f, w.amount);
    const auto md = r.depth.at (t);

    // Radians per sample: 0.75 Hz at 48 kHz steps about 9.82e-5; the two sides step 1 % apart at
    // full stereo amount.
    const auto inc = r.rate.at (t) * twoPi / k.fs;
    w.increments[0] = inc * (1.0f - 0.01f * w.s);
    w.increments[1] = inc * (1.0f + 0.01f * w.s);
    w.rightOffset = w.amount * halfPi * (1.0f + md);

    // The depth in samples is 2.5 ms times md, less as the time knob moves faster. At 48 kHz with
    // md = 1, c = 0 and s = 1 it is 120 samples: 115.2 on the left and 124.8 on the right.
    const auto depth = (1.0f - w.c * k.kMod) * md * 2.5f * k.fs / 1000.0f;
    w.depths[0] = depth * (1.0f - 0.04f * w.s);
    w.depths[1] = depth * (1.0f + 0.04f * w.s);
    w.driftAmp = w.s * 0.7f * (1.0f - w.c * k.kDrift);

    const auto e = juce::jmax (std::abs (w.depths[0]), std::abs (w.depths[1]));
    // The base delay is kept between these bounds so that base, swing and drift together stay
    // within [4, top]; in the example above the drift is 0.7, so lower = 124.8 + 4 + 0.7 = 129.5.
    w.lower = e + 4.0f + w.driftAmp;
    w.upper = k.top - e - w.driftAmp;
    if (w.upper <= w.lower)
    {
        // No room to swing: modulation and drift drop out.
        w.depths[0] = w.depths[1] = 0.0f;
        w.driftAmp = 0.0f;
        w.lower = 4.0f;
        w.upper = k.top;
    }
    return w;
}

//==============================================================================
// A block at rest: the read positions, the recursive core and the mix as passes.

forcedinline void RackDelay::steadyReadPositions (const SteadyBlock& b, float* const* positions, int n, int numOut) noexcept
{
    // Every phase whose sine the block needs goes into one scratch run, side by side, and
    // all of them take their sines in one pass: a short block paid a pass's set-up and
    // ending up to five times. (The sines are the library's to the bit either way.)
    auto* sineRun = sineScratch.getWritePointer (0);
    auto taken = 0;
    // Hands out consecutive slices of n samples from the scratch run; the slices taken here number
    // at most five, matching the run's size.
    auto takeRun = [&sineRun, &taken, n]
    {
        auto* run = sineRun + taken;
        taken += n;
        return run;
    };

    // Each side's drift: the sine's run scaled by the drift's amount, or the zeros in its
    // read positions scaled by one.
    const float* drift[2] { positions[0], positions[1] };
    float driftScale[2] { 1.0f, 1.0f };
    // Both drift phases advance every block, even with one output, which keeps them in step with
    // the moving path, where both are advanced every sample.
    for (int j = 0; j < 2; ++j)
    {
        // The drift runs on both sides whatever the channel count. Without drift only the
        // phase moves: the read position is the same for a zero of either sign, as the
        // base delay is added to it.
        if (j < numOut && b.driftAmp != 0.0f)
        {
            auto* phases = takeRun();
            stepPhases (driftPhase[j], b.driftIncrements[j], phases, n);
            drift[j] = phases;
            driftScale[j] = b.driftAmp;
        }
        else
        {
            // positions[j] is used as scratch for the phases; for a used side it is then zeroed
            // and serves as the zero drift, scaled by 1.
            stepPhases (driftPhase[j], b.driftIncrements[j], positions[j], n);
            if (j < numOut)
                std::fill (positions[j], positions[j] + n, 0.0f);
        }
    }

    // The LFO's phases, and the right side's offset copy of them. A zero amount leaves
    // m as it is (it is never zero: the phase never is).
    float* sines[2] { nullptr, nullptr };
    float* shifted = nullptr;
    // The right side's blend with its shifted LFO runs only on two outputs and a nonzero amount.
    const auto offsetSide = numOut > 1 && b.amount != 0.0f;
    for (int j = 0; j < numOut; ++j)
    {
        sines[j] = takeRun();
        // Phases for now; they become sines in place at the sinInPlace call.
        stepPhases (lfoPhase[j], b.increments[j], sines[j], n);
    }
    if (offsetSide)
    {
        shifted = takeRun();
        // Phase plus offset: its sine is sin (φ + rightOffset), the same value the moving path
        // takes.
        for (int i = 0; i < n; ++i)
            shifted[i] = sines[1][i] + b.rightOffset;
    }
    // One sine pass over every slice taken, in whatever order they were handed out.
    RackMath::sinInPlace (sineRun, taken);

    // Read positions: the LFO swing and the drift around the base delay.
    for (int j = 0; j < numOut; ++j)
    {
        auto* pos = positions[j];
        const auto* m0 = sines[j];
        const auto* d = drift[j];
        const auto scale = driftScale[j], depth = b.depths[j];
        if (j == 1 && offsetSide)
        {
            for (int i = 0; i < n; ++i)
            {
                auto m = m0[i];
                m += (shifted[i] - m) * b.amount;
                // The same blend and clamp to [4, top] as the moving path's per-sample read.
                pos[i] = juce::jlimit (4.0f, b.top, m * depth + scale * d[i] + b.base);
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
                pos[i] = juce::jlimit (4.0f, b.top, m0[i] * depth + scale * d[i] + b.base);
        }
    }
}

// The recursive core for two channels: line, feedback path, tone filter and limiter.
// Each sample waits for the one before, so the two channels run side by side in one
// loop, each with exactly its own arithmetic; their states are held in locals, so the
// stores to the output leave them in registers. Kept whole for that reason: split into
// helpers, a per-sample loop like this costs instructions on every sample.
forcedinline void RackDelay::steadyCorePair (const SteadyBlock& b, const float* const* dry, float* const* out,
                                             const float* const* positions, int n) noexcept
{
    const auto threshold = limiterThreshold, release = limiterRelease;
    const auto driveIn = b.driveIn, g = b.g, loopGain = b.loopGain, fe = b.fe;
    // Filter states and limiter gains are copied into locals and written back after the loop; the
    // write-back is what carries them into the next block.
    auto highPassL = loopHighPass[0];
    auto toneL = toneFilter[0];
    auto gainL = limiterGain[0];
    const auto* posL = positions[0];
    const auto* inL = dry[0];
    auto* oL = out[0];
    auto cursorL = lineLeft.cursor();
    auto cursorR = lineRight.cursor();
    auto cursorOffset = offsetLine.cursor();
    auto highPassR = loopHighPass[1];
    auto toneR = toneFilter[1];
    auto gainR = limiterGain[1];
    const auto* posR = positions[1];
    const auto* inR = dry[1];
    auto* oR = out[1];
    const auto blend = b.blend;
    const auto offset = (float) offsetDelay;
    // The reads, and the right side's blend with its offset tap.
    auto read = [&] (int i, float& wetL, float& feedbackR, float& wetR) JOXTRAM_LAMBDA_INLINE
    {
        wetL = finiteOr (cursorL.popSample (posL[i]), 0.0f);
        feedbackR = finiteOr (cursorR.popSample (posR[i]), 0.0f);
        cursorOffset.pushSample (feedbackR);
        const auto tap = cursorOffset.popSample (offset);
        wetR = feedbackR * (1.0f - blend) + tap * blend;
    };
#if JOXTRAM_SSE2
    // Left in lane 0, right in lane 1: every lane does the scalar steps, in their order.
    auto pair = [] (float left, float right) JOXTRAM_LAMBDA_INLINE
    {
        // Left in lane 0, right in lane 1; lanes 2 and 3 are never read.
        return _mm_unpacklo_ps (_mm_set_ss (left), _mm_set_ss (right));
    };
    auto select = [] (__m128 mask, __m128 yes, __m128 no) JOXTRAM_LAMBDA_INLINE
    {
        return _mm_or_ps (_mm_and_ps (mask, yes), _mm_andnot_ps (mask, no));
    };
    auto right = [] (__m128 v) JOXTRAM_LAMBDA_INLINE { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); };
    const auto magnitudeBits = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const auto largest = _mm_set1_ps (std::numeric_limits<float>::max());
    auto finiteOrZero = [=] (__m128 x) JOXTRAM_LAMBDA_INLINE
    {
        // The mask is false for infinity and for NaN, because any comparison with NaN is false, so
        // either one becomes 0, as with finiteOr (x, 0).
        return _mm_and_ps (x, _mm_cmple_ps (_mm_and_ps (x, magnitudeBits), largest));
    };

    const auto hb0 = pair (highPassL.b0, highPassR.b0), hb1 = pair (highPassL.b1, highPassR.b1);
    const auto hb2 = pair (highPassL.b2, highPassR.b2), ha1 = pair (highPassL.a1, highPassR.a1);
    const auto ha2 = pair (highPassL.a2, highPassR.a2);
    auto hs0 = pair (highPassL.s0, highPassR.s0), hs1 = pair (highPassL.s1, highPassR.s1);
    const auto tg = pair (toneL.g, toneR.g), th = pair (toneL.h, toneR.h);
    const auto tgR2 = _mm_add_ps (tg, pair (toneL.R2, toneR.R2));
    auto ts1 = pair (toneL.s1, toneR.s1), ts2 = pair (toneL.s2, toneR.s2);
    auto gains = pair (gainL, gainR);
    const auto vDrive = _mm_set1_ps (driveIn), vG = _mm_set1_ps (g), vLoop = _mm_set1_ps (loopGain);
    const auto vFe = _mm_set1_ps (fe), vThreshold = _mm_set1_ps (threshold), vRelease = _mm_set1_ps (release);
    const auto one = _mm_set1_ps (1.0f), tiny = _mm_set1_ps (1.0e-12f);
    const auto c27 = _mm_set1_ps (27.0f), c9 = _mm_set1_ps (9.0f), c035 = _mm_set1_ps (0.35f);

    for (int i = 0; i < n; ++i)
    {
        float wetL, feedbackR, wetR;
        read (i, wetL, feedbackR, wetR);

        // The feedback path (feedLine and delaySoftClip; the clipper's input is finite).
        const auto source = pair (wetL, feedbackR);
        // The loop high-pass as a transposed direct form II step on both lanes: output first, then
        // the two states.
        const auto hpOut = _mm_add_ps (_mm_mul_ps (hb0, source), hs0);
        hs0 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (hb1, source), _mm_mul_ps (ha1, hpOut)), hs1);
        hs1 = _mm_sub_ps (_mm_mul_ps (hb2, source), _mm_mul_ps (ha2, hpOut));
        // Guards both the filter output and the driven value, matching the two finiteOr calls in
        // feedLine.
        const auto u = finiteOrZero (_mm_mul_ps (finiteOrZero (hpOut), vDrive));
        const auto u2 = _mm_mul_ps (u, u);
        // delaySoftClip's two stages without its finiteness test, which u has already passed.
        const auto z = _mm_div_ps (_mm_mul_ps (u, _mm_add_ps (u2, c27)), _mm_add_ps (_mm_mul_ps (c9, u2), c27));
        const auto clipped = _mm_div_ps (z, _mm_add_ps (one, _mm_mul_ps (c035, _mm_and_ps (z, magnitudeBits))));
        const auto fed = finiteOrZero (_mm_add_ps (pair (inL[i], inR[i]), _mm_mul_ps (_mm_mul_ps (vG, clipped), vLoop)));
        // Lane 0 goes to the left line and lane 1 to the right line.
        cursorL.pushSample (_mm_cvtss_f32 (fed));
        cursorR.pushSample (right (fed));

        // The tone filter (RackSvf::step).
        const auto x = finiteOrZero (pair (wetL, wetR));
        // The tone filter's low-pass output, yLP, is the only output used; tgR2 folds g + R2 once
        // outside the loop.
        const auto yHP = _mm_mul_ps (th, _mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (ts1, tgR2)), ts2));
        const auto yBP = _mm_add_ps (_mm_mul_ps (yHP, tg), ts1);
        ts1 = _mm_add_ps (_mm_mul_ps (yHP, tg), yBP);
        const auto yLP = _mm_add_ps (_mm_mul_ps (yBP, tg), ts2);
        ts2 = _mm_add_ps (_mm_mul_ps (yBP, tg), yLP);

        // The limiter (limit).
        const auto v = _mm_mul_ps (yLP, vFe);
        const auto magnitude = _mm_and_ps (v, magnitudeBits);
        // The select stands in for limit's branch: a target below the gain replaces it, otherwise
        // the gain releases towards 1.
        const auto target = select (_mm_cmple_ps (magnitude, vThreshold), one, _mm_div_ps (vThreshold, _mm_add_ps (magnitude, tiny)));
        gains = select (_mm_cmplt_ps (target, gains), target, _mm_add_ps (gains, _mm_mul_ps (vRelease, _mm_sub_ps (one, gains))));
        const auto limited = _mm_mul_ps (v, gains);
        oL[i] = _mm_cvtss_f32 (limited);
        oR[i] = right (limited);
    }

    auto unpair = [&right] (__m128 v, float& leftValue, float& rightValue)
    {
        leftValue = _mm_cvtss_f32 (v);
        rightValue = right (v);
    };
    // The lanes are split back into the scalar states that the write-back below stores.
    unpair (hs0, highPassL.s0, highPassR.s0);
    unpair (hs1, highPassL.s1, highPassR.s1);
    unpair (ts1, toneL.s1, toneR.s1);
    unpair (ts2, toneL.s2, toneR.s2);
    unpair (gains, gainL, gainR);
#else
    for (int i = 0; i < n; ++i)
    {
        float wetL, feedbackR, wetR;
        read (i, wetL, feedbackR, wetR);
        feedLine (highPassL, cursorL, inL[i], wetL, driveIn, g, loopGain);
        feedLine (highPassR, cursorR, inR[i], feedbackR, driveIn, g, loopGain);
        const auto yL = toneL.lowPass (finiteOr (wetL, 0.0f));
        const auto yR = toneR.lowPass (finiteOr (wetR, 0.0f));
        oL[i] = limit (gainL, yL * fe, threshold, release);
        oR[i] = limit (gainR, yR * fe, threshold, release);
    }
#endif
    // The cursors worked on local positions; commit hands the block's n pushes back to each line,
    // as the copies below hand back the filter and limiter states.
    lineLeft.commit (cursorL, n);
    lineRight.commit (cursorR, n);
    offsetLine.commit (cursorOffset, n);
    loopHighPass[0] = highPassL;
    loopHighPass[1] = highPassR;
    toneFilter[0] = toneL;
    toneFilter[1] = toneR;
    limiterGain[0] = gainL;
    limiterGain[1] = gainR;
}

// The same for one channel.
forcedinline void RackDelay::steadyCoreSingle (const SteadyBlock& b, const float* in, float* o, const float* pos, int n) noexcept
{
    const auto threshold = limiterThreshold, release = limiterRelease;
    auto highPass = loopHighPass[0];
    auto tone = toneFilter[0];
    auto gain = limiterGain[0];
    auto cursor = lineLeft.cursor();
    for (int i = 0; i < n; ++i)
    {
        const auto wet = finiteOr (cursor.popSample (pos[i]), 0.0f);
        feedLine (highPass, cursor, in[i], wet, b.driveIn, b.g, b.loopGain);
        const auto y = tone.lowPass (finiteOr (wet, 0.0f));
        o[i] = limit (gain, y * b.fe, threshold, release);
    }
    lineLeft.commit (cursor, n);
    loopHighPass[0] = highPass;
    toneFilter[0] = tone;
    limiterGain[0] = gain;
}

// A block at rest in three passes: the read positions, the recursive core, then the dry/wet sum
// with gains that stay fixed for the whole block.
JOXTRAM_AVX_CLONES void RackDelay::processSteadyBlock (const SteadyBlock& b, const float* const* dry, float* const* out,
                                                       int n, int numOut) noexcept
{
    float* positions[2] { readScratch.getWritePointer (0), readScratch.getWritePointer (1) };
    steadyReadPositions (b, positions, n, numOut);

    if (numOut > 1)
        steadyCorePair (b, dry, out, positions, n);
    else
        steadyCoreSingle (b, dry[0], out[0], positions[0], n);

    for (int j = 0; j < numOut; ++j)
    {
        const auto* in = dry[j];
        auto* o = out[j];
        for (int i = 0; i < n; ++i)
            o[i] = b.dryGain * in[i] + b.wetGain * o[i];
    }
}

bool RackDelay::isActive() const
{
    // Also true while the echoes ring on with the switch off, and while the switch's ramp is
    // moving either way.
    return ringing || engage.isSmoothing() || engage.getTargetValue() > 1.0e-4f;
}

//==============================================================================
// A block that moves: every ramp, crossfade, duck and wait per sample.

void RackDelay::startPendingCrossfade (float current, float lower, float upper, double sr) noexcept
{
    // The request is clipped to the bounds of this sample's swing. The cooldown then covers the
    // crossfade plus the pause after it: 2400 + 288 = 2688 samples at 48 kHz before another
    // request can start.
    const auto to = juce::jlimit (lower, upper, pendingDelaySamples);
    targetDelaySamples = to;
    retargetPending = false;
    xfadeFromSamples = current;
    xfadeToSamples = to;
    xfadeCountdown = xfadeLength;
    activeReason = pendingReason;
    cooldown = xfadeLength + cooldownLength;

    if (activeReason == 0)
    {
        // A time change: the old tap fades out, and each side waits for a zero crossing.
        retargetFade.reset ((int) std::floor (sr * (tempoSynced ? 0.016 : 0.01)));
        retargetFade.setCurrentAndTargetValue (0.0f);
        const auto timeout = roundedAtLeastOne (sr * (tempoSynced ? 0.018 : 0.01));
        for (int j = 0; j < 2; ++j)
        {
            zeroWait[j] = true;
            zeroWaitTimeout[j] = timeout;
            lastWet[j] = 0.0f;
        }
    }
    else
    {
        retargetFade.setCurrentAndTargetValue (1.0f);
    }
}

// Where this sample reads: on the aimed time, or between the two taps of a crossfade.
forcedinline RackDelay::ReadPlacement RackDelay::placeRead (float aim, float current, float lower, float upper) noexcept
{
    ReadPlacement r;
    r.xfading = xfadeCountdown > 0;
    if (! r.xfading)
    {
        // A request waiting out the cooldown keeps the read position where it is: the
        // time it asks for is reached by its own crossfade, not by a jump.
        r.base = juce::jlimit (lower, upper, retargetPending ? current : aim);
        appliedDelaySamples = targetDelaySamples = r.base;
    }
    else
    {
        // Starts at 0, since endSample decrements the countdown after the sample. The gains are
        // equal-power: with a length of 2400 and 600 samples left, p = 0.75, the new tap gets sin
        // (0.375π) ≈ 0.924 and the old tap cos ≈ 0.383.
        const auto p = juce::jlimit (0.0f, 1.0f, 1.0f - (float) xfadeCountdown / (float) xfadeLength);
        r.newTapGain = std::sin (p * halfPi);
        r.oldTapGain = std::cos (p * halfPi);
        r.base = juce::jlimit (lower, upper, xfadeFromSamples + (xfadeToSamples - xfadeFromSamples) * p);
        appliedDelaySamples = r.base;
    }
    return r;
}

// The ducks for this sample: a fast time move, a synced crossfade, a time crossfade.
forcedinline RackDelay::Ducks RackDelay::stepDucks (const BlockConstants& k, float c, bool xfading) noexcept
{
    Ducks d;
    // Unsynced, a fast move of the time knob (c ≥ 0.2) holds the speed duck for duckHold samples
    // after the last such sample, 1440 at 48 kHz; the duck's level is 10^-0.2 ≈ 0.631.
    if (! tempoSynced && c >= 0.2f)
        speedDuckHold = k.duckHold;
    else if (speedDuckHold > 0)
        --speedDuckHold;

    speedDuck.setTargetValue (speedDuckHold > 0 ? k.speedDuckLow : 1.0f);
    // The synced and time-change ducks both glide towards 10^-0.15 ≈ 0.708 while their crossfade
    // runs.
    syncDuck.setTargetValue (tempoSynced && xfading ? k.tempoDuckLow : 1.0f);
    d.timeFading = xfading && activeReason == 0;
    timeDuck.setTargetValue (d.timeFading ? k.tempoDuckLow : 1.0f);
    // Selects the 4 kHz tone cutoff in the moving path: only for a synced time change, while its
    // crossfade runs or darkenSamples is above 0.
    d.darken = tempoSynced && activeReason == 0 && (xfading || darkenSamples > 0);
    if (darkenSamples > 0)
        --darkenSamples;

    d.sync = syncDuck.getNextValue();
    d.time = timeDuck.getNextValue();
    d.speed = speedDuck.getNextValue();
    // The retarget fade is stepped only during a time-change crossfade, so at other times its
    // value holds.
    d.gT = d.timeFading ? retargetFade.getNextValue() : 1.0f;
    return d;
}

// After each sample: the zero-crossing waits time out, the crossfade and cooldown count down.
forcedinline void RackDelay::endSample (bool timeFading) noexcept
{
    auto anyWaiting = false;
    for (int j = 0; j < 2; ++j)
    {
        if (zeroWait[j])
        {
            // A side that meets no zero crossing stops waiting when its timeout runs out, so a
            // fade can never wait forever.
            if (--zeroWaitTimeout[j] <= 0)
            {
                zeroWait[j] = false;
                zeroWaitTimeout[j] = 0;
            }
        }
        anyWaiting = anyWaiting || zeroWait[j];
    }
    // The fade back in starts only once neither side is waiting.
    if (timeFading && ! anyWaiting && retargetFade.getTargetValue() < 0.999f)
        retargetFade.setTargetValue (1.0f);

    // The crossfade's last sample: its destination becomes the applied time and the reason goes
    // back to 0.
    if (xfadeCountdown > 0 && --xfadeCountdown == 0)
    {
        appliedDelaySamples = xfadeFromSamples = xfadeToSamples;
        activeReason = 0;
    }
    if (cooldown > 0)
        --cooldown;
}

// Per sample: block position, swing shape, the crossfade start and read placement, the ducks, the
// drift, the tone cutoff, the feedback shape and the mix gains, then each channel. heldSwing, when
// given, replaces the per-sample swingAt.
void RackDelay::processMovingBlock (const BlockRamps& r, const BlockConstants& k, const Swing* heldSwing, float w0,
                                    float w1, float* const* out, int n, int numOut) noexcept
{
    const auto* dryL = inputCopy.getReadPointer (0);
    const auto* dryR = inputCopy.getReadPointer (1);
    Line* lines[2] { &lineLeft, &lineRight };
    const auto mixMoving = w0 != w1;
    auto dryGain = std::cos (w0 * halfPi);
    auto wetGain = std::sin (w0 * halfPi);

    for (int i = 0; i < n; ++i)
    {
        const auto t = rampPosition (i, n);
        const float inputs[2] { dryL[i], numOut > 1 ? dryR[i] : dryL[i] };

        const auto fe = firstEchoGain.getNextValue();
        const auto shape = heldSwing != nullptr ? *heldSwing : swingAt (r, k, t);
        const auto lower = shape.lower, upper = shape.upper;

        const auto crossfading = xfadeCountdown > 0;
        // During a crossfade the aim stays at its destination, so a moving time ramp cannot pull
        // the tap away.
        const auto aim = crossfading ? xfadeToSamples : juce::jlimit (lower, upper, k.fs * r.time.at (t) / 1000.0f);
        const auto current = juce::jlimit (lower, upper, appliedDelaySamples);
        targetDelaySamples = aim;

        // A pending request starts only when no crossfade runs and the cooldown is over; until
        // then placeRead holds the read at its current place.
        if (retargetPending && ! crossfading && cooldown == 0)
            startPendingCrossfade (current, lower, upper, k.sr);

        const auto read = placeRead (aim, current, lower, upper);
        const auto ducks = stepDucks (k, shape.c, read.xfading);
        // Feedback engagement, the pull-back for a fast time knob, the first-echo gain, the sync
        // and time ducks, and the retarget fade all scale the loop.
        const auto loopGain = r.feedbackEngage.at (t) * (1.0f - shape.c * k.kFb) * fe * ducks.sync * ducks.time * ducks.gT;

        driftPhase[1] += k.driftIncrementRight;
        wrapPhase (driftPhase[1]);
        driftPhase[0] += k.driftIncrementLeft;
        wrapPhase (driftPhase[0]);
        const float drifts[2] { shape.driftAmp * std::sin (driftPhase[0]), shape.driftAmp * std::sin (driftPhase[1]) };

        const auto wantedCutoff = ducks.darken ? 4000.0f : 7000.0f;
        // Redesigns only when the wanted cutoff differs from the one set, which stays rare within
        // a block.
        if (wantedCutoff != toneCutoff)
            setToneCutoff (wantedCutoff);

        const auto fb = feedbackShape (r.feedback.at (t));

        if (mixMoving)
        {
            // With a moving mix the gains follow the angle sample by sample; otherwise the values
            // computed from w0 above hold.
            const auto theta = juce::jlimit (0.0f, 1.0f, w0 + (w1 - w0) * t) * halfPi;
            dryGain = std::cos (theta);
            wetGain = std::sin (theta);
        }

        for (int j = 0; j < numOut; ++j)
        {
            lfoPhase[j] += shape.increments[j];
            wrapPhase (lfoPhase[j]);
            // The right side blends its own sine with the sine of its phase plus rightOffset, by
            // the stereo amount.
            auto m = std::sin (lfoPhase[j]);
            if (j == 1)
                m += (std::sin (lfoPhase[1] + shape.rightOffset) - m) * shape.amount;

            const auto swing = m * shape.depths[j] + drifts[j];
            auto& line = *lines[j];
            float wet, oldTap = 0.0f;

            if (! read.xfading)
            {
                wet = finiteOr (line.popSample (juce::jlimit (4.0f, k.top, swing + read.base)), 0.0f);
            }
            else
            {
                // The old tap is read first, then the new one, and the two are summed with the
                // equal-power gains.
                oldTap = finiteOr (line.popSample (juce::jlimit (4.0f, k.top, swing + xfadeFromSamples), false), 0.0f);
                const auto newTap = finiteOr (line.popSample (juce::jlimit (4.0f, k.top, swing + xfadeToSamples)), 0.0f);
                wet = oldTap * read.oldTapGain + newTap * read.newTapGain;
            }

            // During a time-change crossfade the loop is fed only from the old tap.
            const auto feedbackSource = ducks.timeFading ? oldTap : wet;

            if (j == 1)
            {
                // Push before pop, the same order as the steady read, so the offset tap is delayed
                // by offsetDelay in both paths.
                offsetLine.pushSample (wet);
                const auto tap = offsetLine.popSample ((float) offsetDelay);
                const auto b = r.blend.at (t);
                wet = wet * (1.0f - b) + tap * b;
            }

            feedLine (loopHighPass[j], line, inputs[j], feedbackSource, fb.driveIn, fb.g, loopGain);

            const auto y = toneFilter[j].lowPass (finiteOr (wet, 0.0f));

            if (firstEchoArmed && std::abs (y) > 1.0e-5f)
            {
                firstEchoArmed = false;
                firstEchoGain.setTargetValue (1.0f);
            }

            auto v = y * fe * ducks.speed * ducks.sync * ducks.time;

            if (ducks.timeFading)
            {
                // A sign change from the previous output counts as a crossing, and so does an
                // output below 1e-4; either one ends that side's wait.
                const auto crossed = (lastWet[j] <= 0.0f && y > 0.0f) || (lastWet[j] >= 0.0f && y < 0.0f);
                if (zeroWait[j] && (std::abs (y) < 1.0e-4f || crossed))
                {
                    zeroWait[j] = false;
                    zeroWaitTimeout[j] = 0;
                }
                lastWet[j] = y;
                v *= ducks.gT;
            }

            // The equal-power dry/wet sum of the dry input and the limited wet signal.
            out[j][i] = dryGain * inputs[j] + wetGain * limit (limiterGain[j], v, limiterThreshold, limiterRelease);
        }

        // Once per sample, after both channels, so the waits, crossfade and cooldown advance by
        // one sample regardless of the channel count.
        endSample (ducks.timeFading);
    }
}

//==============================================================================
void RackDelay::followLayoutAndModes (int numOut, bool modulationMode, bool stereoMode)
{
    // Only a change between 1 and 2 channels qualifies; the first block after reset (count 0) does
    // not. The right line, the offset line and the right high-pass start silent, and the right LFO
    // takes the left one's phase so the sides start together.
    if (lastChannelCount != numOut && juce::jmin (lastChannelCount, numOut) == 1 && juce::jmax (lastChannelCount, numOut) == 2)
    {
        lineRight.clear (maxReadDelay);
        loopHighPass[1].reset();
        offsetLine.clear (offsetLine.getMaximumDelayInSamples());
        lfoPhase[1] = lfoPhase[0];
    }
    lastChannelCount = numOut;

    if (stereoMode != lastStereoMode)
    {
        // A stereo mode toggle realigns the right LFO with the left; the blend and amount then
        // glide towards the new mode.
        lfoPhase[1] = lfoPhase[0];
        lastStereoMode = stereoMode;
    }

    stereoBlend.setTargetValue (stereoMode ? 1.0f : 0.0f);
    stereoAmount.setTargetValue (stereoMode ? 1.0f : 0.0f);
    lfoRateHz.setTargetValue (modulationMode ? 0.25f : 0.75f);
}

RackDelay::BlockRamps RackDelay::takeRamps (int n, double sr)
{
    BlockRamps r;
    r.engage = rampEndpoints (engage, n);
    r.mix = rampEndpoints (mix, n);
    r.feedback = rampEndpoints (feedback, n);
    r.level = rampEndpoints (level, n);
    r.depth = rampEndpoints (modDepth, n);
    r.time = rampEndpoints (timeMs, n);
    r.blend = rampEndpoints (stereoBlend, n);
    r.feedbackEngage = rampEndpoints (feedbackEngage, n);
    r.amount = rampEndpoints (stereoAmount, n);
    r.rate = rampEndpoints (lfoRateHz, n);

    // How fast the time knob moves decides how much modulation, drift and feedback pull back.
    const auto blockSeconds = sr > 1.0 ? (double) n / sr : 0.0;
    const auto speed = (sr > 1.0 && blockSeconds > 1.0e-9) ? (double) std::abs (r.time.end - r.time.start) / blockSeconds : 0.0;
    const auto lo = tempoSynced ? 60.0 : 30.0;
    const auto hi = tempoSynced ? 240.0 : 140.0;
    changeAmount.setTargetValue ((float) juce::jlimit (0.0, 1.0, (speed - lo) / (hi - lo)));
    r.change = rampEndpoints (changeAmount, n);
    return r;
}

RackDelay::BlockConstants RackDelay::blockConstants (double sr) const noexcept
{
    BlockConstants k;
    k.sr = sr;
    k.fs = (float) juce::jmax (1.0, sr);
    k.kMod = tempoSynced ? 0.65f : 0.85f;
    k.kDrift = tempoSynced ? 0.85f : 1.0f;
    k.kFb = tempoSynced ? 0.35f : 0.65f;
    // The highest read position: the read bound, kept 5 samples inside the line and never below 5.
    k.top = (float) juce::jmax (5, juce::jmin (lineLeft.getMaximumDelayInSamples() - 5, maxReadDelay));
    k.duckHold = roundedAtLeastOne (0.03 * sr);
    k.speedDuckLow = std::pow (10.0f, -0.2f);
    k.tempoDuckLow = std::pow (10.0f, -0.15f);
    // Radians per sample, divided by fs so the drift keeps the same rate in Hz at any sample rate.
    k.driftIncrementRight = 0.5215044f / k.fs;
    k.driftIncrementLeft = 0.3455752f / k.fs;
    return k;
}

bool RackDelay::isAtRest (const BlockRamps& r, const Swing& held, bool mixMoving) const noexcept
{
    auto settledAtOne = [] (const juce::SmoothedValue<float>& v) { return ! v.isSmoothing() && v.getTargetValue() == 1.0f; };
    // The steady path runs no crossfades, ducks, waits or first-echo glide, so any of them still
    // moving, or any loop control ramping, sends the block to the per-sample path.
    return r.time.isConstant() && r.feedback.isConstant() && r.feedbackEngage.isConstant()
           && r.blend.isConstant() && ! mixMoving && xfadeCountdown == 0 && ! retargetPending
           && ! firstEchoArmed && ! firstEchoGain.isSmoothing() && speedDuckHold == 0
           && (tempoSynced || held.c < 0.2f) && ! zeroWait[0] && ! zeroWait[1]
           && ! (tempoSynced && activeReason == 0 && darkenSamples > 0)
           && settledAtOne (speedDuck) && settledAtOne (syncDuck) && settledAtOne (timeDuck);
}

RackDelay::SteadyBlock RackDelay::steadyBlockFrom (const BlockRamps& r, const BlockConstants& k, const Swing& held,
                                                   float w0) noexcept
{
    SteadyBlock b;
    // The same clamp of the time ramp's start into the swing bounds that the moving path applies
    // per sample.
    b.base = juce::jlimit (held.lower, held.upper, juce::jlimit (held.lower, held.upper, k.fs * r.time.at (0.0f) / 1000.0f));
    b.top = k.top;
    // The target equals the current value here, since isAtRest requires this gain not to be
    // smoothing.
    b.fe = firstEchoGain.getTargetValue();
    b.loopGain = r.feedbackEngage.at (0.0f) * (1.0f - held.c * k.kFb) * b.fe;
    const auto fb = feedbackShape (r.feedback.at (0.0f));
    b.g = fb.g;
    b.driveIn = fb.driveIn;
    b.blend = r.blend.at (0.0f);
    // The fixed gains come from mixAngle, aimed at w0 · π/2; the steady path is taken only when w0
    // equals w1.
    mixAngle.aim (w0 * halfPi);
    b.dryGain = mixAngle.cosine;
    b.wetGain = mixAngle.sine;
    for (int j = 0; j < 2; ++j)
    {
        b.increments[j] = held.increments[j];
        b.depths[j] = held.depths[j];
    }
    b.driftAmp = held.driftAmp;
    b.amount = held.amount;
    b.rightOffset = held.rightOffset;
    b.driftIncrements[0] = k.driftIncrementLeft;
    b.driftIncrements[1] = k.driftIncrementRight;
    return b;
}

void RackDelay::process (const juce::dsp::ProcessContextReplacing<float>& context, double currentSampleRate,
                         bool modulationMode, bool stereoMode)
{
    const auto& input = context.getInputBlock();
    auto& output = context.getOutputBlock();
    const auto n = (int) output.getNumSamples();
    const auto numOut = (int) juce::jmin ((size_t) 2, output.getNumChannels());

    // An empty block, no output channel, or a block longer than the prepared size returns without
    // processing.
    if (n < 1 || numOut < 1 || n > maxBlockSize)
        return;

    // No input channel: the outputs are cleared.
    if (input.getNumChannels() == 0)
    {
        for (int j = 0; j < numOut; ++j)
            output.getSingleChannelBlock ((size_t) j).clear();
        return;
    }

    followLayoutAndModes (numOut, modulationMode, stereoMode);

    const auto sr = currentSampleRate;
    const auto r = takeRamps (n, sr);

    if (sr != highPassDesignRate)
        designLoopHighPass (sr);

    // The effective wet weight is mix times engage, clamped to [0, 1], at each end of the block.
    const auto w0 = juce::jlimit (0.0f, 1.0f, r.mix.start * r.engage.start);
    const auto w1 = juce::jlimit (0.0f, 1.0f, r.mix.end * r.engage.end);

    // Faded out after being switched off: the echoes left in the lines are forgotten over
    // the next blocks, while TIME stands still (the rack does it), not in this one.
    if (ringing && (w0 + w1) * 0.5f <= 1.0e-6f && ! engage.isSmoothing())
        forgetVoice();

    // Switched fully off: nothing is processed and the lines are left untouched, but the limiter
    // gains are reset so the next block starts unlimited.
    if (r.engage.start <= 1.0e-6f && r.engage.end <= 1.0e-6f)
    {
        limiterGain[0] = limiterGain[1] = 1.0f;
        return; // the block passes through as it came
    }

    juce::ScopedNoDenormals noDenormals;

    const auto numIn = (int) input.getNumChannels();
    // The right input comes from channel 1 when there is one, or else from channel 0, so a mono
    // input feeds both sides.
    sanitiseInputs (input.getChannelPointer (0), input.getChannelPointer ((size_t) juce::jmin (1, numIn - 1)), n, numOut);

    float* out[2] { output.getChannelPointer (0), numOut > 1 ? output.getChannelPointer (1) : nullptr };
    const auto k = blockConstants (sr);

    // The modulation's shape at block position t. Ramps at rest give the same shape at
    // every position (their value is start + 0 * t), so it is worked out once then.
    const auto steadySwing = r.change.isConstant() && r.amount.isConstant() && r.depth.isConstant() && r.rate.isConstant();
    const auto heldSwing = steadySwing ? swingAt (r, k, 0.0f) : Swing {};

    // A block at rest: nothing of the control path moves, so the modulation, the
    // recursive core and the mix each run as a pass of their own.
    if (steadySwing && isAtRest (r, heldSwing, w0 != w1))
    {
        const auto b = steadyBlockFrom (r, k, heldSwing, w0);

        // A block at rest always sounds at the undarkened cutoff.
        if (toneCutoff != 7000.0f)
            setToneCutoff (7000.0f);

        const float* dry[2] { inputCopy.getReadPointer (0), inputCopy.getReadPointer (1) };
        processSteadyBlock (b, dry, out, n, numOut);

        // The counters the moving path steps per sample are advanced here by the whole block at
        // once.
        appliedDelaySamples = targetDelaySamples = b.base;
        darkenSamples = juce::jmax (0, darkenSamples - n);
        cooldown = juce::jmax (0, cooldown - n);
    }
    else
    {
        processMovingBlock (r, k, steadySwing ? &heldSwing : nullptr, w0, w1, out, n, numOut);
    }

    // The output level is applied after either path, only when it differs from 1 at either end,
    // and it ramps across the block.
    if (std::abs (r.level.start - 1.0f) > 1.0e-6f || std::abs (r.level.end - 1.0f) > 1.0e-6f)
    {
        for (int j = 0; j < numOut; ++j)
        {
            auto* data = out[j];
            for (int i = 0; i < n; ++i)
                data[i] *= r.level.at (rampPosition (i, n));
        }
    }
}
