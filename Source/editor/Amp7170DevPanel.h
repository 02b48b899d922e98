#pragma once

#include "JoxtramAudioProcessorEditor.h"

// The developer card for voicing the 7170 amplifier while it plays, over the top of the
// amps page.
class JoxtramAudioProcessorEditor::Amp7170DevPanel : public juce::Component
{
public:
    explicit Amp7170DevPanel (JoxtramAudioProcessor& processor);

    void paint (juce::Graphics& g) override;

private:
    JoxtramAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Amp7170DevPanel)
};
