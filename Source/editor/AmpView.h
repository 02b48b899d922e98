#pragma once

#include "TabView.h"

#include <atomic>

class JoxtramAudioProcessor;

// The amps page: the 7170 or the 777 channel, whichever channelSwitch selects.
class AmpView : public TabView
{
public:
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
