#include "CabView.h"

#include "BinaryData.h"

CabView::CabView (JoxtramAudioProcessor& p, JoxtramAudioProcessorEditor::MasterKnobLookAndFeel& look)
    : TabView (BinaryData::CAB_BG_png, (size_t) BinaryData::CAB_BG_pngSize), processor (p), knobLook (look)
{
    juce::ignoreUnused (processor, knobLook);
}

void CabView::onCabPowerChanged() {}
void CabView::refreshBlendControl() {}
void CabView::syncEqButton() {}
void CabView::refreshEqState() {}
void CabView::animate (juce::uint32, float) {}
