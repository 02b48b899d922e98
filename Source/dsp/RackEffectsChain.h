#pragma once

#include <juce_dsp/juce_dsp.h>

struct ProcessParams;

// The rack of time effects after the amplifier chains: TIME delay, FLOOD reverb and
// CIRCLE chorus, with the bypass ramp and the dry copy.
class RackEffectsChain
{
public:
    RackEffectsChain();
    ~RackEffectsChain();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void updateParameters (const ProcessParams& params, const juce::dsp::ProcessSpec& spec);
    void process (const juce::dsp::ProcessContextReplacing<float>& context,
                  const juce::dsp::ProcessSpec& spec,
                  const ProcessParams& params);
    bool needsProcessing() const;
};
