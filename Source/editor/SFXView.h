#pragma once

#include "ImageKnobLookAndFeel.h"
#include "ParameterImageButton.h"
#include "TabView.h"

class JoxtramAudioProcessor;

// The rack page: TIME delay, FLOOD reverb and CIRCLE chorus.
class SFXView : public TabView
{
public:
    // The rack knobs: the picture stretched over the knob, turned by the knob's position.
    class ImageKnobLookAndFeel : public PageWidgets::ImageKnobLookAndFeel
    {
    public:
        explicit ImageKnobLookAndFeel (juce::Image knobImage)
            : PageWidgets::ImageKnobLookAndFeel (std::move (knobImage), Placement::fillBounds, Proportion::fromSliderPos) {}
    };
    using ImageToggleButton = PageWidgets::ImageToggleButton;
    using ImageStateButton = PageWidgets::ImageStateButton;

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
