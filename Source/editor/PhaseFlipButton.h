#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The cab page's "PH" button: red while the bool parameter's raw value reads flipped
// (above 0.5), white otherwise. The page attaches it to the parameter.
class PhaseFlipButton : public juce::TextButton
{
public:
    PhaseFlipButton (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    // Whether the parameter reads flipped; false when it is missing.
    bool parameterIsOn() const;

private:
    juce::AudioProcessorValueTreeState& tree;
    juce::String parameterID;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhaseFlipButton)
};
