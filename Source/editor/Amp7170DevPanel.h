#pragma once

#include "JoxtramAudioProcessorEditor.h"
#include "KnobWidgets.h"
#include "ProcessParams.h"

#include <functional>
#include <memory>
#include <vector>

// The developer card for voicing the 7170 amplifier while it plays, over the top of the
// amps page. It edits the processor's in-memory AmpDevTuning through the processor, which
// hands every edit to the audio thread, so the next block plays it. Nothing here is a parameter, a preset value or part of the host state.
class JoxtramAudioProcessorEditor::Amp7170DevPanel : public juce::Component,
                                                     public juce::Timer
{
public:
    explicit Amp7170DevPanel (JoxtramAudioProcessor& processor);
    ~Amp7170DevPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // Shows the values the processor holds; never writes them back.
    void refreshFromTuning();

    struct SliderRow
    {
        juce::Label name, value;
        InteractiveSlider slider;
        std::function<float()> get;
        std::function<void (float)> set;
        std::function<juce::String (float)> text;
    };

    struct SwitchRow
    {
        juce::Label name, value;
        juce::TextButton button;
        std::function<bool()> get;
        std::function<void (bool)> set;
        std::function<juce::String (bool)> text;
        juce::String offText, onText;
    };

    struct SelectorRow
    {
        juce::Label name, value;
        juce::TextButton button;
        juce::StringArray choices;
        std::function<int()> get;
        std::function<void (int)> set;
        std::function<juce::String (int)> text;
    };

    static constexpr int dragPixels = 950, fineDragPixels = 7600;

    juce::Label& getTitle() noexcept { return title; }
    const std::vector<std::unique_ptr<SliderRow>>& getSliderRows() const noexcept { return sliderRows; }
    const std::vector<std::unique_ptr<SwitchRow>>& getSwitchRows() const noexcept { return switchRows; }
    const std::vector<std::unique_ptr<SelectorRow>>& getSelectorRows() const noexcept { return selectorRows; }

private:
    void addSliderRow (const juce::String& name, std::atomic<float> AmpDevTuning::* field, double min, double max,
                       double step, std::function<juce::String (float)> text);
    void addSwitchRow (const juce::String& name, std::atomic<bool> AmpDevTuning::* field, const juce::String& offText,
                       const juce::String& onText);
    void addSwitchRow (const juce::String& name, std::function<bool()> get, std::function<void (bool)> set,
                       const juce::String& offText, const juce::String& onText);
    void addSelectorRow (const juce::String& name, std::atomic<int32_t> AmpDevTuning::* field, const juce::StringArray& choices);
    void setUpRowLabels (juce::Label& name, juce::Label& value, const juce::String& rowName);
    void setUpRowButton (juce::TextButton& button);

    JoxtramAudioProcessor& processor;
    juce::Label title;
    std::vector<std::unique_ptr<SliderRow>> sliderRows;
    std::vector<std::unique_ptr<SwitchRow>> switchRows;
    std::vector<std::unique_ptr<SelectorRow>> selectorRows;
    // Set while the controls are filled from the tuning, so that filling writes nothing.
    bool copyingTuning = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Amp7170DevPanel)
};
