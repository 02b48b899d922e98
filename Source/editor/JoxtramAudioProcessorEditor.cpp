#include "JoxtramAudioProcessorEditor.h"

#include "JoxtramAudioProcessor.h"

JoxtramAudioProcessorEditor::JoxtramAudioProcessorEditor (JoxtramAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p)
{
    setSize (992, 720);
}

JoxtramAudioProcessorEditor::~JoxtramAudioProcessorEditor() = default;

void JoxtramAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF1C1C1C));
}
