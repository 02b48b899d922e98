/*
 * Gives a transparent component that, on each mouse press, flips a bool parameter through
 * flipBoolParameter and repaints its area in the parent, where the switch is drawn.
 */
#include "InvisibleSwitch.h"

namespace PageWidgets
{
bool flipBoolParameter (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID)
{
    auto* parameter = dynamic_cast<juce::AudioParameterBool*> (tree.getParameter (parameterID));
    if (parameter == nullptr)
        return false;

    // Read through the base class, where getValue is public; 0.5 and above counts as on.
    const float v = static_cast<juce::AudioProcessorParameter*> (parameter)->getValue();
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (v >= 0.5f ? 0.0f : 1.0f);
    parameter->endChangeGesture();
    return true;
}

InvisibleSwitch::InvisibleSwitch (juce::AudioProcessorValueTreeState& t, const juce::String& id)
    : tree (t), parameterID (id)
{
    setInterceptsMouseClicks (true, false);
    setOpaque (false);
}

void InvisibleSwitch::mouseDown (const juce::MouseEvent&)
{
    flipBoolParameter (tree, parameterID);

    if (auto* parent = getParentComponent())
        parent->repaint (getBounds());
}
} // namespace PageWidgets
