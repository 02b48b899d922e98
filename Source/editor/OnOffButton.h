#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The flat rounded fill of the cab page's parameter buttons (hover fade, pressed lift,
// corner 12) with a centred Montserrat Medium 18 text.
void paintFlatParameterButton (juce::Graphics& g, juce::Button& button, bool highlighted, bool down,
                               const juce::String& text, juce::Colour textColour);

// Whether a parameter's raw value reads on (above 0.5); false when it is missing.
bool rawParameterIsOn (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID);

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
