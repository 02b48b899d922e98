#pragma once

#include "KnobWidgets.h"
#include "ReverbDevParameters.h"
#include "SFXView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

// The developer card for voicing the FLOOD reverb by ear, laid over the rack page while
// open ('o'). One slider per developer parameter and six of the reverb's own, the audible
// length debug switch, and two lines estimating the core decay time and the audible tail.
// Everything it edits is an ordinary parameter, so every edit reaches the reverb through
// the normal parameter path. Close asks the rack page to take the card away.
class SFXView::ReverbDevCard : public juce::Component,
                               public juce::Timer
{
public:
    ReverbDevCard (JoxtramAudioProcessor& processor, std::function<void()> onClose);
    ~ReverbDevCard() override;

    std::function<void()> onClose;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // Fills the two estimate lines from the current parameter values.
    void refreshEstimates();

    //==============================================================================
    // The settings the estimates are made from, in the parameters' own units.
    struct EstimateInputs
    {
        float decay = 0.5f;          // reverbRackDecay, 0..1
        float predelayMs = 22.0f;
        float decayMinSeconds = floodDev::DecayMinSeconds.parameterDefault;
        float decayMidSeconds = floodDev::DecayMidSeconds.parameterDefault;
        float decayMaxSeconds = floodDev::DecayMaxSeconds.parameterDefault;
        float tailExtSend = floodDev::TailExtSend.parameterDefault;
        float tailExtMix = floodDev::TailExtMix.parameterDefault;
        float tailExtRt60 = floodDev::TailExtRt60.parameterDefault;
    };

    struct Estimate
    {
        float decay = 0.0f;           // the decay proportion used, clamped to 0..1
        float coreSeconds = 0.0f;     // the RT60 the core aims at
        float tailSeconds = 0.0f;     // predelay + core + the tail extender's share
    };

    static Estimate estimate (const EstimateInputs& in);
    static juce::String coreDecayText (const Estimate& e);
    static juce::String audibleTailText (const Estimate& e);

    //==============================================================================
    struct Row
    {
        juce::String parameterID;
        juce::Label name;
        InteractiveSlider slider;
        std::unique_ptr<juce::SliderParameterAttachment> attachment;
    };

    // The row list as (parameter id, label), top to bottom.
    struct RowSpec
    {
        const char* parameterID;
        const char* label;
    };
    static const std::vector<RowSpec>& getRowSpecs();

    static constexpr int rowPitch = 42, contentHeightPadding = 36;
    static constexpr int dragPixels = 1200, fineDragPixels = 9600;

    juce::Label& getTitle() noexcept { return title; }
    juce::Label& getCoreDecayLine() noexcept { return coreDecayLine; }
    juce::Label& getAudibleTailLine() noexcept { return audibleTailLine; }
    juce::ToggleButton& getDebugSwitch() noexcept { return debugSwitch; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::Component& getContent() noexcept { return content; }
    const std::vector<std::unique_ptr<Row>>& getRows() const noexcept { return rows; }

private:
    // The scrolled list of rows; lays them out itself.
    class Content : public juce::Component
    {
    public:
        explicit Content (ReverbDevCard& c) : card (c) {}
        void resized() override;

    private:
        ReverbDevCard& card;
    };

    void addRow (const RowSpec& rowSpec);

    JoxtramAudioProcessor& processor;
    juce::Label title, coreDecayLine, audibleTailLine;
    juce::ToggleButton debugSwitch { "Audible Length Debug (bypass wet HP/LP)" };
    juce::TextButton closeButton { "Close" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> debugAttachment;
    Content content { *this };
    juce::Viewport viewport;
    std::vector<std::unique_ptr<Row>> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbDevCard)
};
