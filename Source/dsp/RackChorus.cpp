/*
 * A stereo chorus: two modulated delay voices, a high shelf on the wet signal, a short
 * decorrelated tap blended into the right side, and an equal-power dry/wet mix. Around it sits the
 * gating that keeps it cheap while off and hides its lines while they hold stale audio. Each
 * block, processContext copies the dry input, counts down waits and takes endpoints of the engage,
 * mix, switch, rate, depth and spread ramps. It then sets both voices from the block averages,
 * runs them fully wet and mixes. setEnabled, setPosition, restart, settle and
 * completePendingSwitch drive a state machine of enabled, waiting, switchPending and warmingUp
 * flags. prepare must come first; longer blocks pass through untouched.
 */
#include "RackChorus.h"

#include "AmpDsp.h"
#include "RackMath.h"

#include "RampEndpoints.h"
#include "SafeFloat.h"

#include <cmath>

using safeFloat::clampf;
using safeFloat::finiteOrZero;

namespace
{
bool isStill (const juce::SmoothedValue<float>& value) noexcept
{
    return ! value.isSmoothing();
}
} // namespace

RackChorus::VoiceSettings RackChorus::voiceSettingsFor (float rateHz, float depthAmount) noexcept
{
    // Left takes 1.1× the rate and 1.35× the depth, and right runs a little faster and deeper, so
    // the two sweeps drift apart. For example, 1 Hz and depth 0.5 give left 1.1 Hz and 0.675, and
    // right 1.035·1.1+0.03 = 1.1685 Hz and 0.7965.
    const auto r = clampf (rateHz, 0.0f, 10.0f);
    const auto d = clampf (depthAmount, 0.0f, 1.0f);
    VoiceSettings v;
    v.leftRate = clampf (1.1f * r, 0.02f, 10.0f);
    v.leftDepth = clampf (1.35f * d, 0.0f, 1.0f);
    v.rightRate = clampf (1.035f * v.leftRate + 0.03f, 0.02f, 10.0f);
    v.rightDepth = clampf (1.18f * v.leftDepth, 0.0f, 1.0f);
    return v;
}

//==============================================================================
RackChorus::Voice::Voice()
{
    // The mixer starts fully wet, its ramps timed for 44.1 kHz until prepared.
    dryVolume.setTargetValue (0.0f);
    wetVolume.setTargetValue (1.0f);
    dryVolume.reset (44100.0, 0.05);
    wetVolume.reset (44100.0, 0.05);
}

void RackChorus::Voice::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    maxBlock = juce::jmax (1, maximumBlockSize);

    // The widest swing (20 ms times the largest oscVolume, 0.5) plus the longest centre (100 ms)
    // is 110 ms, which is 5280 samples at 48 kHz.
    const auto maxPossibleDelay = std::ceil ((20.0f * 1.0f * 0.5f + 100.0f) * sampleRate / 1000.0);
    delay.setMaximumDelayInSamples ((int) maxPossibleDelay);

    dryVolume.reset (sampleRate, 0.05);
    wetVolume.reset (sampleRate, 0.05);
    delayTimes.calloc ((size_t) (2 * maxBlock)); // room for a pair's sines
    // The block's dry input is saved here, since runLine overwrites the samples in place.
    dryCopy.calloc ((size_t) maxBlock);

    oscSampleRate = (float) sampleRate;
    // startOver retargets every ramp and clears the line, so a prepared voice starts silent.
    startOver();
}

void RackChorus::Voice::startOver() noexcept
{
    rate = 1.0f;
    depth = 0.25f;
    feedback = 0.0f;
    mix = 0.5f;
    centreDelay = 7.0f;
    glideSeconds = 0.05;
    dryVolume.reset (sampleRate, 0.05);
    wetVolume.reset (sampleRate, 0.05);
    phase = 0.0f;
    frequency.reset ((double) oscSampleRate, 0.05);

    update();
    reset();
}

bool RackChorus::Voice::forget (size_t& budget) noexcept
{
    delay.beginForgetting (delay.getMaximumDelayInSamples());
    return delay.forget (budget);
}

// SmoothedValue::reset snaps each ramp to its target, so after this the mixer, depth and feedback
// stand at their aims with no glide.
void RackChorus::Voice::reset()
{
    lastOutput = 0.0f;
    delay.clear (delay.getMaximumDelayInSamples());
    phase = 0.0f;
    if (oscSampleRate > 0.0f)
        frequency.reset ((double) oscSampleRate, glideSeconds);
    dryVolume.reset (sampleRate, glideSeconds);
    wetVolume.reset (sampleRate, glideSeconds);
    oscVolume.reset (sampleRate, glideSeconds);
    feedbackVolume.reset (sampleRate, glideSeconds);
}

