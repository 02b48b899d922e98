#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace PageWidgets
{
// A click area over a switch painted by its page: any press flips a bool parameter as
// one change gesture and asks the parent to repaint the area, where the page draws the
// switch's position. Draws nothing itself.
class InvisibleSwitch : public juce::Component
{
public:
    InvisibleSwitch (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID);

    void mouseDown (const juce::MouseEvent& e) override;

    const juce::String& getParameterID() const noexcept { return parameterID; }

private:
    juce::AudioProcessorValueTreeState& tree;
    juce::String parameterID;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InvisibleSwitch)
};

// Flips a bool parameter (0 from 0.5 and above, else 1) inside one change gesture; a
// missing or non-bool parameter is left alone. Returns whether it flipped.
bool flipBoolParameter (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID);
} // namespace PageWidgets
