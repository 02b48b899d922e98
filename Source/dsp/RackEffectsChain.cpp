#include "RackEffectsChain.h"

#include "ProcessParams.h"

RackEffectsChain::RackEffectsChain() = default;
RackEffectsChain::~RackEffectsChain() = default;

void RackEffectsChain::prepare (const juce::dsp::ProcessSpec&) {}
void RackEffectsChain::reset() {}
void RackEffectsChain::updateParameters (const ProcessParams&, const juce::dsp::ProcessSpec&) {}
void RackEffectsChain::process (const juce::dsp::ProcessContextReplacing<float>&, const juce::dsp::ProcessSpec&, const ProcessParams&) {}
bool RackEffectsChain::needsProcessing() const { return false; }