void RackChorus::Voice::setInstantGlides (bool instant)
{
    // A zero glide makes every later setTargetValue land at once.
    glideSeconds = instant ? 0.0 : 0.05;
    if (oscSampleRate > 0.0f)
        frequency.reset ((double) oscSampleRate, glideSeconds);
    for (auto* value : { &dryVolume, &wetVolume, &oscVolume, &feedbackVolume })
        value->reset (sampleRate, glideSeconds);
}

void RackChorus::Voice::update()
{
    frequency.setTargetValue (rate);
    // Depth 1 swings the delay by ±0.5 of sweepTimes's 20 ms scale, which is ±10 ms around the
    // centre.
    oscVolume.setTargetValue (depth * 0.5f);
    const auto m = juce::jlimit (0.0f, 1.0f, mix);
    dryVolume.setTargetValue (1.0f - m);
    wetVolume.setTargetValue (m);
    feedbackVolume.setTargetValue (feedback);
}

void RackChorus::Voice::setRate (float newRateHz)
{
    rate = newRateHz;
    update();
}

void RackChorus::Voice::setDepth (float newDepth)
{
    depth = newDepth;
    update();
}

void RackChorus::Voice::setCentreDelay (float newDelayMs)
{
    // No ramp: the next sweep uses the new centre from its first sample.
    centreDelay = juce::jlimit (1.0f, 100.0f, newDelayMs);
}

void RackChorus::Voice::setFeedback (float newFeedback)
{
    feedback = newFeedback;
    update();
}

void RackChorus::Voice::setMix (float newMix)
{
    mix = newMix;
    update();
}

void RackChorus::Voice::setRateDepthFeedbackAndMix (float newRateHz, float newDepth, float newFeedback, float newMix)
{
    // Each ramp depends on one of the four, so aiming them once at the end is what the
    // setters' aims in turn come to.
    rate = newRateHz;
    depth = newDepth;
    feedback = newFeedback;
    mix = newMix;
    update();
}

JOXTRAM_AVX_CLONES void RackChorus::Voice::sweepPhases (float* phases, int n) noexcept
{
    constexpr auto pi = juce::MathConstants<float>::pi;
    constexpr auto twoPi = juce::MathConstants<float>::twoPi;

    // The LFO, from the phase before each step. The states live in locals through the
    // loops, so the stores to the block leave them in registers.
    auto lfoPhase = phase;
    // Returns the phase before the step and wraps the new one into [0, 2π). It loops, so even an
    // increment above 2π wraps.
    auto advance = [&lfoPhase] (float increment) JOXTRAM_LAMBDA_INLINE
    {
        const auto last = lfoPhase;
        auto next = last + increment;
        while (next >= twoPi)
            next -= twoPi;
        lfoPhase = next;
        return last;
    };
    const auto baseIncrement = twoPi / oscSampleRate;
    // While the rate glides, each sample gets its own increment. Otherwise one getNextValue gives
    // the whole block's increment.
    if (frequency.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
            phases[i] = advance (baseIncrement * frequency.getNextValue()) - pi;
    }
    else
    {
        const auto increment = baseIncrement * frequency.getNextValue();
        for (int i = 0; i < n; ++i)
            phases[i] = advance (increment) - pi;
    }
    phase = lfoPhase;
}

JOXTRAM_AVX_CLONES void RackChorus::Voice::sweepTimes (const float* sines, const float* samples, int n) noexcept
{
    auto* times = delayTimes.get();

    // Swing depth, then the delay in samples: one pass while the depth holds still.
    const auto centre = centreDelay;
    const auto fs = sampleRate;
    if (! oscVolume.isSmoothing())
    {
        // With depth still, swing and conversion share one loop, clamped to at least 1 ms. A 7 ms
        // centre, volume 0.125 and sine 1 give 9.5 ms, which is 456 samples at 48 kHz.
        const auto volume = oscVolume.getTargetValue();
        for (int i = 0; i < n; ++i)
        {
            const auto lfo = juce::jmax (1.0f, 20.0f * ((0.0f + sines[i]) * volume) + centre);
            times[i] = (float) (lfo * fs / 1000.0);
        }
    }
    else
    {
        // Two passes: times first holds the scaled sine, then is overwritten with the delay in
        // samples.
        for (int i = 0; i < n; ++i)
            times[i] = (0.0f + sines[i]) * oscVolume.getNextValue();
        for (int i = 0; i < n; ++i)
        {
            const auto lfo = juce::jmax (1.0f, 20.0f * times[i] + centre);
            times[i] = (float) (lfo * fs / 1000.0);
        }
    }

    std::copy (samples, samples + n, dryCopy.get());
}

