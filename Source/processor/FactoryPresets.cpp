#include "JoxtramAudioProcessor.h"

void JoxtramAudioProcessor::installFactoryPresets() {}

bool JoxtramAudioProcessor::loadDefaultPreset()
{
    return false;
}
