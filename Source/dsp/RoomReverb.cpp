#include "RoomReverb.h"

namespace
{
// The JUCE reverb's tunings, in samples at 44.1 kHz.
constexpr int combTunings[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr int allPassTunings[] = { 556, 441, 341, 225 };

bool isFrozen (float freezeMode) noexcept
{
    return freezeMode >= 0.5f;
}

// JUCE_UNDENORMALISE, which the JUCE reverb applies to its feedback values on Intel: the
// rounding through 0.1 is part of its arithmetic.
inline void undenormalise (float& x) noexcept
{
#if JUCE_INTEL
    x += 0.1f;
    x -= 0.1f;
#else
    juce::ignoreUnused (x);
#endif
}
} // namespace

RoomReverb::RoomReverb()
{
    setParameters (Parameters());
    prepare (44100.0);
}

RoomReverb::Parameters RoomReverb::parametersForMix (float mix) noexcept
{
    Parameters p;
    p.roomSize = 0.15f + 0.35f * mix;
    p.damping = 0.5f;
    p.wetLevel = 1.0f;
    p.dryLevel = 0.0f;
    p.width = 1.0f;
    p.freezeMode = 0.0f;
    return p;
}

void RoomReverb::setParameters (const Parameters& newParameters) noexcept
{
    const auto wet = newParameters.wetLevel * 3.0f;
    dryGain.setTargetValue (newParameters.dryLevel * 2.0f);
    wetGain1.setTargetValue (0.5f * wet * (1.0f + newParameters.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - newParameters.width));

    gain = isFrozen (newParameters.freezeMode) ? 0.0f : 0.015f;
    parameters = newParameters;

    if (isFrozen (parameters.freezeMode))
    {
        damping.setTargetValue (0.0f);
        feedback.setTargetValue (1.0f);
    }
    else
    {
        damping.setTargetValue (parameters.damping * 0.4f);
        feedback.setTargetValue (parameters.roomSize * 0.28f + 0.7f);
    }
}

void RoomReverb::resize (std::vector<float>& buffer, int& index, int size)
{
    // As in JUCE: the position restarts only when the size changes.
    size = juce::jmax (1, size);
    if ((int) buffer.size() != size)
    {
        buffer.assign ((size_t) size, 0.0f);
        index = 0;
    }
}

void RoomReverb::prepare (double sampleRate)
{
    const auto intRate = (int) sampleRate;

    for (size_t i = 0; i < combs.size(); ++i)
        resize (combs[i].buffer, combs[i].index, (intRate * combTunings[i]) / 44100);

    for (size_t i = 0; i < allPasses.size(); ++i)
        resize (allPasses[i].buffer, allPasses[i].index, (intRate * allPassTunings[i]) / 44100);

    reset();

    for (auto* value : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        value->reset (sampleRate, 0.01);
}

void RoomReverb::reset() noexcept
{
    for (auto& comb : combs)
    {
        std::fill (comb.buffer.begin(), comb.buffer.end(), 0.0f);
        comb.last = 0.0f;
    }

    for (auto& allPass : allPasses)
        std::fill (allPass.buffer.begin(), allPass.buffer.end(), 0.0f);
}

void RoomReverb::processMono (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto input = samples[i] * gain;
        auto output = 0.0f;

        const auto damp = damping.getNextValue();
        const auto feedbackLevel = feedback.getNextValue();

        // The combs in parallel, summed.
        for (auto& comb : combs)
        {
            auto& stored = comb.buffer[(size_t) comb.index];
            const auto out = stored;
            comb.last = (out * (1.0f - damp)) + (comb.last * damp);
            undenormalise (comb.last);

            auto next = input + (comb.last * feedbackLevel);
            undenormalise (next);
            stored = next;
            comb.index = comb.index + 1 < (int) comb.buffer.size() ? comb.index + 1 : 0;
            output += out;
        }

        // The allpasses in series.
        for (auto& allPass : allPasses)
        {
            auto& stored = allPass.buffer[(size_t) allPass.index];
            const auto buffered = stored;
            auto next = output + (buffered * 0.5f);
            undenormalise (next);
            stored = next;
            allPass.index = allPass.index + 1 < (int) allPass.buffer.size() ? allPass.index + 1 : 0;
            output = buffered - output;
        }

        const auto dry = dryGain.getNextValue();
        const auto wet1 = wetGain1.getNextValue();
        samples[i] = output * wet1 + samples[i] * dry;
    }
}