void RackChorus::Voice::sweep (const float* samples, int n) noexcept
{
    // One array serves in turn as the phases, then the sines, then the delay times.
    auto* times = delayTimes.get();
    sweepPhases (times, n);
    RackMath::sinInPlace (times, n);
    sweepTimes (times, samples, n);
}

void RackChorus::Voice::runLine (float* samples, int n) noexcept
{
    const auto* times = delayTimes.get();
    auto last = lastOutput;
    // The previous output, scaled by feedback, is subtracted from the input, so the line feeds
    // back with inverted polarity. The cursor's n writes are handed back to the line by commit
    // after the loop.
    auto line = delay.cursor();
    if (! feedbackVolume.isSmoothing())
    {
        const auto volume = feedbackVolume.getTargetValue();
        for (int i = 0; i < n; ++i)
        {
            line.pushSample (samples[i] - last);
            const auto output = line.popSample (times[i]);
            samples[i] = output;
            last = output * volume;
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            line.pushSample (samples[i] - last);
            const auto output = line.popSample (times[i]);
            samples[i] = output;
            last = output * feedbackVolume.getNextValue();
        }
    }
    delay.commit (line, n);
    lastOutput = last;
}

JOXTRAM_AVX_CLONES void RackChorus::Voice::mixOut (float* samples, int n) noexcept
{
    // The mixer: the wet block scaled, then the dry block scaled and added.
    const auto* dry = dryCopy.get();
    // Both gains still: one loop. Otherwise wet and dry are applied in separate passes, each
    // stepping its own ramp once per sample.
    if (! wetVolume.isSmoothing() && ! dryVolume.isSmoothing())
    {
        const auto wet = wetVolume.getTargetValue(), dryScale = dryVolume.getTargetValue();
        for (int i = 0; i < n; ++i)
            samples[i] = samples[i] * wet + dry[i] * dryScale;
        return;
    }
    if (! wetVolume.isSmoothing())
    {
        const auto volume = wetVolume.getTargetValue();
        for (int i = 0; i < n; ++i)
            samples[i] *= volume;
    }
    else
    {
        for (int i = 0; i < n; ++i)
            samples[i] *= wetVolume.getNextValue();
    }
    if (! dryVolume.isSmoothing())
    {
        const auto volume = dryVolume.getTargetValue();
        for (int i = 0; i < n; ++i)
            samples[i] += dry[i] * volume;
    }
    else
    {
        for (int i = 0; i < n; ++i)
            samples[i] += dry[i] * dryVolume.getNextValue();
    }
}

JOXTRAM_AVX_CLONES void RackChorus::Voice::process (float* samples, int n) noexcept
{
    sweep (samples, n);
    runLine (samples, n);
    mixOut (samples, n);
}

JOXTRAM_AVX_CLONES void RackChorus::Voice::processPair (Voice& a, float* samplesA, Voice& b, float* samplesB, int n) noexcept
{
    // Both voices' sines in one pass (a's delay times have room for two blocks): a
    // short block paid a pass's set-up and ending for each.
    auto* sines = a.delayTimes.get();
    a.sweepPhases (sines, n);
    b.sweepPhases (sines + n, n);
    RackMath::sinInPlace (sines, 2 * n);
    // b reads its sines from the second half of a's array and writes its times into its own. a's
    // times then replace its sines in place.
    b.sweepTimes (sines + n, samplesB, n);
    a.sweepTimes (sines, samplesA, n);

    // A ramping feedback on either side falls back to each voice's runLine, which steps that ramp
    // per sample.
    if (a.feedbackVolume.isSmoothing() || b.feedbackVolume.isSmoothing())
    {
        a.runLine (samplesA, n);
        b.runLine (samplesB, n);
    }
    else
    {
        // Both lines in one loop, each with exactly its own arithmetic.
        const auto* timesA = a.delayTimes.get();
        const auto* timesB = b.delayTimes.get();
        const auto volumeA = a.feedbackVolume.getTargetValue();
        const auto volumeB = b.feedbackVolume.getTargetValue();
        auto lastA = a.lastOutput, lastB = b.lastOutput;
        auto lineA = a.delay.cursor(), lineB = b.delay.cursor();
        for (int i = 0; i < n; ++i)
        {
            lineA.pushSample (samplesA[i] - lastA);
            lineB.pushSample (samplesB[i] - lastB);
            const auto outputA = lineA.popSample (timesA[i]);
            const auto outputB = lineB.popSample (timesB[i]);
            samplesA[i] = outputA;
            samplesB[i] = outputB;
            lastA = outputA * volumeA;
            lastB = outputB * volumeB;
        }
        a.delay.commit (lineA, n);
        b.delay.commit (lineB, n);
        a.lastOutput = lastA;
        b.lastOutput = lastB;
    }

    a.mixOut (samplesA, n);
    b.mixOut (samplesB, n);
}

