#pragma once

#include "ImageKnobLookAndFeel.h"
#include "KnobWidgets.h"
#include "ParameterImageButton.h"
#include "RackLayout.h"
#include "TabView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class JoxtramAudioProcessor;

// The rack page: the TIME delay, the FLOOD reverb and the CIRCLE chorus in three rows over
// one picture. Twelve knobs are attached to their parameters; the delay time knob serves
// the time in ms or, while the delay is synced, the note division, and the decay knob
// shows seconds while the parameter stores a 0..1 proportion. Each knob carries a value
// pop-up while it is touched. The page also hosts the reverb developer card ('o').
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
    class ReverbDevCard;

    explicit SFXView (JoxtramAudioProcessor& processor);
    ~SFXView() override;

    void resized() override;
    void mouseUp (const juce::MouseEvent& e) override;

    // Points the delay time knob at the active parameter (time or division) with its
    // range and value; left alone while the knob is held.
    void refreshDelayTimeDisplay();
    // The delay's mono/stereo switch: disabled and showing MONO with mono in and out.
    void updateStereoModeVisuals();
    // Follows host changes of the decay and advances the value pop-ups; the editor's
    // timer calls it while the page shows.
    void updateDecayReadout (juce::uint32 nowMs);
    void repaintPrePostButton();
    void toggleReverbDevCard();

    // The knobs in the order of their value pop-ups, and the image buttons. Their places,
    // parameters and pictures are RackLayout's.
    enum Knob
    {
        delayTime = RackLayout::delayTime, delayFeedback = RackLayout::delayFeedback, delayModDepth = RackLayout::delayModDepth,
        delayMix = RackLayout::delayMix, delayLevel = RackLayout::delayLevel,
        reverbPredelay = RackLayout::reverbPredelay, reverbDecay = RackLayout::reverbDecay, reverbHpf = RackLayout::reverbHpf,
        reverbLpf = RackLayout::reverbLpf, reverbMix = RackLayout::reverbMix, reverbShimmer = RackLayout::reverbShimmer,
        chorusRate = RackLayout::chorusRate, chorusDepth = RackLayout::chorusDepth, chorusMix = RackLayout::chorusMix,
        numKnobs = RackLayout::numKnobs
    };
    enum Button
    {
        delayOn = RackLayout::delayOn, delaySync = RackLayout::delaySync, delayModMode = RackLayout::delayModMode,
        delayStereo = RackLayout::delayStereo, reverbOn = RackLayout::reverbOn, chorusOn = RackLayout::chorusOn,
        chorusPrePost = RackLayout::chorusPrePost, numButtons = RackLayout::numButtons
    };

    InteractiveSlider& getKnob (Knob k) noexcept { return *knobs[(size_t) k]; }
    PageWidgets::ParameterImageButton* getButton (Button b) const noexcept { return buttons[(size_t) b].get(); }
    rackKnobValueOverlay* getOverlay (Knob k) const noexcept { return overlays[(size_t) k].get(); }
    ReverbDevCard* getReverbDevCard() const noexcept { return reverbDevCard.get(); }

    // The text a knob's value pop-up shows now.
    juce::String overlayText (Knob k) const;

private:
    juce::RangedAudioParameter* parameter (const char* id) const;
    juce::RangedAudioParameter* activeDelayParameter() const;
    void setUpKnob (Knob k);
    std::unique_ptr<PageWidgets::ParameterImageButton> makeButton (Button b) const;
    void installDelayTimeHandlers();
    void installDecayHandlers();
    void delayTimeValueChanged();
    void endDelayTimeDrag();
    void setDecayKnobQuietly (float seconds);

    JoxtramAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& tree;

    // Each button's picture (its picture while on, for the two-picture ones); a button
    // without it is left unplaced.
    std::array<juce::Image, numButtons> buttonPictures;

    // One look per knob picture: the TIME, FLOOD and CIRCLE knobs.
    std::unique_ptr<ImageKnobLookAndFeel> dlyLook, revLook, choLook;

    InteractiveSlider timeKnob, feedbackKnob, modDepthKnob, delayMixKnob, delayLevelKnob;
    InteractiveSlider predelayKnob, decayKnob, shimmerKnob, hpfKnob, lpfKnob, reverbMixKnob;
    InteractiveSlider rateKnob, depthKnob, chorusMixKnob;
    std::array<InteractiveSlider*, numKnobs> knobs {};

    std::array<std::unique_ptr<PageWidgets::ParameterImageButton>, numButtons> buttons;

    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> attachments;
    std::array<std::unique_ptr<rackKnobValueOverlay>, numKnobs> overlays;
    std::unique_ptr<ReverbDevCard> reverbDevCard;

    // True while the view itself moves the decay knob, so nothing is written back.
    bool updatingDecayKnob = false;

    // The parameter a drag of the time knob began on; it alone receives the drag, and the
    // drag ends for good when sync flips under it.
    juce::RangedAudioParameter* delayDragParameter = nullptr;
    bool delayDragEnded = false;
    bool delayKnobShowsDivision = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SFXView)
};
