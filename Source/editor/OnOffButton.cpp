#include "OnOffButton.h"

#include "Fonts.h"
#include "Palette.h"
#include "UiFeedback.h"

namespace
{
const juce::Colour offRed { Palette::argbFromText ("#FFD90429") };
}

OnOffButton::OnOffButton (juce::AudioProcessorValueTreeState& t, const juce::String& id)
    : juce::TextButton (juce::String()), tree (t), parameterID (id)
{
    setClickingTogglesState (true);
    addHoverFade (*this, false);
}

bool OnOffButton::parameterIsOn() const
{
    const auto* raw = tree.getRawParameterValue (parameterID);
    return raw != nullptr && raw->load() > 0.5f;
}

void OnOffButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const float hover = getHoverFadeAmount (*this, highlighted || down);
    const auto fill = down ? Palette::pressedFill() : Palette::controlFill.interpolatedWith (Palette::controlHover, hover);
    const auto area = getLocalBounds();

    g.setColour (fill);
    g.fillRoundedRectangle (area.toFloat(), 12.0f);

    const bool on = parameterIsOn();
    g.setFont (getMontserratMediumFont (18.0f));
    g.setColour (on ? juce::Colours::white : offRed);
    g.drawText (on ? "ON" : "OFF", area, juce::Justification::centred, true);
}
