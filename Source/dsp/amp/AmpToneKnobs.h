#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The tone knobs' glides, which the chain shares between both amplifier models, and
// whether one of them moves in this block (a preamp's tone stack is then designed per
// sample).
struct AmpToneKnobs
{
    juce::SmoothedValue<float>& bass;
    juce::SmoothedValue<float>& mid;
    juce::SmoothedValue<float>& treble;
    bool moving;
};
