#pragma once

#include "TabView.h"

class JoxtramAudioProcessor;

// The rack page: TIME delay, FLOOD reverb and CIRCLE chorus.
class SFXView : public TabView
{
public:
    explicit SFXView (JoxtramAudioProcessor& processor);

    void refreshDelayTimeDisplay();
    void updateStereoModeVisuals();
    void updateDecayReadout (juce::uint32 nowMs);
    void repaintPrePostButton();
    void toggleReverbDevCard();

private:
    JoxtramAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SFXView)
};