//==============================================================================
void RackChorus::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    // A non-finite or non-positive rate falls back to 44.1 kHz, and a zero block size becomes 1.
    sampleRate = std::isfinite (processSpec.sampleRate) && processSpec.sampleRate > 0.0 ? processSpec.sampleRate : 44100.0;
    maxBlockSize = (int) juce::jmax<juce::uint32> (1, processSpec.maximumBlockSize);

    // The corner stays below Nyquist at low rates.
    const auto shelf = juce::dsp::IIR::Coefficients<float>::makeHighShelf (sampleRate, juce::jmin (14000.0, 0.45 * sampleRate),
                                                                           0.707f, std::pow (10.0f, -0.15f));
    // Both sides share one set of coefficients. At 48 kHz that is a 14 kHz corner, Q 0.707 and a
    // gain factor of 10^−0.15 ≈ 0.708.
    for (auto& filter : highShelf)
        filter.setCoefficients (shelf->getRawCoefficients());

    chorusLeft.prepare (sampleRate, maxBlockSize);
    chorusRight.prepare (sampleRate, maxBlockSize);

    // The line holds 5 ms plus 8 samples. The tap is 0.45 ms (22 samples at 48 kHz) and is kept at
    // least two samples short of the line size.
    const auto lineSize = (int) std::ceil (0.005 * sampleRate) + 8;
    decorrelationLine.setMaximumDelayInSamples (lineSize);
    decorrelationDelay = (float) juce::jmin ((int) std::lround (0.00045 * sampleRate), lineSize - 2);

    // Always two channels, since a mono input is duplicated into both sides.
    for (auto* buffer : { &inputBuffer, &wetBuffer })
        buffer->setSize (2, maxBlockSize);

    startOver();
}

void RackChorus::startOver() noexcept
{
    for (auto& filter : highShelf)
        filter.reset();

    // After the voices' own defaults, the right voice gets a delay 0.9 ms longer, more depth and a
    // slightly faster rate than the left.
    chorusLeft.startOver();
    chorusRight.startOver();
    chorusLeft.reset();
    chorusRight.reset();
    chorusLeft.setCentreDelay (clampf (centreDelayMs, 1.0f, 100.0f));
    chorusRight.setCentreDelay (clampf (centreDelayMs + 0.9f, 1.0f, 100.0f));
    chorusLeft.setDepth (0.25f);
    chorusRight.setDepth (0.295f);
    chorusLeft.setRate (0.15f);
    chorusRight.setRate (0.15525f);
    chorusLeft.setFeedback (feedbackAmount);
    chorusRight.setFeedback (feedbackAmount);
    chorusLeft.setMix (1.0f);
    chorusRight.setMix (1.0f);
    decorrelationLine.clear (decorrelationLine.getMaximumDelayInSamples());

    // The knobs' glides start where a new chorus's do: from nothing, towards what the
    // settings give them next.
    for (auto* value : { &rate, &depth, &mix, &spread })
    {
        value->reset (sampleRate, 0.023);
        value->setCurrentAndTargetValue (0.0f);
    }
    // spread then rests at 0.2, the value aimSpread picks for a stereo input.
    spread.setCurrentAndTargetValue (0.2f);
    instantGlides = false;
    engage.reset (sampleRate, 0.02);
    engage.setCurrentAndTargetValue (0.0f);
    switchGain.reset (sampleRate, 0.035);
    switchGain.setCurrentAndTargetValue (1.0f);

    inputBuffer.clear();
    wetBuffer.clear();

    position = pendingPosition = switchPending = positionInitialised = false;
    warmUpSamples = 0;
    warmingUp = false;
    waitSamples = 0;
    waiting = enabled = resetWhenSilent = false;
}

