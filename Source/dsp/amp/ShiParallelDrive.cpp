/*
 * Runs a parallel drive: each block, the dry samples are copied into a lent wet buffer,
 * band-passed, driven, shaped and added back onto the block, scaled by the product of the
 * footswitch and AMOUNT ramps. update designs the band-pass only when its clamped frequency or
 * derived Q has moved. prepare, reset, a sample-rate change or instant glides mark both design
 * keys as not designed, so the next update designs afresh. process is begin, filter, end.
 * processPair splits the same steps so two chains' filters can run in one loop.
 */
#include "ShiParallelDrive.h"

#include "AmpCurves.h"

using namespace AmpDsp;

namespace
{
// x += wet * amount per sample. The block and its wet copy are separate buffers: said so,
// the vectorised loop needs no check for overlap (and no scalar copy for when they would).
JOXTRAM_STAGE_BODY void addScaled (float* __restrict x, const float* __restrict wet, int n, float amount) noexcept
{
    for (int i = 0; i < n; ++i)
        x[i] += wet[i] * amount;
}
} // namespace

// The band is put into makePassThrough's state and cleared here, and again in prepare and reset,
// so it holds a defined state before any update designs it.
ShiParallelDrive::ShiParallelDrive()
{
    makePassThrough (shiBandPass);
    shiBandPass.reset();
}

void ShiParallelDrive::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    sampleRate = processSpec.sampleRate;

    makePassThrough (shiBandPass);
    shiBandPass.reset();
    shiDrive.prepare (processSpec);
    shiDrive.setRampDurationSeconds (0.023);

    // Both glides are set still at 0, so a pedal sounding after prepare starts from silence and
    // glides to its targets.
    setStill (shiOnRamp, rampSteps (0.023, sampleRate), 0.0f);
    setStill (shiAmountRamp, rampSteps (0.023, sampleRate), 0.0f);
    // Marking both keys as not designed makes the next update design the band-pass whatever the
    // settings are.
    frequencyKey = qKey = notDesigned;
}

void ShiParallelDrive::reset()
{
    makePassThrough (shiBandPass);
    shiBandPass.reset();
    restartGain (shiDrive);
    // Before any prepare, sampleRate is 0, so the ramp length falls back to 44100 Hz and is never
    // worked from a zero rate.
    const auto steps = rampSteps (0.023, sampleRate > 0.0 ? sampleRate : 44100.0);
    setStill (shiOnRamp, steps, 0.0f);
    setStill (shiAmountRamp, steps, 0.0f);
    frequencyKey = qKey = notDesigned;
    rest.cleared();
}

void ShiParallelDrive::update (const Settings& settings, double newSampleRate)
{
    // A new rate invalidates the design even when the knobs are still, since the coefficients
    // depend on the rate.
    if (newSampleRate != sampleRate)
    {
        sampleRate = newSampleRate;
        frequencyKey = qKey = notDesigned;
    }

    const auto hz = clampLowFirst (settings.frequency, 30.0f, 5000.0f);
    const auto drive = clampLowFirst (settings.driveDb, 0.0f, 24.0f);
    // Q rises from 0.4 to 1.0 as drive goes from 12 to 24 dB. At 18 dB, (18 − 12) / 12 = 0.5 gives
    // q = 0.4 + 0.6 × 0.5 = 0.7. At or below 12 dB, the clamp holds it at 0.4.
    const auto q = 0.4f + 0.6f * juce::jlimit (0.0f, 1.0f, (drive - 12.0f) / 12.0f);
    // changedBeyond decides whether the move is large enough to redesign; the keys then record
    // what this design used.
    if (changedBeyond (frequencyKey, hz) || changedBeyond (qKey, q))
    {
        designBandPass (shiBandPass, sampleRate, hz, q);
        frequencyKey = hz;
        qKey = q;
    }
}

void ShiParallelDrive::setInstantGlides (bool instant)
{
    setGlideSeconds (shiDrive, 0.023, instant);
    const auto steps = rampSteps (0.023, sampleRate > 0.0 ? sampleRate : 44100.0);
    setGlideSteps (shiOnRamp, steps, instant);
    setGlideSteps (shiAmountRamp, steps, instant);
    if (instant)
        frequencyKey = qKey = notDesigned;
}

