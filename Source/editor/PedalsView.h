#pragma once

#include "ImageKnobLookAndFeel.h"
#include "InvisibleSwitch.h"
#include "LedImage.h"
#include "TabView.h"

class JoxtramAudioProcessor;

// The pedals page: the KAMI, RAIJU and SHI pedals on their board.
class PedalsView : public TabView
{
public:
    // The pedal knobs: the picture stretched over the knob, turned by the knob's value.
    class ImageKnobLookAndFeel : public PageWidgets::ImageKnobLookAndFeel
    {
    public:
        explicit ImageKnobLookAndFeel (juce::Image knobImage)
            : PageWidgets::ImageKnobLookAndFeel (std::move (knobImage), Placement::fillBounds, Proportion::fromSliderValue) {}
    };
    using LedImage = PageWidgets::LedImage;
    using InvisibleSwitch = PageWidgets::InvisibleSwitch;

    explicit PedalsView (JoxtramAudioProcessor& processor);

private:
    JoxtramAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalsView)
};