void RackChorus::resetProcessors()
{
    for (auto& filter : highShelf)
        filter.reset();
    chorusLeft.reset();
    chorusRight.reset();
    decorrelationLine.clear (decorrelationLine.getMaximumDelayInSamples());
}

bool RackChorus::forget (size_t& budget) noexcept
{
    decorrelationLine.beginForgetting (decorrelationLine.getMaximumDelayInSamples());
    // Short-circuit: a line is only worked on once every line before it reports fully forgotten,
    // so the shared budget goes to them in order.
    return chorusLeft.forget (budget) && chorusRight.forget (budget) && decorrelationLine.forget (budget);
}

void RackChorus::reset()
{
    // Any pending move is dropped. With positionInitialised cleared, the next setPosition takes
    // its position at once, with no fade.
    pendingPosition = position;
    waitSamples = 0;
    engage.setCurrentAndTargetValue (0.0f);
    switchPending = positionInitialised = warmingUp = resetWhenSilent = enabled = waiting = false;
    warmUpSamples = 0;
    switchGain.setCurrentAndTargetValue (1.0f);
    resetProcessors();
    inputBuffer.clear();
    wetBuffer.clear();
    spread.setCurrentAndTargetValue (0.2f);
}

void RackChorus::setParameters (float newRate, float newDepth, float newMix)
{
    rate.setTargetValue (clampf (newRate, 0.0f, 10.0f));
    depth.setTargetValue (clampf (newDepth, 0.0f, 1.0f));
    mix.setTargetValue (clampf (newMix, 0.0f, 1.0f));
}

void RackChorus::setEnabled (bool on)
{
    if (on)
    {
        enabled = true;
        // During a restart wait, engaging is left to the wait's end in countDownWarmUp or
        // processContext.
        if (! waiting && waitSamples <= 0)
            engage.setTargetValue (1.0f);
        return;
    }

    // Turning off cancels any restart wait and fades out over engage's glide.
    enabled = waiting = false;
    waitSamples = 0;
    engage.setTargetValue (0.0f);
}

void RackChorus::setPosition (bool post)
{
    // The first call, or one during a restart wait, takes the position at once with no fade.
    if (! positionInitialised || waiting || waitSamples > 0)
    {
        position = pendingPosition = post;
        switchPending = false;
        warmUpSamples = 0;
        warmingUp = false;
        switchGain.setCurrentAndTargetValue (1.0f);
        positionInitialised = true;
        return;
    }

    // A move asked for during a fade only changes where that fade ends up.
    if (switchPending)
    {
        pendingPosition = post;
        return;
    }

    // A real move fades switchGain to 0; completePendingSwitch swaps the position once it lands.
    if (post != position)
    {
        switchPending = true;
        pendingPosition = post;
        switchGain.setTargetValue (0.0f);
    }
}

void RackChorus::completePendingSwitch()
{
    // Acts only once the fade has landed: the value is near zero and no ramp is running.
    if (! switchPending || switchGain.getCurrentValue() > 1.0e-4f || switchGain.isSmoothing())
        return;

    switchGain.setCurrentAndTargetValue (0.0f);
    position = pendingPosition;
    switchPending = false;
    // The lines are cleared at the new position and stay faded out for the centre delay plus 24 ms
    // before countDownWarmUp raises switchGain. A 7 ms centre at 48 kHz gives 31 ms, or 1488
    // samples.
    resetProcessors();
    wetBuffer.clear();
    warmUpSamples = juce::jmax (1, (int) std::llround ((centreDelayMs + 24.0f) * 0.001 * juce::jmax (sampleRate, 1.0)));
    warmingUp = true;
}

void RackChorus::setInstantGlides (bool instant)
{
    instantGlides = instant;
    for (auto* value : { &rate, &depth, &mix, &spread })
        value->reset (sampleRate, instant ? 0.0 : 0.023);
    engage.reset (sampleRate, instant ? 0.0 : 0.02);
    switchGain.reset (sampleRate, instant ? 0.0 : 0.035);
    chorusLeft.setInstantGlides (instant);
    chorusRight.setInstantGlides (instant);
}