// Sets the glides; when SHI sounds, copies the block to the wet buffer and says so. Off,
// or with nothing of it mixed in, it stops, and forgets what its band held.
bool ShiParallelDrive::begin (const float* x, int n, const Settings& settings, const Scratch& scratch) noexcept
{
    // Targets are set here every block, but the ramps only advance in end, while they are mixed
    // in.
    shiOnRamp.setTargetValue (settings.on ? 1.0f : 0.0f);
    shiAmountRamp.setTargetValue (settings.amount);

    const auto moving = shiOnRamp.isSmoothing() || shiAmountRamp.isSmoothing();
    const auto amount = shiOnRamp.getCurrentValue() * shiAmountRamp.getCurrentValue();
    // The test is written as not (amount <= 1e-4), so a NaN product counts as sounding. While
    // either ramp still moves, the stage runs even near zero, so a fade-out reaches its end.
    const auto runs = moving || ! (amount <= 1.0e-4f);
    // rest is told every block, including blocks that then return false, so it sees the change
    // from running to stopped and can have clearHistory forget the band's state.
    if (rest.stops (runs))
        clearHistory();
    if (! runs)
        return false;

    // The wet copy is what the band-pass and shaper work on; x stays the dry signal until end adds
    // to it.
    copy (scratch.wet, x, n);
    return true;
}

// After the band-pass: drive, shape and mix in.
JOXTRAM_AVX_CLONES void ShiParallelDrive::end (float* x, int n, const Settings& settings, const Scratch& scratch) noexcept
{
    // The ramps have not moved since begin, so moving and amount agree with what begin saw for
    // this block.
    const auto moving = shiOnRamp.isSmoothing() || shiAmountRamp.isSmoothing();
    const auto amount = shiOnRamp.getCurrentValue() * shiAmountRamp.getCurrentValue();

    auto* wet = scratch.wet;
    shiDrive.setGainDecibels (settings.driveDb);
    const auto drive = gainForLoop (shiDrive, wet, n);
    shape (wet, n, [drive] (float v) JOXTRAM_LAMBDA_INLINE { return shapeAsymmetricPoly (v * drive); });

    // While a ramp moves, each sample takes its own step from both ramps, so the mix changes
    // smoothly across the block. When both are still, one product serves the whole block.
    if (moving)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto a = shiOnRamp.getNextValue();
            const auto b = shiAmountRamp.getNextValue();
            x[i] = x[i] + a * b * wet[i];
        }
    }
    else
    {
        addScaled (x, wet, n, amount);
    }
}

JOXTRAM_AVX_CLONES void ShiParallelDrive::process (float* x, int n, const Settings& settings, const Scratch& scratch) noexcept
{
    if (! begin (x, n, settings, scratch))
        return;

    run (shiBandPass, scratch.wet, n);
    end (x, n, settings, scratch);
}

JOXTRAM_AVX_CLONES void ShiParallelDrive::processPair (ShiParallelDrive& a, float* xa, const Scratch& scratchA,
                                                       ShiParallelDrive& b, float* xb, const Scratch& scratchB, int n,
                                                       const Settings& settings) noexcept
{
    // Both begins run before any filtering, so both wet buffers are filled and both ramps
    // targeted; a chain that does not run keeps its x as it was.
    const auto runA = a.begin (xa, n, settings, scratchA);
    const auto runB = b.begin (xb, n, settings, scratchB);

    // processFilters<2> runs the two band-passes in one loop only when both chains sound;
    // otherwise the sounding one runs alone through run.
    if (runA && runB)
        processFilters<2> ({ &a.shiBandPass, &b.shiBandPass }, { scratchA.wet, scratchB.wet }, n);
    else if (runA)
        run (a.shiBandPass, scratchA.wet, n);
    else if (runB)
        run (b.shiBandPass, scratchB.wet, n);

    if (runA)
        a.end (xa, n, settings, scratchA);
    if (runB)
        b.end (xb, n, settings, scratchB);
}
