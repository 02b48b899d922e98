#pragma once

#include "ImageKnobLookAndFeel.h"
#include "InvisibleSwitch.h"
#include "KnobWidgets.h"
#include "LedImage.h"
#include "TabView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <initializer_list>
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

    // The knobs in the order of knobParameterIds.
    static const std::array<const char*, 9>& knobParameterIds();
    InteractiveSlider& getKnob (int index) noexcept { return *knobs[(size_t) index]; }

    // The power footswitches and their lamps: 0 KAMI (dynaCompMode), 1 RAIJU (tsDriveMode),
    // 2 SHI (joxOn).
    static const std::array<const char*, 3>& footswitchParameterIds();
    juce::ToggleButton& getFootswitch (int pedal) noexcept { return *footswitches[(size_t) pedal]; }
    LedImage& getLed (int pedal) noexcept { return *leds[(size_t) pedal]; }
    InvisibleSwitch& getModeSwitch() noexcept { return modeSwitch; }

    // The fixed places of the controls (page coordinates).
    static juce::Rectangle<int> footswitchBounds (int pedal);
    static juce::Rectangle<int> ledBounds (int pedal);
    static juce::Rectangle<int> pressedImageBounds (int pedal);
    static juce::Rectangle<int> modeSwitchBounds() noexcept { return { 472, 304, 48, 48 }; }

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    void addPedal (std::initializer_list<InteractiveSlider*> pedalKnobs, ImageKnobLookAndFeel& look,
                   juce::ToggleButton& footswitch, std::unique_ptr<LedImage>& led, const juce::Image& ledImage);
    void setUpKnob (InteractiveSlider& knob, ImageKnobLookAndFeel& look);
    void setUpFootswitch (juce::ToggleButton& footswitch);
    void attachKnob (std::unique_ptr<SliderAttachment>& attachment, const char* id, InteractiveSlider& knob);
    void attachFootswitch (std::unique_ptr<ButtonAttachment>& attachment, const char* id, juce::ToggleButton& footswitch);
    static void clearFootswitchColours (juce::ToggleButton& footswitch);

    JoxtramAudioProcessor& processor;

    juce::Image cmpKnobImage, cmpLedImage, odKnobImage, odLedImage, sKnobImage, sLedImage;
    juce::Image cmpToggleImage, odToggleImage, odSwitchImage, sToggleImage;

    std::unique_ptr<ImageKnobLookAndFeel> cmpKnobLook, odKnobLook, sKnobLook;

    // KAMI.
    InteractiveSlider compressionKnob, compOutputKnob;
    juce::ToggleButton kamiFootswitch;
    std::unique_ptr<LedImage> kamiLed;
    std::unique_ptr<SliderAttachment> compressionAttachment, compOutputAttachment;
    std::unique_ptr<ButtonAttachment> kamiPowerAttachment;

    // RAIJU.
    InteractiveSlider driveKnob, toneKnob, volumeKnob, biteKnob;
    juce::ToggleButton raijuFootswitch;
    std::unique_ptr<LedImage> raijuLed;
    std::unique_ptr<SliderAttachment> driveAttachment, volumeAttachment, toneAttachment, biteAttachment;
    std::unique_ptr<ButtonAttachment> raijuPowerAttachment;
    InvisibleSwitch modeSwitch;

    // SHI.
    InteractiveSlider shiDriveKnob, shiAmountKnob, shiFreqKnob;
    juce::ToggleButton shiFootswitch;
    std::unique_ptr<LedImage> shiLed;
    std::unique_ptr<SliderAttachment> shiDriveAttachment, shiAmountAttachment, shiFreqAttachment;
    std::unique_ptr<ButtonAttachment> shiPowerAttachment;

    std::array<InteractiveSlider*, 9> knobs;
    std::array<juce::ToggleButton*, 3> footswitches;
    std::array<LedImage*, 3> leds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalsView)
};
