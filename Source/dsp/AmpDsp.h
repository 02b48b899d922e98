#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

// Small helpers shared by the stages of the amplifier chain: in-place filter designs and
// one-channel processing on raw sample pointers.
namespace AmpDsp
{
using Filter = juce::dsp::IIR::Filter<float>;
using Designs = juce::dsp::IIR::ArrayCoefficients<float>;

// Decibels to a linear factor; -100 dB or below is silence.
inline float dbToGain (float dB) noexcept
{
    return juce::Decibels::decibelsToGain (dB);
}

// A corner close to Nyquist turns a bilinear design unstable or meaningless; every design
// is kept at or below 0.45 of the rate.
inline float designFrequency (double rate, float hz) noexcept
{
    const auto limit = (float) (0.45 * rate);
    return hz >= limit ? limit : hz;
}

// Shelf and peak designs divide by the root of the gain: a zero factor stays just above it.
inline float designGain (float factor) noexcept
{
    return factor > 1.0e-5f ? factor : 1.0e-5f;
}

// Designs are copied into the filter's own coefficient storage, which a second-order
// filter already owns: nothing is allocated and the filter state is kept.
inline void assign (Filter& f, const std::array<float, 6>& design) noexcept
{
    *f.coefficients = design;
}

inline void makePassThrough (Filter& f) noexcept
{
    assign (f, { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f });
}

inline void designHighPass (Filter& f, double rate, float hz, float q) noexcept
{
    assign (f, Designs::makeHighPass (rate, designFrequency (rate, hz), q));
}

inline void designLowPass (Filter& f, double rate, float hz, float q) noexcept
{
    assign (f, Designs::makeLowPass (rate, designFrequency (rate, hz), q));
}

inline void designBandPass (Filter& f, double rate, float hz, float q) noexcept
{
    assign (f, Designs::makeBandPass (rate, designFrequency (rate, hz), q));
}

inline void designLowShelf (Filter& f, double rate, float hz, float q, float gain) noexcept
{
    assign (f, Designs::makeLowShelf (rate, designFrequency (rate, hz), q, designGain (gain)));
}

inline void designHighShelf (Filter& f, double rate, float hz, float q, float gain) noexcept
{
    assign (f, Designs::makeHighShelf (rate, designFrequency (rate, hz), q, designGain (gain)));
}

inline void designPeak (Filter& f, double rate, float hz, float q, float gain) noexcept
{
    assign (f, Designs::makePeakFilter (rate, designFrequency (rate, hz), q, designGain (gain)));
}

//==============================================================================
template <typename Processor>
inline void run (Processor& processor, float* x, int n) noexcept
{
    float* channels[] = { x };
    juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
    processor.process (juce::dsp::ProcessContextReplacing<float> (block));
}

inline void copy (float* dest, const float* source, int n) noexcept
{
    juce::FloatVectorOperations::copy (dest, source, n);
}

// Per sample x = dry + r (x - dry), r the ramp's next value.
inline void blendWithDry (float* x, const float* dry, int n, juce::SmoothedValue<float>& ramp) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto r = ramp.getNextValue();
        x[i] = dry[i] + r * (x[i] - dry[i]);
    }
}

// A stage that a switch turns on and off. The switch sets the ramp's target; a stage at
// rest and off is skipped; while the ramp moves the stage's input is kept in dry, to be
// crossfaded with its output afterwards.
enum class SwitchedStage
{
    skip,
    run,
    blend
};

inline SwitchedStage beginSwitchedStage (juce::SmoothedValue<float>& ramp, bool on, float* dry, const float* x, int n) noexcept
{
    ramp.setTargetValue (on ? 1.0f : 0.0f);

    if (ramp.isSmoothing())
    {
        copy (dry, x, n);
        return SwitchedStage::blend;
    }

    return ramp.getTargetValue() > 0.5f ? SwitchedStage::run : SwitchedStage::skip;
}

// floor (seconds x rate) ramp steps; the tiny offset keeps exact products such as
// 0.023 s x 48000 Hz from landing one step short through rounding.
inline int rampSteps (double seconds, double rate) noexcept
{
    const auto steps = std::floor (seconds * rate + 1.0e-6);
    return steps > 0.0 ? (int) steps : 0;
}

// A ramp at rest at the given value, with the given number of steps.
inline void setStill (juce::SmoothedValue<float>& ramp, int steps, float value) noexcept
{
    ramp.reset (steps);
    ramp.setCurrentAndTargetValue (value);
}

template <typename T>
inline T clampLowFirst (T value, T low, T high) noexcept
{
    // Below the lower bound (or NaN) gives the lower bound, otherwise capped at the upper.
    return ! (value >= low) ? low : (value > high ? high : value);
}
} // namespace AmpDsp
