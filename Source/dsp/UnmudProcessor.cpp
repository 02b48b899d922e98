#include "UnmudProcessor.h"

void UnmudProcessor::prepare (double) { meterGainDb = -1000.0f; }
void UnmudProcessor::reset() { meterGainDb = -1000.0f; }
void UnmudProcessor::process (juce::AudioBuffer<float>&) {}
bool UnmudProcessor::isActive() const { return false; }
