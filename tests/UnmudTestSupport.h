#pragma once

#include "UnmudProcessor.h"

#include <vector>

// Friend of the reducer: its working state, for the tests that set or compare it.
struct UnmudProcessorTestAccess
{
    explicit UnmudProcessorTestAccess (UnmudProcessor& reducer) : u (reducer) {}

    UnmudProcessor& u;

    float& releaseCoeff() { return u.releaseCoeff; }
    std::vector<float>& envelope() { return u.envelope; }
    const std::vector<float>& currentReduction() const { return u.currentReduction; }
    const std::vector<float>& targetReduction() const { return u.targetReduction; }

    // The first channel's detector band-pass, its first coefficient.
    float detectorB0() const { return u.sections[0].detector[0]; }

    int controlCounter() const { return u.controlCounter; }
    int reductionRampRemaining() const { return u.reductionRampRemaining; }
    float linkedLevel() const { return u.linkedLevel; }
    float threshold() const { return u.threshold; }
    float maxReduction() const { return u.maxReduction; }

    // The per-channel vectors: envelope, applied, current and target reduction, step.
    std::vector<const std::vector<float>*> channelState() const
    {
        return { &u.envelope, &u.appliedReduction, &u.currentReduction, &u.targetReduction, &u.reductionStep };
    }

    // Each channel's filter coefficients and states, as raw bytes.
    std::vector<unsigned char> filterBytes() const
    {
        const auto* first = reinterpret_cast<const unsigned char*> (u.sections.data());
        return { first, first + u.sections.size() * sizeof (UnmudProcessor::Section) };
    }
};
