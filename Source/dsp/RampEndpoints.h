#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The first and last value a linear ramp takes over a block of n samples. The rack
// effects read each ramp once per block this way and interpolate between the two ends per
// sample; the ramp advances by exactly n steps.
struct RampEndpoints
{
    float start = 0.0f;
    float end = 0.0f;

    // The value at block position t, where t runs from 0 (first sample) to 1 (last).
    float at (float t) const noexcept { return start + (end - start) * t; }
    bool isConstant() const noexcept { return start == end; }
};

template <typename Smoother>
RampEndpoints rampEndpointsMoving (Smoother& value, int numSamples) noexcept;

// Nearly every ramp of nearly every block is at rest: that case costs a few instructions
// in place of a call, the others take the call.
template <typename Smoother>
forcedinline RampEndpoints rampEndpoints (Smoother& value, int numSamples) noexcept
{
    if (numSamples > 2 && ! value.isSmoothing())
    {
        const auto target = value.getTargetValue();
        value.setCurrentAndTargetValue (target);
        return { target, target };
    }
    return rampEndpointsMoving (value, numSamples);
}

template <typename Smoother>
RampEndpoints rampEndpointsMoving (Smoother& value, int numSamples) noexcept
{
    RampEndpoints r;

    if (numSamples < 1)
    {
        r.start = r.end = value.getCurrentValue();
        return r;
    }

    // At rest the ramp gives its target throughout (what the steps below return); its
    // state moves as the skip would move it.
    if (! value.isSmoothing())
    {
        r.start = r.end = value.getTargetValue();
        if (numSamples > 2)
            value.setCurrentAndTargetValue (r.start);
        return r;
    }

    r.start = value.getNextValue();

    if (numSamples == 1)
    {
        r.end = r.start;
        return r;
    }

    // A negative skip would move the ramp backwards; a two-sample block has none.
    if (numSamples > 2)
        value.skip (numSamples - 2);

    r.end = value.getNextValue();
    return r;
}

// Block position of sample i in a block of n samples: 0 for the first, 1 for the last, 0
// throughout a one-sample block.
inline float rampPosition (int i, int numSamples) noexcept
{
    return numSamples < 2 ? 0.0f : (float) i / (float) (numSamples - 1);
}

// The ramp's value at sample i of n; a ramp at rest costs no interpolation.
inline float rampValueAt (const RampEndpoints& r, int i, int numSamples) noexcept
{
    return r.isConstant() ? r.start : r.at (rampPosition (i, numSamples));
}
