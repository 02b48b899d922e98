/*
 * Runs the amp's input gain and then, for each chain, one of two high-pass pairs, one pair per
 * model, mixing each pair's two outputs by the HPF switch ramp. prepare and reset set all four
 * filters to pass-through and design the 777 pair's fixed corners once a rate is known. The 7170
 * pair is designed in update, which compares each corner with the key it was last designed with.
 * process and processPair both go through runChains, which steps one or two chains through the
 * same sample loop with the ramp read once per sample.
 */
#include "InputStage.h"

using namespace AmpDsp;

InputStage::InputStage()
{
    // Until prepare supplies a rate nothing can be designed, so each high-pass starts as a
    // pass-through with cleared state.
    for (auto* f : { &inputHpf777, &inputHpf777Alt, &inputHpf7170, &inputHpf7170Alt })
    {
        makePassThrough (*f);
        f->reset();
    }
}

void InputStage::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    sampleRate = processSpec.sampleRate;

    for (auto* f : { &inputHpf777, &inputHpf777Alt, &inputHpf7170, &inputHpf7170Alt })
    {
        makePassThrough (*f);
        f->reset();
    }

    inputGainStage.prepare (processSpec);
    inputGainStage.setRampDurationSeconds (0.023);

    // The switch glide is 25 ms in samples at this rate, 1200 at 48 kHz, and it rests at 0 (the
    // plain corner) until a block aims it.
    setStill (hpfSwitchRamp, rampSteps (0.025, sampleRate), 0.0f);
    designFixedFilters();
    // The 7170 filters were just made pass-through, so the keys must be dropped as well: with old
    // keys, an unchanged corner would never be designed again at the new rate.
    hpf7170Key = hpf7170AltKey = notDesigned;
}

void InputStage::reset()
{
    for (auto* f : { &inputHpf777, &inputHpf777Alt, &inputHpf7170, &inputHpf7170Alt })
    {
        makePassThrough (*f);
        f->reset();
    }
    // Before the first prepare the rate is 0, so the 777 pair stays a pass-through.
    if (sampleRate > 0.0)
        designFixedFilters();
    restartGain (inputGainStage);

    // The 44100 fallback only keeps rampSteps on a positive rate before prepare.
    setStill (hpfSwitchRamp, rampSteps (0.025, sampleRate > 0.0 ? sampleRate : 44100.0), 0.0f);
    hpf7170Key = hpf7170AltKey = notDesigned;
}

void InputStage::setInstantGlides (bool instant)
{
    setGlideSeconds (inputGainStage, 0.023, instant);
    setGlideSteps (hpfSwitchRamp, rampSteps (0.025, sampleRate > 0.0 ? sampleRate : 44100.0), instant);
    if (instant)
        hpf7170Key = hpf7170AltKey = notDesigned;
}

void InputStage::designFixedFilters()
{
    designHighPass (inputHpf777, sampleRate, 35.0f, 0.707f);
    designHighPass (inputHpf777Alt, sampleRate, 180.0f, 0.707f);
}

void InputStage::clearHistory() noexcept
{
    clearHistory (true);
    clearHistory (false);
}

void InputStage::clearHistory (bool model7170) noexcept
{
    // Only the chosen model's pair loses its state; the other model's filters keep theirs.
    auto& plain = model7170 ? inputHpf7170 : inputHpf777;
    auto& alt = model7170 ? inputHpf7170Alt : inputHpf777Alt;
    plain.reset();
    alt.reset();
}

void InputStage::update (const Settings& settings, double newSampleRate)
{
    // Any change of rate, however small, designs the fixed pair again and invalidates both 7170
    // keys.
    if (newSampleRate != sampleRate)
    {
        sampleRate = newSampleRate;
        designFixedFilters();
        hpf7170Key = hpf7170AltKey = notDesigned;
    }

    const auto userHpf = clampLowFirst (settings.userHpfFrequency, 20.0f, 20000.0f);
    // With the 7170 selected the corners are 110 and 180 Hz; otherwise both filters take the
    // user's corner, so switching HPF glides between two identical filters.
    const auto hpf = settings.select7170 ? 110.0f : userHpf;
    const auto hpfAlt = settings.select7170 ? 180.0f : userHpf;

    // A key at notDesigned (1e9) differs from any corner in 20..20000 Hz by far more than 1e-4, so
    // the first update after a reset always designs.
    if (changedBeyond (hpf7170Key, hpf))
    {
        designHighPass (inputHpf7170, sampleRate, hpf, 0.707f);
        hpf7170Key = hpf;
    }

    if (changedBeyond (hpf7170AltKey, hpfAlt))
    {
        designHighPass (inputHpf7170Alt, sampleRate, hpfAlt, 0.707f);
        hpf7170AltKey = hpfAlt;
    }
}

