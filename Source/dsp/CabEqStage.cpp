#include "CabEqStage.h"

CabEqStage::CabEqStage() = default;

void CabEqStage::prepare (double sampleRate, int, bool bypassed)
{
    wetSmoother.reset ((int) std::floor (sampleRate * (double) 0.023f));
    wetSmoother.setCurrentAndTargetValue (bypassed ? 0.0f : 1.0f);
    wetSmootherReady = true;
}

void CabEqStage::resetFilters() {}

void CabEqStage::process (juce::AudioBuffer<float>&, int numSamples, int)
{
    if (numSamples > 0)
        wetSmoother.skip (numSamples);
}

void CabEqStage::updateCoefficients (int, bool) {}
