#pragma once

#include "ImageKnobLookAndFeel.h"
#include "TabView.h"

#include <atomic>

class JoxtramAudioProcessor;

// The amps page: the 7170 or the 777 channel, whichever channelSwitch selects.
class AmpView : public TabView
{
public:
    // The amp knobs: the picture in the largest square centred in the knob.
    class KnobLookAndFeel : public PageWidgets::ImageKnobLookAndFeel
    {
    public:
        explicit KnobLookAndFeel (juce::Image knobImage)
            : PageWidgets::ImageKnobLookAndFeel (std::move (knobImage), Placement::centredSquare, Proportion::fromSliderPos) {}
    };

    explicit AmpView (JoxtramAudioProcessor& processor);

    // Binds the page's controls to the 7170 (true) or the 777 channel.
    void bindChannel (bool use7170);
    void refreshPowerAmpLabel();
    void toggleAdvancedCard();

    void paint (juce::Graphics& g) override;

private:
    JoxtramAudioProcessor& processor;
    const std::atomic<float>* channelSwitch = nullptr;
    juce::Image kleanBackground, background7170;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpView)
};
