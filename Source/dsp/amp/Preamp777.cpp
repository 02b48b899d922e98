/*
 * Runs the 777 preamp on a block in place: a gliding GAIN stage into a biased rational curve (bias
 * 0.8), the bass, mid and treble tone stack, then the VOL2 stage into a harder curve (bias 1.5)
 * and a fixed makeup. The tone stack is designed only when needed: updateToneStack compares each
 * band's dB with the value in keys and redesigns only a band that changed. Clearing keys, which
 * prepare, reset, a new rate and instant glides do, makes the next block design all three bands.
 */
#include "Preamp777.h"

#include "AmpCurves.h"

#include <cmath>

using namespace AmpDsp;

// The bands start as pass-throughs, so a block run before any design leaves the signal's tone
// unchanged.
Preamp777::Preamp777()
{
    for (auto* f : { &bassShelf777, &midPeak777, &trebleShelf777 })
    {
        makePassThrough (*f);
        f->reset();
    }
}

void Preamp777::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    sampleRate = processSpec.sampleRate;

    for (auto* f : { &bassShelf777, &midPeak777, &trebleShelf777 })
    {
        makePassThrough (*f);
        f->reset();
    }

    for (auto* g : { &preampGain777, &vol2Gain })
    {
        g->prepare (processSpec);
        g->setRampDurationSeconds (0.023);
    }

    // No ramp: a new gain applies at once.
    vol2Makeup.prepare (processSpec);
    vol2Makeup.setRampDurationSeconds (0.0);
    vol2Makeup.setGainDecibels (3.75f);
    vol2Makeup.reset();

    // The bands were just made pass-throughs, so cleared keys make the first block design all
    // three.
    keys = DesignKeys {};
}

// Only filter state is dropped; coefficients and keys stay, so the next block runs on the same
// designs without redesigning.
void Preamp777::clearHistory() noexcept
{
    for (auto* f : { &bassShelf777, &midPeak777, &trebleShelf777 })
        f->reset();
}

void Preamp777::reset()
{
    for (auto* f : { &bassShelf777, &midPeak777, &trebleShelf777 })
    {
        makePassThrough (*f);
        f->reset();
    }
    restartGain (preampGain777);
    restartGain (vol2Gain);
    vol2Makeup.reset();
    keys = DesignKeys {};
}

void Preamp777::update (double newSampleRate)
{
    // The designs depend on the rate, so only a changed rate forces a redesign.
    if (newSampleRate != sampleRate)
    {
        sampleRate = newSampleRate;
        keys = DesignKeys {};
    }
}

void Preamp777::setInstantGlides (bool instant)
{
    for (auto* g : { &preampGain777, &vol2Gain })
        setGlideSeconds (*g, 0.023, instant);
    if (instant)
        keys = DesignKeys {};
}

JOXTRAM_AVX_CLONES void Preamp777::process (float* x, int n, const Settings& settings, const ToneKnobs& tone) noexcept
{
    // The gain in dB is 1.8 × GAIN − 6: GAIN 0 gives −6 dB, 5 gives +3 dB and 10 gives +12 dB.
    preampGain777.setGainLinear (std::pow (10.0f, (1.8f * settings.gain - 6.0f) / 20.0f));
    run (preampGain777, x, n);
    shape (x, n, [] (float v) JOXTRAM_LAMBDA_INLINE { return shapeBiasedRational (v, 0.8f); });

    // With the knobs still, the stack is checked once for the block and runs as one cascade.
    if (! tone.moving)
    {
        updateToneStack (tone.bass.getCurrentValue(), tone.mid.getCurrentValue(), tone.treble.getCurrentValue());
        processCascade<3> ({ &bassShelf777, &midPeak777, &trebleShelf777 }, x, n);
    }
    else
    {
        // While a knob glides, each smoother advances once per sample and the stack is checked per
        // sample, so the tone follows the glide.
        for (int i = 0; i < n; ++i)
        {
            const auto bass = tone.bass.getNextValue();
            const auto mid = tone.mid.getNextValue();
            const auto treble = tone.treble.getNextValue();
            updateToneStack (bass, mid, treble);
            x[i] = trebleShelf777.processSample (midPeak777.processSample (bassShelf777.processSample (x[i])));
        }
    }

    // 3 dB per knob step into the second stage.
    const auto bloomDb = 2.4f * settings.vol2Bloom;
    // VOL2 at 4 gives a bloom of 9.6 dB and a stage gain of 12 dB.
    vol2Gain.setGainDecibels (1.25f * bloomDb);
    run (vol2Gain, x, n);
    shape (x, n, [] (float v) JOXTRAM_LAMBDA_INLINE { return shapeBiasedRational (v, 1.5f); });
    run (vol2Makeup, x, n);
}

void Preamp777::updateToneStack (float bass, float mid, float treble) noexcept
{
    const auto fs = sampleRate;

    // A bass knob of 0 gives −16 dB and 10 gives +12 dB; mid runs from −20 dB to +10 dB, treble
    // from −12 dB to +12 dB.
    const auto bassDb = 2.8f * bass - 16.0f;
    if (changedBeyond (keys.bassShelf, bassDb))
    {
        designLowShelf (bassShelf777, fs, 150.0f, 0.7f, dbToGain (bassDb));
        keys.bassShelf = bassDb;
    }

    const auto midDb = 3.0f * mid - 20.0f;
    if (changedBeyond (keys.midPeak, midDb))
    {
        designPeak (midPeak777, fs, 600.0f, 0.6f, dbToGain (midDb));
        keys.midPeak = midDb;
    }

    const auto trebleDb = 2.4f * treble - 12.0f;
    if (changedBeyond (keys.trebleShelf, trebleDb))
    {
        designHighShelf (trebleShelf777, fs, 2500.0f, 0.7f, dbToGain (trebleDb));
        keys.trebleShelf = trebleDb;
    }
}