void RackChorus::settle() noexcept
{
    // The wait only keeps stale lines from being heard while the chorus fades in; a chorus
    // that stands in at once plays its lines as they are, filled by what came before or
    // cleared by the restart from silence. Left to its wait, a block long enough to end it
    // would let the chorus in whole at the next block, with no fade.
    waiting = false;
    waitSamples = 0;
    if (switchPending)
        position = pendingPosition;
    switchPending = false;
    warmingUp = false;
    warmUpSamples = 0;
    switchGain.setCurrentAndTargetValue (1.0f);
    engage.setCurrentAndTargetValue (enabled ? 1.0f : 0.0f);
}

void RackChorus::restart()
{
    enabled = waiting = true;
    engage.setCurrentAndTargetValue (0.0f);
    // The wait is the centre delay plus 14 ms. A 7 ms centre at 48 kHz gives 21 ms, or 1008
    // samples.
    waitSamples = juce::jmax (0, (int) std::llround ((float) juce::jmax (sampleRate, 1.0) * (centreDelayMs + 14.0f) * 0.001f));
}

bool RackChorus::isActive() const noexcept
{
    // True while anything may still be heard or change: a silence reset pending, a wait, an
    // enabled chorus, a target above zero, or a ramp still moving.
    return resetWhenSilent || waiting || enabled || waitSamples > 0 || engage.isSmoothing() || switchGain.isSmoothing()
           || mix.isSmoothing() || engage.getTargetValue() > 1.0e-4f;
}

void RackChorus::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    processContext (context);
}

