/*
 * Paints an on/off button from its parameter's raw value, read anew at each paint, rather than
 * from its toggle state. The fill painter and the on test are free functions, so other buttons can
 * share them.
 */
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
    // Clicks flip the toggle state for the attachment the owning page adds; the text drawn still
    // follows the raw value.
    setClickingTogglesState (true);
    addHoverFade (*this, false);
}

bool rawParameterIsOn (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID)
{
    const auto* raw = tree.getRawParameterValue (parameterID);
    // A missing parameter reads off; a raw 0.5 reads off, 0.51 reads on.
    return raw != nullptr && raw->load() > 0.5f;
}

void paintFlatParameterButton (juce::Graphics& g, juce::Button& button, bool highlighted, bool down,
                               const juce::String& text, juce::Colour textColour)
{
    const float hover = getHoverFadeAmount (button, highlighted || down);
    // A press shows the pressed fill at once; otherwise the hover fade amount (0..1) blends the
    // normal fill toward the hover colour.
    const auto fill = down ? Palette::pressedFill() : Palette::controlFill.interpolatedWith (Palette::controlHover, hover);
    const auto area = button.getLocalBounds();

    g.setColour (fill);
    g.fillRoundedRectangle (area.toFloat(), 12.0f);

    g.setFont (getMontserratMediumFont (18.0f));
    g.setColour (textColour);
    // The final true lets over-long text be cut with an ellipsis.
    g.drawText (text, area, juce::Justification::centred, true);
}

bool OnOffButton::parameterIsOn() const
{
    return rawParameterIsOn (tree, parameterID);
}

void OnOffButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const bool on = parameterIsOn();
    paintFlatParameterButton (g, *this, highlighted, down, on ? "ON" : "OFF", on ? juce::Colours::white : offRed);
}
