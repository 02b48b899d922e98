#include "Amp7170DevPanel.h"

JoxtramAudioProcessorEditor::Amp7170DevPanel::Amp7170DevPanel (JoxtramAudioProcessor& p) : processor (p)
{
    juce::ignoreUnused (processor);
}

void JoxtramAudioProcessorEditor::Amp7170DevPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x26));
    g.drawLine (0.0f, (float) getHeight() - 1.0f, (float) getWidth(), (float) getHeight() - 1.0f);
}
