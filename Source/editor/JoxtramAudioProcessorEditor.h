#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class JoxtramAudioProcessor;

class JoxtramAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    class PresetImpl;
    explicit JoxtramAudioProcessorEditor (JoxtramAudioProcessor& processor);
    ~JoxtramAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

private:
    JoxtramAudioProcessor& processorRef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JoxtramAudioProcessorEditor)
};