template <int C>
JOXTRAM_STAGE_BODY void InputStage::runChains (const std::array<InputStage*, (size_t) C>& stages, const ChainSamples<C>& xs,
                                               const std::array<bool, (size_t) C>& playing7170, int n,
                                               const Settings& settings) noexcept
{
    std::array<Biquad*, (size_t) C> plains, alts;
    for (size_t c = 0; c < (size_t) C; ++c)
    {
        auto& s = *stages[c];
        s.inputGainStage.setGainDecibels (settings.inputGainDb);
        run (s.inputGainStage, xs[c], n);

        // Both corners always run, so the HPF switch can glide between them.
        s.hpfSwitchRamp.setTargetValue (settings.hpfOn ? 1.0f : 0.0f);
        // Each chain picks the pair of the model it plays, so two chains of a pair may run
        // different models' filters.
        plains[c] = playing7170[c] ? &s.inputHpf7170 : &s.inputHpf777;
        alts[c] = playing7170[c] ? &s.inputHpf7170Alt : &s.inputHpf777Alt;
    }

    // Every local filter must reach its store call after the sample loop, so nothing may return
    // between here and there.
    auto plain = localFilters<C> (plains);
    auto alt = localFilters<C> (alts);

    const auto filterBlock = [&] (auto&& switchPosition) JOXTRAM_LAMBDA_INLINE
    {
        for (int i = 0; i < n; ++i)
            for (size_t c = 0; c < (size_t) C; ++c)
            {
                auto& v = xs[c][i];
                const auto a = plain[c] (v);
                const auto b = alt[c] (v);
                const auto t = switchPosition (c);
                // t = 0 gives the plain output and t = 1 the alternative. For example, a = 0.2, b
                // = 0.6 and t = 0.25 give 0.3.
                v = a + (b - a) * t;
            }
    };

    // A switch at rest gives its target, read once.
    auto switchMoving = false;
    std::array<float, (size_t) C> switchNow;
    for (size_t c = 0; c < (size_t) C; ++c)
    {
        // If either chain's ramp moves, both chains read getNextValue per sample; a resting
        // SmoothedValue returns its target from it, so the resting chain still gets the right
        // value.
        switchMoving = switchMoving || stages[c]->hpfSwitchRamp.isSmoothing();
        switchNow[c] = stages[c]->hpfSwitchRamp.getTargetValue();
    }

    // The choice is made once per block, giving two copies of filterBlock, so the resting case
    // makes no ramp call per sample.
    if (switchMoving)
        filterBlock ([&stages] (size_t c) JOXTRAM_LAMBDA_INLINE { return stages[c]->hpfSwitchRamp.getNextValue(); });
    else
        filterBlock ([&switchNow] (size_t c) JOXTRAM_LAMBDA_INLINE { return switchNow[c]; });

    for (size_t c = 0; c < (size_t) C; ++c)
    {
        plain[c].store();
        alt[c].store();
    }
}

JOXTRAM_AVX_CLONES void InputStage::process (float* x, int n, const Settings& settings, bool playing7170) noexcept
{
    runChains<1> ({ this }, { x }, { playing7170 }, n, settings);
}

JOXTRAM_AVX_CLONES void InputStage::processPair (InputStage& a, float* xa, bool playing7170A, InputStage& b, float* xb,
                                                 bool playing7170B, int n, const Settings& settings) noexcept
{
    runChains<2> ({ &a, &b }, { xa, xb }, { playing7170A, playing7170B }, n, settings);
}
