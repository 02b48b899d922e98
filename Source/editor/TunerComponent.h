#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class JoxtramAudioProcessor;

// The tuner overlay the editor lays over its centre (608 x 400): the detected note, its
// frequency and deviation, and the MUTE switch that silences the output while it is open.
class TunerComponent : public juce::Component, private juce::Timer, private juce::Button::Listener
{
public:
    struct Reading
    {
        float frequencyHz = 0.0f;
        float cents = 0.0f;
        juce::String noteName;
        float clarity = 0.0f;
        float level = 0.0f;
        bool valid = false;
        int midiNote = -1;
        double timeSeconds = 0.0;
    };

    TunerComponent (std::function<Reading()> getReading, std::function<void()> onClose);
    ~TunerComponent() override;

    std::function<void (bool)> onMuteChanged;
    std::function<float()> getReference;
    std::function<void (float)> setReference;

    void setFastModeCallbacks (std::function<bool()> getter, std::function<void (bool)> setter);

    juce::TextButton& getMuteButton() noexcept { return muteButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;

    std::function<Reading()> getReading;
    std::function<void()> onClose;
    std::function<bool()> getFastMode;
    std::function<void (bool)> setFastMode;

    Reading latest;
    juce::Label titleLabel, noteLabel, frequencyLabel;
    juce::TextButton muteButton { "MUTE" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerComponent)
};

// The tuner engine's latest result, copied under its lock, with its note name ("A4").
TunerComponent::Reading readTunerReading (JoxtramAudioProcessor& processor);
