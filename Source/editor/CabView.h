#pragma once

#include "TabView.h"

#include "CabLayout.h"
#include "CabSelector.h"
#include "JoxtramAudioProcessorEditor.h"
#include "KnobWidgets.h"
#include "LightMenuLookAndFeel.h"
#include "OnOffButton.h"
#include "PhaseFlipButton.h"
#include "PresetImpl.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>

// The cabs page: two cab slots side by side (impulse-response selector, ON/OFF, PH,
// level and delay knobs), RANDO between them, the blend pad and the room below, and the
// cab EQ card across the top with the EQ and UNMUD switches under it. Every control is
// bound to its parameter; the page keeps the blend meaningful while a cab is off.
class CabView : public TabView
{
public:
    // The page's own look: pop-up menus in Montserrat Light.
    using CabViewLNF = PageWidgets::LightMenuLookAndFeel;

    // The blend and room sliders: a dark track, shadows either side of a white thumb,
    // and (unless the slider says zyrHideProgressFill) a white fill up to the thumb.
    class XYSliderLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                               float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    };

    class EqCard;

    CabView (JoxtramAudioProcessor& processor, JoxtramAudioProcessorEditor::MasterKnobLookAndFeel& knobLook);
    ~CabView() override;

    void resized() override;
    void paintOverChildren (juce::Graphics& g) override;

    // Called by the editor when cab1On / cab2On, cabEqBypass / unmudOn, the processor's
    // state or its change broadcast moved, and on every timer tick while shown.
    void onCabPowerChanged();
    void refreshBlendControl();
    void syncEqButton();
    void refreshEqState();
    void animate (juce::uint32 nowMs, float unmudActivity);
    // Both selectors show what their slots play (after a host state or a bank swap).
    void refreshSelectorsFromProcessor();

    void updateBlendReadout();
    void rollRandomCabs();
    // The preset loader's choice for cab 1 or 2: a user IR, a factory cab, or (reset)
    // factory cab 1.
    void applyCabSelection (int cab, bool useUser, int index, bool reset);
    // The preset provider's way to the selectors; each hook does nothing once the page
    // is gone.
    JoxtramAudioProcessorEditor::PresetImpl::CabViewAccess makePresetAccess();

    // A random IR in 1..n other than exclude and, where possible, other than alsoAvoid;
    // none when n <= 1 or nothing is left.
    static std::optional<int> chooseRandomCabIndex (int n, int exclude, std::optional<int> alsoAvoid);

    // The blend readout for a blend of b (0 all cab 1 .. 1 all cab 2); the room readout.
    static juce::String blendReadoutText (double b);
    static juce::String roomReadoutText (double value);

    // The EQ and UNMUD switches, whose areas the editor repaints when their parameters
    // change.
    juce::Component* getEqSwitch() noexcept { return &eqSwitch; }
    juce::Component* getUnmudSwitch() noexcept { return &unmudSwitch; }

    CabSelector& getSelector (int cab) noexcept { return cab == 2 ? *selector2 : *selector1; }
    EqCard& getEqCard() noexcept { return *eqCard; }
    juce::TextButton& getRandoButton() noexcept { return randoButton; }
    juce::TextButton& getEqButton() noexcept { return eqSwitch; }
    juce::TextButton& getUnmudButton() noexcept { return unmudSwitch; }
    OnOffButton& getOnOffButton (int cab) noexcept { return cab == 2 ? cab2OnButton : cab1OnButton; }
    PhaseFlipButton& getPhaseButton (int cab) noexcept { return cab == 2 ? cab2PhaseButton : cab1PhaseButton; }
    // Knobs: 0 cab 1 level, 1 cab 1 delay, 2 cab 2 level, 3 cab 2 delay.
    InteractiveSlider& getKnob (int index) noexcept { return knobs[(size_t) index]; }
    juce::Label& getKnobLabel (int index) noexcept { return knobLabels[(size_t) index]; }
    InteractiveSlider& getBlendSlider() noexcept { return blendSlider; }
    InteractiveSlider& getRoomSlider() noexcept { return roomSlider; }
    juce::Label& getBlendLabel() noexcept { return blendLabel; }
    juce::Label& getRoomLabel() noexcept { return roomLabel; }

    static constexpr int numKnobs = CabLayout::numKnobs;

private:
    void onEqSwitchClicked();
    float rawValue (const std::atomic<float>* raw, float fallback) const noexcept;
    float eqBypassValue() const;

    // In teardown order from the bottom: the EQ card goes last.
    std::unique_ptr<EqCard> eqCard;
    juce::TextButton eqSwitch, unmudSwitch;
    juce::TextButton randoButton { "RANDO" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> unmudAttachment;
    juce::AudioParameterBool* eqBypassParameter = nullptr;
    float lastUnmudActivity = 0.0f;
    juce::Image eqLedImage, unmudLedImage;
    std::unique_ptr<CabViewLNF> cabViewLook;
    JoxtramAudioProcessor& processor;
    JoxtramAudioProcessorEditor::MasterKnobLookAndFeel& knobLook;
    const std::atomic<float>* rawCab1On = nullptr;
    const std::atomic<float>* rawCab2On = nullptr;
    const std::atomic<float>* rawUnmudOn = nullptr;
    const std::atomic<float>* rawEqBypass = nullptr;
    const std::atomic<float>* rawBlend = nullptr;

    std::unique_ptr<CabSelector> selector1, selector2;
    std::array<InteractiveSlider, numKnobs> knobs;
    PhaseFlipButton cab1PhaseButton, cab2PhaseButton;
    OnOffButton cab1OnButton, cab2OnButton;
    InteractiveSlider blendSlider, roomSlider;
    std::array<juce::Label, numKnobs> knobLabels;
    juce::Label blendLabel, roomLabel;
    std::array<std::unique_ptr<SliderValueReadout>, numKnobs> knobReadouts;
    std::unique_ptr<SliderValueReadout> roomReadout;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, numKnobs> knobAttachments;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> blendAttachment, roomAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> phase1Attachment, phase2Attachment,
        cab1OnAttachment, cab2OnAttachment;
    float savedBlend = 0.5f;
    bool bothCabsWereOn = true;
    std::unique_ptr<XYSliderLookAndFeel> sliderLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabView)
};