void RackChorus::process (const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept
{
    processContext (context);
}

JOXTRAM_AVX_CLONES void RackChorus::processWet (int n, const RampEndpoints& spreadR) noexcept
{
    auto* wl = wetBuffer.getWritePointer (0);
    auto* wr = wetBuffer.getWritePointer (1);
    Voice::processPair (chorusLeft, wl, chorusRight, wr, n);

    // High shelf; the right side blends with its decorrelated copy. Each filter waits on
    // its own last sample, so the two sides run side by side.
    auto shelfLeft = highShelf[0];
    auto shelfRight = highShelf[1];
    const auto tapDelay = decorrelationDelay;
    auto decorrelation = decorrelationLine.cursor();
    for (int i = 0; i < n; ++i)
    {
        wl[i] = shelfLeft.processSample (finiteOrZero (wl[i]));
        const auto right = shelfRight.processSample (finiteOrZero (wr[i]));
        decorrelation.pushSample (right);
        auto tap = decorrelation.popSample (tapDelay);
        // A non-finite tap is replaced by the undelayed sample.
        if (! std::isfinite (tap))
            tap = right;
        // The right side blends with its delayed copy. For example, s = 0.2 gives 80% direct and
        // 20% delayed.
        const auto s = clampf (rampValueAt (spreadR, i, n), 0.0f, 1.0f);
        wr[i] = right * (1.0f - s) + tap * s;
    }
    decorrelationLine.commit (decorrelation, n);
    highShelf[0] = shelfLeft;
    highShelf[1] = shelfRight;
}

//==============================================================================
// The phases of a block, in the order processContext runs them.

void RackChorus::countDownWarmUp (int n) noexcept
{
    // Warm-up after a move; the end of a restart wait.
    if (warmingUp)
    {
        // Reaching zero starts switchGain's rise back to 1.
        warmUpSamples -= n;
        if (warmUpSamples <= 0)
        {
            warmUpSamples = 0;
            switchGain.setTargetValue (1.0f);
            warmingUp = false;
        }
    }
    // A wait already at zero ends here, before the block's endpoints are taken, so the engage fade
    // starts in this block.
    if (waiting && waitSamples < 1)
    {
        waiting = false;
        if (enabled)
            engage.setTargetValue (1.0f);
    }
}

void RackChorus::aimSpread (int n, bool monoInput) noexcept
{
    // Spread the right side only when the input is really stereo.
    if (monoInput)
    {
        spread.setTargetValue (0.05f);
        return;
    }

    const auto* l = inputBuffer.getReadPointer (0);
    const auto* r = inputBuffer.getReadPointer (1);
    float difference = 0.0f, total = 0.0f;
    // Only the first 32 samples are compared. Identical channels, or near-silence (total ≤ 1e-9),
    // give D = 0 and the narrow 0.05 spread.
    for (int i = 0; i < juce::jmin (n, 32); ++i)
    {
        const auto a = finiteOrZero (l[i]);
        const auto b = finiteOrZero (r[i]);
        difference += std::abs (a - b);
        total += std::abs (a) + std::abs (b);
    }
    const auto D = total > 1.0e-9f ? difference / total : 0.0f;
    spread.setTargetValue (D < 1.0e-4f ? 0.05f : 0.2f);
}

void RackChorus::setVoices (float averageRate, float averageDepth) noexcept
{
    // Voice settings from the block averages.
    const auto voices = voiceSettingsFor (averageRate, averageDepth);
    chorusLeft.setRateDepthFeedbackAndMix (voices.leftRate, voices.leftDepth, feedbackAmount, 1.0f);
    // Right takes 1.2× the feedback, clamped to ±1: 0.5 becomes 0.6, while 0.9 gives 1.08, clamped
    // to 1.
    chorusRight.setRateDepthFeedbackAndMix (voices.rightRate, voices.rightDepth, clampf (1.2f * feedbackAmount, -1.0f, 1.0f), 1.0f);
    chorusLeft.setCentreDelay (clampf (centreDelayMs, 1.0f, 100.0f));
    chorusRight.setCentreDelay (clampf (centreDelayMs + 0.9f, 1.0f, 100.0f));
}

void RackChorus::feedVoices (int n) noexcept
{
    // The chorus voices run fully wet. A broken sample never enters their feedback
    // loops: it would circulate there until the next reset.
    const auto* l = inputBuffer.getReadPointer (0);
    const auto* r = inputBuffer.getReadPointer (1);
    auto* wl = wetBuffer.getWritePointer (0);
    auto* wr = wetBuffer.getWritePointer (1);
    for (int i = 0; i < n; ++i)
    {
        wl[i] = finiteOrZero (l[i]);
        // A broken right sample takes the left's cleaned value rather than zero.
        wr[i] = std::isfinite (r[i]) ? r[i] : wl[i];
    }
}

JOXTRAM_AVX_CLONES void RackChorus::mixIntoOutput (float* out0, float* out1, int n, const RampEndpoints& engageR, const RampEndpoints& mixR,
                                const RampEndpoints& switchR) noexcept
{
    // Equal-power mix.
    const auto* wl = wetBuffer.getReadPointer (0);
    const auto* wr = wetBuffer.getReadPointer (1);
    const auto* dl = inputBuffer.getReadPointer (0);
    const auto* dr = inputBuffer.getReadPointer (1);
    const auto constantAngle = engageR.isConstant() && mixR.isConstant() && switchR.isConstant();
    auto angleAt = [&] (int i) JOXTRAM_LAMBDA_INLINE
    {
        const auto t = rampPosition (i, n);
        // θ = clamp(switch·engage·mix)·π/2. cos θ scales dry and sin θ wet, and cos² + sin² = 1
        // holds power steady. Mix 0.5, fully engaged, gives θ = π/4 and both gains ≈ 0.707.
        return clampf (switchR.at (t) * engageR.at (t) * mixR.at (t), 0.0f, 1.0f) * juce::MathConstants<float>::halfPi;
    };
    // Sample 0's cosine and sine come from mixAngle once it is aimed at sample 0's angle.
    mixAngle.aim (angleAt (0));
    auto cosTheta = mixAngle.cosine;
    auto sinTheta = mixAngle.sine;
    if (constantAngle)
    {
        // A still angle: plain loops over the block.
        for (int i = 0; i < n; ++i)
            out0[i] = cosTheta * finiteOrZero (dl[i]) + sinTheta * finiteOrZero (wl[i]);
        if (out1 != nullptr)
        {
            for (int i = 0; i < n; ++i)
            {
                // A non-finite right sample borrows the left's cleaned one.
                const auto dry1 = std::isfinite (dr[i]) ? dr[i] : finiteOrZero (dl[i]);
                const auto wet1 = std::isfinite (wr[i]) ? wr[i] : finiteOrZero (wl[i]);
                out1[i] = cosTheta * dry1 + sinTheta * wet1;
            }
        }
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        // Sample 0 keeps mixAngle's values; each later sample computes its own.
        if (i > 0)
        {
            const auto theta = angleAt (i);
            cosTheta = std::cos (theta);
            sinTheta = std::sin (theta);
        }
        const auto dry0 = finiteOrZero (dl[i]);
        const auto wet0 = finiteOrZero (wl[i]);
        out0[i] = cosTheta * dry0 + sinTheta * wet0;
        if (out1 != nullptr)
        {
            const auto dry1 = std::isfinite (dr[i]) ? dr[i] : dry0;
            const auto wet1 = std::isfinite (wr[i]) ? wr[i] : wet0;
            out1[i] = cosTheta * dry1 + sinTheta * wet1;
        }
    }
}

template <typename Context>
void RackChorus::processContext (const Context& context) noexcept
{
    const auto& inBlock = context.getInputBlock();
    auto& outBlock = context.getOutputBlock();
    const auto n = (int) outBlock.getNumSamples();
    const auto outChannels = (int) outBlock.getNumChannels();
    const auto inChannels = (int) inBlock.getNumChannels();

    // Where the block is left untouched, the output is the input.
    auto leaveUntouched = [&]
    {
        // In place, the output already holds the input. Separate blocks get a copy, with the last
        // input channel feeding any extra outputs.
        if (context.usesSeparateInputAndOutputBlocks())
            for (int c = 0; c < outChannels; ++c)
                outBlock.getSingleChannelBlock ((size_t) c)
                    .copyFrom (inBlock.getSingleChannelBlock ((size_t) juce::jmin (c, inChannels - 1)));
    };

    // Empty or channel-less blocks, and blocks above prepare's maximum (which the scratch buffers
    // hold), pass through.
    if (outChannels < 1 || inChannels < 1 || n == 0 || n > maxBlockSize)
    {
        if (inChannels > 0 && n > 0)
            leaveUntouched();
        return;
    }

    juce::ScopedNoDenormals noDenormals;
    // Counted before the endpoints, so a wait or warm-up ending now starts its ramp in this block.
    countDownWarmUp (n);

    // Dry copy; a mono block feeds both sides.
    for (int c = 0; c < 2; ++c)
        inputBuffer.copyFrom (c, 0, inBlock.getChannelPointer ((size_t) juce::jmin (c, inChannels - 1)), n);

    // The spread follows the input a block behind, as it always has. While glides are
    // instant (a block that takes every setting at once) an aim lands whole: made after
    // this block's endpoints it would step at the next block, on the right side, so it is
    // made before them and the block plays at it from its first sample.
    const auto monoInput = outChannels >= 2 && inChannels <= 1;
    if (instantGlides)
        aimSpread (n, monoInput);

    // Block endpoints.
    const auto engageR = rampEndpoints (engage, n);
    const auto mixR = rampEndpoints (mix, n);
    const auto switchR = rampEndpoints (switchGain, n);
    const auto rateR = rampEndpoints (rate, n);
    const auto depthR = rampEndpoints (depth, n);
    const auto spreadR = rampEndpoints (spread, n);
    auto average = [] (const RampEndpoints& r) { return 0.5f * (r.start + r.end); };
    // The product of the block averages estimates how much wet signal could be heard.
    const auto level = clampf (average (mixR) * average (engageR) * average (switchR), 0.0f, 1.0f);
    const auto rampsStill = isStill (engage) && isStill (switchGain) && isStill (mix);

    // Silent states cost nothing.
    if (resetWhenSilent && ! waiting && level <= 1.0e-6f && rampsStill)
    {
        // Once fully faded with every ramp still, the chorus resets and clears the request.
        reset();
        resetWhenSilent = false;
        leaveUntouched();
        return;
    }
    if (! enabled && ! waiting && ! switchPending && ! warmingUp && level <= 1.0e-6f && rampsStill)
    {
        // Off and silent, nothing runs, and the lines keep whatever they hold.
        leaveUntouched();
        return;
    }

    if (! instantGlides)
        aimSpread (n, monoInput);
    setVoices (average (rateR), average (depthR));
    feedVoices (n);
    // The voices run even during a restart wait, so their lines fill while the output stays dry.
    processWet (n, spreadR);

    // A restart keeps the output dry until the chorus lines have filled.
    if (waiting && waitSamples > 0)
    {
        // Counted down here too, since blocks that reach this point skip mixIntoOutput until it
        // ends.
        waitSamples = juce::jmax (0, waitSamples - n);
        if (waitSamples == 0 && enabled)
        {
            waiting = false;
            engage.setTargetValue (1.0f);
        }
        leaveUntouched();
        return;
    }

    // Only the first two outputs are written. With one output, out1 is null and only the left mix
    // is made.
    mixIntoOutput (outBlock.getChannelPointer (0), outChannels >= 2 ? outBlock.getChannelPointer (1) : nullptr, n,
                   engageR, mixR, switchR);
}
