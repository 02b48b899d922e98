#include "SFXView.h"

#include "BinaryData.h"

SFXView::SFXView (JoxtramAudioProcessor& p)
    : TabView (BinaryData::JOX_RACK_BG_png, (size_t) BinaryData::JOX_RACK_BG_pngSize), processor (p)
{
    juce::ignoreUnused (processor);
}

void SFXView::refreshDelayTimeDisplay() {}
void SFXView::updateStereoModeVisuals() {}
void SFXView::updateDecayReadout (juce::uint32) {}
void SFXView::repaintPrePostButton() {}
void SFXView::toggleReverbDevCard() {}
