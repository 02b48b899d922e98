#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A flat rounded button reading "ON" in white or "OFF" in red, by the raw value of a
// bool parameter (not by its own toggle state). The page that owns it attaches it to
// the parameter.
class OnOffButton : public juce::TextButton
{
public:
    OnOffButton (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    // Whether the parameter reads on (raw value above 0.5); false when it is missing.
    bool parameterIsOn() const;

private:
    juce::AudioProcessorValueTreeState& tree;
    juce::String parameterID;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OnOffButton)
};
