/*
 * Applies a noise gate whose per-block state is copied into a Run, advanced sample by sample, and
 * written back by end, so that one gate or two share a loop. prepare and update derive the hold
 * length and the detector and attack coefficients from the rate. begin picks the release and the
 * open and close levels, aims the on/off crossfade, and says whether the block needs work at all.
 * The first initialiseEnable after a reset puts the crossfade straight at its place for the
 * settings, so a gate already on does not fade in.
 */
#include "NoiseGate.h"

#include <cmath>

using namespace AmpDsp;

void NoiseGate::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    reset();
    applyTiming();
    // begin replaces this release each block that runs, by the 7170 switch.
    gateReleaseCoeff = (float) std::exp (-1.0 / (0.05 * sampleRate));
}

void NoiseGate::reset()
{
    clearHistory();
    rest.cleared();

    setStill (gateEnableRamp, rampSteps (0.023, sampleRate > 0.0 ? sampleRate : 44100.0), 0.0f);
    // Cleared, the next update or begin snaps the crossfade to the settings instead of gliding.
    gateEnableReady = false;
}

// What the gate heard: it opens on what comes, as a new gate does.
void NoiseGate::clearHistory() noexcept
{
    gateEnvelope = 0.0f;
    gateGain = 1.0f;
    gateTargetGain = 1.0f;
    gateHoldCounter = 0;
    gateOpen = true;
}

void NoiseGate::update (const Settings& settings, double newSampleRate)
{
    sampleRate = newSampleRate;
    applyTiming();
    initialiseEnable (settings);
}

void NoiseGate::setInstantGlides (bool instant)
{
    setGlideSteps (gateEnableRamp, rampSteps (0.023, sampleRate > 0.0 ? sampleRate : 44100.0), instant);
}

void NoiseGate::applyTiming()
{
    const auto fs = sampleRate;
    // At 48 kHz the hold is 960 samples, the detector coefficient ≈ 0.99792 and the attack ≈
    // 0.812.
    gateHoldSamples = (int) std::lround (0.02 * fs);
    gateDetectorCoeff = (float) std::exp (-1.0 / (fs * 0.01));
    gateAttackCoeff = (float) std::exp (-1.0 / (fs * 0.0001));
}

void NoiseGate::initialiseEnable (const Settings& settings)
{
    if (gateEnableReady)
        return;

    gateEnableRamp.setCurrentAndTargetValue (settings.gateThreshold < -0.05f ? 1.0f : 0.0f);
    gateEnableReady = true;
}

//==============================================================================
// One block of the gate: its state in locals, so that two gates can share a loop.
struct NoiseGate::Run
{
    float envelope, gain, targetGain;
    int holdCounter;
    bool open;
    float detector, attack, release, openLevel, closeLevel;
    int holdSamples;
    bool on;
    juce::SmoothedValue<float>* enableRamp;
    bool enableMoving; // at rest the ramp's next value is its target
    float enableNow;

    JOXTRAM_STAGE_BODY float next (float x) noexcept
    {
        envelope = x * x * (1.0f - detector) + envelope * detector;

        if (on)
        {
            if (open)
            {
                // While open, any sample at or above the close level rearms the hold; the gate
                // closes only after holdSamples samples below it.
                if (envelope >= closeLevel)
                {
                    holdCounter = holdSamples;
                }
                else if (holdCounter > 0)
                {
                    --holdCounter;
                }
                else
                {
                    open = false;
                    targetGain = 0.0f;
                }
            }
            else if (envelope > openLevel)
            {
                open = true;
                targetGain = 1.0f;
                holdCounter = holdSamples;
            }

            // A coefficient near 1 moves slowly: gain rises at the attack rate and falls at the
            // release rate.
            const auto c = targetGain > gain ? attack : release;
            gain = targetGain + c * (gain - targetGain);
        }
        else
        {
            targetGain = 1.0f;
            holdCounter = 0;
            open = true;
            // Off, gain returns to 1 at the attack rate. For example, 0.5 becomes 1 − 0.5 × 0.812
            // ≈ 0.594 after one sample.
            gain = 1.0f + (gain - 1.0f) * attack;
        }

        const auto e = enableMoving ? enableRamp->getNextValue() : enableNow;
        // e = 0 passes x dry and e = 1 gives x × gain; values between crossfade the two.
        return x + e * (x * gain - x);
    }
};

