#pragma once

#include "CabView.h"

#include <array>
#include <memory>

// The strip across the top of the cabs page: eleven invisible faders (HPF, eight bells
// from 60 Hz to 8 kHz, LPF, the UNMUD threshold) whose thumbs the card paints as images
// on the page's artwork, crossfaded to the "off" thumb while the cab EQ (or UNMUD) is
// switched off. Moving or resetting a fader of a switched-off section switches it on.
class CabView::EqCard : public juce::Component
{
public:
    explicit EqCard (JoxtramAudioProcessor& processor);
    ~EqCard() override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    void setEqEnabled (bool on);
    void setUnmudEnabled (bool on);
    // One fade step at nowMs (the millisecond counter); the first call only starts the clock.
    void animate (int nowMs);

    // The bands are CabLayout::bands: parameters, captions, places and thumbs.
    static constexpr int numBands = CabLayout::numBands;
    static constexpr int unmudBand = CabLayout::unmudBand;

    // The caption of band 0..10.
    static juce::String bandCaption (int band);
    // Where the band's thumb image is drawn for a fader at proportion p (0 bottom .. 1 top).
    static juce::Rectangle<float> thumbArea (int band, float proportion);

    InteractiveSlider& getFader (int band) noexcept { return *faders[(size_t) band]; }
    juce::Label& getLabel (int band) noexcept { return *labels[(size_t) band]; }
    float getEqAmount() const noexcept { return eqAmount; }
    float getUnmudAmount() const noexcept { return unmudAmount; }
    bool isEqTarget() const noexcept { return eqTarget; }
    bool isUnmudTarget() const noexcept { return unmudTarget; }

private:
    void switchSectionOn (int band);
    void setSectionEnabled (bool& target, float& amount, int firstBand, int lastBand, bool on);
    void applyLabelState (int firstBand, int lastBand, float amount, bool visible);
    bool hidesSwitchedOffText() const;

    std::array<juce::Image, numBands> thumbImages;
    juce::Image offThumbImage;

    std::array<std::unique_ptr<InteractiveSlider>, numBands> faders;
    std::array<std::unique_ptr<juce::Label>, numBands> labels;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, numBands> attachments;
    std::array<std::unique_ptr<SliderValueReadout>, numBands> readouts;
    JoxtramAudioProcessor& processor;
    bool eqTarget = true, unmudTarget = true;
    float eqAmount = 1.0f, unmudAmount = 1.0f;
    int lastTick = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqCard)
};
