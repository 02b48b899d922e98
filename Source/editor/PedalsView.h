#pragma once

#include "ImageKnobLookAndFeel.h"
#include "InvisibleSwitch.h"
#include "KnobWidgets.h"
#include "LedImage.h"
#include "PedalsLayout.h"
#include "TabView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class JoxtramAudioProcessor;

// The pedals page: the KAMI compressor, the RAIJU overdrive and the SHI parallel drive on
// one board picture, with image knobs, lamps and footswitches laid over it.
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
    ~PedalsView() override;

    void resized() override;
    void paintOverChildren (juce::Graphics& g) override;

    // The knobs in the order of PedalsLayout::knobs; the footswitches and their lamps in
    // pedal order (PedalsLayout::Pedal). Places, parameters and pictures are the layout's.
    InteractiveSlider& getKnob (int index) noexcept { return knobs[(size_t) index]; }
    juce::ToggleButton& getFootswitch (int pedal) noexcept { return footswitches[(size_t) pedal]; }
    LedImage& getLed (int pedal) noexcept { return *leds[(size_t) pedal]; }
    InvisibleSwitch& getModeSwitch() noexcept { return modeSwitch; }

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    void setUpKnob (InteractiveSlider& knob, ImageKnobLookAndFeel& look);
    void setUpFootswitch (juce::ToggleButton& footswitch);
    static void clearFootswitchColours (juce::ToggleButton& footswitch);

    JoxtramAudioProcessor& processor;

    // Per pedal: the knob picture, the lamp picture and the pressed footswitch picture;
    // and RAIJU's switch in its modern position.
    std::array<juce::Image, PedalsLayout::numPedals> knobImages, lampImages, pressedImages;
    juce::Image modernSwitchImage;

    std::array<std::unique_ptr<ImageKnobLookAndFeel>, PedalsLayout::numPedals> knobLooks;

    std::array<InteractiveSlider, PedalsLayout::numKnobs> knobs;
    std::array<juce::ToggleButton, PedalsLayout::numPedals> footswitches;
    std::array<std::unique_ptr<LedImage>, PedalsLayout::numPedals> leds;
    InvisibleSwitch modeSwitch;

    std::array<std::unique_ptr<SliderAttachment>, PedalsLayout::numKnobs> knobAttachments;
    std::array<std::unique_ptr<ButtonAttachment>, PedalsLayout::numPedals> powerAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalsView)
};