// Sets the crossfade; false when the gate is off and faded out, so the block passes as it is.
bool NoiseGate::begin (const Settings& settings, Run& run)
{
    const auto on = settings.gateThreshold < -0.05f;

    initialiseEnable (settings);
    gateEnableRamp.setTargetValue (on ? 1.0f : 0.0f);

    // The gate still runs while the crossfade moves or stands above 1e-4, even if the knob is off,
    // so the fade-out is heard.
    const auto runs = gateEnableRamp.isSmoothing() || ! (gateEnableRamp.getCurrentValue() <= 1.0e-4f) || on;
    // When rest.stops reports true for this block's runs, the envelope and gain are cleared, so a
    // later start opens fresh.
    if (rest.stops (runs))
        clearHistory();
    if (! runs)
        return false;

    const auto releaseSeconds = settings.fastRelease ? 0.025 : 0.05;
    gateReleaseCoeff = gateReleaseMemo (releaseSeconds * sampleRate, [] (double samples) { return (float) std::exp (-1.0 / samples); });

    // Mean-square levels; the gate opens above openLevel and closes 6 dB lower.
    auto openLevel = 0.0f, closeLevel = 0.0f;
    if (on)
    {
        // For example, a threshold of -40 opens at -60 dB and closes at -66 dB, which as mean
        // squares are 1e-6 and about 2.5e-7.
        const auto openDb = juce::jlimit (-100.0f, 0.0f, -100.0f - settings.gateThreshold);
        const auto open = gateOpenMemo (openDb, [] (float dB) { return dbToGain (dB); });
        const auto close = gateCloseMemo (openDb, [] (float dB) { return dbToGain (dB - 6.0f); });
        openLevel = open * open;
        closeLevel = close * close;
    }

    // The aggregate follows Run's field order, so reordering those fields would misplace values.
    // The crossfade's motion and target are read once for the whole block.
    run = Run { gateEnvelope, gateGain, gateTargetGain, gateHoldCounter, gateOpen,
                gateDetectorCoeff, gateAttackCoeff, gateReleaseCoeff, openLevel, closeLevel, gateHoldSamples,
                on, &gateEnableRamp, gateEnableRamp.isSmoothing(), gateEnableRamp.getTargetValue() };
    return true;
}

// Only the state that evolves is written back; the coefficients and levels come from begin each
// block.
void NoiseGate::end (const Run& run) noexcept
{
    gateEnvelope = run.envelope;
    gateGain = run.gain;
    gateTargetGain = run.targetGain;
    gateHoldCounter = run.holdCounter;
    gateOpen = run.open;
}

JOXTRAM_AVX_CLONES void NoiseGate::process (float* x, int n, const Settings& settings) noexcept
{
    Run gate;
    if (! begin (settings, gate))
        return;

    for (int i = 0; i < n; ++i)
        x[i] = gate.next (x[i]);

    end (gate);
}

JOXTRAM_AVX_CLONES void NoiseGate::processPair (NoiseGate& a, float* xa, NoiseGate& b, float* xb, int n,
                                                const Settings& settings) noexcept
{
    Run gateA, gateB;
    // Both begin calls are made before any work, so each gate's crossfade and rest tracking
    // advance even when the other gate does not run.
    const auto runA = a.begin (settings, gateA);
    const auto runB = b.begin (settings, gateB);

    if (runA && runB)
    {
        for (int i = 0; i < n; ++i)
        {
            xa[i] = gateA.next (xa[i]);
            xb[i] = gateB.next (xb[i]);
        }
    }
    else if (runA)
    {
        for (int i = 0; i < n; ++i)
            xa[i] = gateA.next (xa[i]);
    }
    else if (runB)
    {
        for (int i = 0; i < n; ++i)
            xb[i] = gateB.next (xb[i]);
    }

    // A gate that did not run keeps its stored state, already cleared by begin if it just stopped.
    if (runA)
        a.end (gateA);
    if (runB)
        b.end (gateB);
}
