/*
 * Draws the cab page's phase button with the shared flat painter. It toggles its own state on
 * click, fades on hover, and shows "PH" in red while the parameter's raw value reads on, otherwise
 * white.
 */
#include "PhaseFlipButton.h"

#include "OnOffButton.h"
#include "Palette.h"
#include "UiFeedback.h"

PhaseFlipButton::PhaseFlipButton (juce::AudioProcessorValueTreeState& t, const juce::String& id)
    : juce::TextButton (juce::String()), tree (t), parameterID (id)
{
    setClickingTogglesState (true);
    addHoverFade (*this, false);
}

bool PhaseFlipButton::parameterIsOn() const
{
    return rawParameterIsOn (tree, parameterID);
}

void PhaseFlipButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    static const juce::Colour flippedRed { Palette::argbFromText ("#FFD90429") };
    paintFlatParameterButton (g, *this, highlighted, down, "PH", parameterIsOn() ? flippedRed : juce::Colours::white);
}
