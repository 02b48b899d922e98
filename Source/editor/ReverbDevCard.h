#pragma once

#include "SFXView.h"

#include <functional>

// The developer card for voicing the FLOOD reverb by ear, laid over the rack page while
// open ('o'). Close asks the rack page to take it away.
class SFXView::ReverbDevCard : public juce::Component
{
public:
    ReverbDevCard (JoxtramAudioProcessor& processor, std::function<void()> onClose);
    ~ReverbDevCard() override;

    std::function<void()> onClose;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextButton& getCloseButton() noexcept { return closeButton; }

private:
    JoxtramAudioProcessor& processor;
    juce::Label title;
    juce::TextButton closeButton { "Close" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbDevCard)
};
