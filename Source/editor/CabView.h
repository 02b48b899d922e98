#pragma once

#include "TabView.h"

#include "JoxtramAudioProcessorEditor.h"
#include "LightMenuLookAndFeel.h"
#include "OnOffButton.h"

// The cabs page: two cab slots, the blend pad, the room, the cab EQ and UNMUD.
class CabView : public TabView
{
public:
    // The page's own look: pop-up menus in Montserrat Light.
    using CabViewLNF = PageWidgets::LightMenuLookAndFeel;

    CabView (JoxtramAudioProcessor& processor, JoxtramAudioProcessorEditor::MasterKnobLookAndFeel& knobLook);

    void onCabPowerChanged();
    void refreshBlendControl();
    void syncEqButton();
    void refreshEqState();
    void animate (juce::uint32 nowMs, float unmudActivity);

    // The EQ and UNMUD switches, whose areas the editor repaints when their parameters
    // change; null while the page has none.
    juce::Component* getEqSwitch() noexcept { return nullptr; }
    juce::Component* getUnmudSwitch() noexcept { return nullptr; }

private:
    JoxtramAudioProcessor& processor;
    JoxtramAudioProcessorEditor::MasterKnobLookAndFeel& knobLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabView)
};
