#pragma once

#include "AmpLayout.h"
#include "ImageKnobLookAndFeel.h"
#include "KnobWidgets.h"
#include "TabView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

class JoxtramAudioProcessor;

// The amps page: the 7170 or the 777 channel, whichever channelSwitch selects. The same
// nine knobs and five switches serve both channels and are bound to the shown one's
// parameters; the advanced card folds out the text switches (HPF, TIGHT, BRIGHT, SAG,
// the power-amp tubes, SAFE). A click on the amp's pilot light bypasses the page, a
// click on the channel icon switches channel.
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

    // The raised card behind the advanced switches.
    class AdvancedAmpCard : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override;
    };

    explicit AmpView (JoxtramAudioProcessor& processor);
    ~AmpView() override;

    // Binds the knobs and the channel's switches to the 7170 (true) or the 777 channel.
    void bindChannel (bool use7170);
    // The power-amp switch reads "6L6" or "EL84" by the shown channel's parameter.
    void refreshPowerAmpLabel();
    void toggleAdvancedCard();

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;

    //==============================================================================
    // Places, parameters and pictures of both channels are AmpLayout's.
    static constexpr int numKnobs = AmpLayout::numKnobs;
    enum Toggle
    {
        hpfToggle = AmpLayout::hpf, tightToggle = AmpLayout::tight, brightToggle = AmpLayout::bright, sagToggle = AmpLayout::sag,
        powerAmpToggle = AmpLayout::powerAmp, safeToggle = AmpLayout::safe, numToggles = AmpLayout::numToggles
    };

    bool shows7170() const noexcept;
    InteractiveSlider& getKnob (int index) noexcept { return knobs[(size_t) index]; }
    juce::TextButton& getToggle (int toggle) noexcept { return *toggles[(size_t) toggle]; }
    juce::TextButton& getAdvancedButton() noexcept { return advancedButton; }
    juce::TextButton& getChannelButton() noexcept { return channelButton; }
    AdvancedAmpCard& getAdvancedCard() noexcept { return advancedCard; }
    // The parameter a knob is bound to now, or null.
    juce::RangedAudioParameter* getKnobParameter (int index) const noexcept { return knobParameters[(size_t) index]; }

private:
    void setUpToggle (juce::TextButton& toggle, const juce::String& text);
    void attachToggle (std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& attachment,
                       const char* id, juce::TextButton& toggle);
    KnobLookAndFeel& lookFor (bool use7170) noexcept { return use7170 ? *knobLook7170 : *knobLook777; }

    JoxtramAudioProcessor& processor;
    const std::atomic<float>* channelSwitch = nullptr;
    const std::atomic<float>* tabBypassAmp = nullptr;

    // The pictures of the 777 (0) and of the 7170 channel (1).
    struct ChannelPictures
    {
        juce::Image background, knob, light, bypassedLight, icon;
    };
    std::array<ChannelPictures, 2> pictures;

    std::array<InteractiveSlider, numKnobs> knobs;
    std::array<std::unique_ptr<juce::SliderParameterAttachment>, numKnobs> knobAttachments;
    // What each knob is bound to and whether the mouse is turning it, so a re-binding in
    // the middle of a drag closes the old parameter's change gesture.
    std::array<juce::RangedAudioParameter*, numKnobs> knobParameters {};
    std::array<bool, numKnobs> knobDragging {};

    std::unique_ptr<KnobLookAndFeel> knobLook777, knobLook7170;

    juce::TextButton brightButton, hpfButton, powerAmpButton, tightButton, safeButton, sagButton;
    std::array<juce::TextButton*, numToggles> toggles;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> brightAttachment, hpfAttachment,
        tightAttachment, sagAttachment, powerAmpAttachment, safeAttachment;

    AdvancedAmpCard advancedCard;
    juce::TextButton advancedButton { "advanced" };
    juce::TextButton channelButton { "A" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpView)
};
