#include "TunerComponent.h"

#include "Fonts.h"
#include "JoxtramAudioProcessor.h"
#include "SharedLookAndFeels.h"
#include "SoftCard.h"

TunerComponent::Reading readTunerReading (JoxtramAudioProcessor& processor)
{
    const auto result = processor.tunerShared.read();

    TunerComponent::Reading r;
    r.frequencyHz = result.frequencyHz;
    r.cents = result.cents;
    r.clarity = result.clarity;
    r.level = result.level;
    r.valid = result.valid != 0;
    r.midiNote = result.midiNote;
    r.timeSeconds = result.timestamp;

    static const char* const pitchClasses[] = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
    const int n = juce::jlimit (0, 127, result.midiNote);
    r.noteName = juce::String (pitchClasses[n % 12]) + juce::String (n / 12 - 1);
    return r;
}

//==============================================================================
TunerComponent::TunerComponent (std::function<Reading()> readingFn, std::function<void()> closeFn)
    : getReading (std::move (readingFn)), onClose (std::move (closeFn))
{
    titleLabel.setText ("TUNER", juce::dontSendNotification);
    titleLabel.setFont (getMontserratMediumFont (50.0f));
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xFFE6E7E8));
    titleLabel.setInterceptsMouseClicks (false, false);

    noteLabel.setText ("-", juce::dontSendNotification);
    noteLabel.setFont (getMontserratBoldFont (96.0f));
    noteLabel.setJustificationType (juce::Justification::centred);
    noteLabel.setColour (juce::Label::textColourId, juce::Colour (0xFFE6E7E8).withAlpha ((juce::uint8) 102));
    noteLabel.setInterceptsMouseClicks (false, false);

    frequencyLabel.setFont (getMontserratMediumFont (20.0f));
    frequencyLabel.setJustificationType (juce::Justification::centred);
    frequencyLabel.setColour (juce::Label::textColourId, juce::Colour (0xFF669BBC));
    frequencyLabel.setInterceptsMouseClicks (false, false);

    muteButton.setWantsKeyboardFocus (false);
    muteButton.setClickingTogglesState (true);
    muteButton.setToggleState (true, juce::dontSendNotification);
    muteButton.setLookAndFeel (&getPresetSelectorButtonLookAndFeel());
    muteButton.addListener (this);

    for (juce::Component* c : { (juce::Component*) &titleLabel, (juce::Component*) &noteLabel,
                                (juce::Component*) &frequencyLabel, (juce::Component*) &muteButton })
        addAndMakeVisible (c);

    startTimer (16);
}

TunerComponent::~TunerComponent()
{
    stopTimer();
    muteButton.removeListener (this);
    muteButton.setLookAndFeel (nullptr);
}

void TunerComponent::setFastModeCallbacks (std::function<bool()> getter, std::function<void (bool)> setter)
{
    getFastMode = std::move (getter);
    setFastMode = std::move (setter);
}

void TunerComponent::paint (juce::Graphics& g)
{
    SoftCardStyle style;
    style.cornerRadius = 12.0f;
    drawSoftCard (g, getLocalBounds().toFloat(), style);
}

void TunerComponent::resized()
{
    const int w = getWidth();
    titleLabel.setBounds (18, 40, 192, 40);
    muteButton.setBounds (w - 128, 40, 96, 40);
    noteLabel.setBounds (8, 48, juce::jmax (0, w - 16), 160);
    frequencyLabel.setBounds (8, 192, juce::jmax (0, w - 16), 30);
}

void TunerComponent::timerCallback()
{
    if (! getReading)
        return;

    const auto reading = getReading();
    if (reading.valid == latest.valid && reading.midiNote == latest.midiNote
        && std::abs (reading.frequencyHz - latest.frequencyHz) < 0.05f)
        return;

    latest = reading;
    noteLabel.setText (latest.valid ? latest.noteName : juce::String ("-"), juce::dontSendNotification);
    frequencyLabel.setText (latest.valid ? juce::String (latest.frequencyHz, 1) + " Hz" : juce::String(),
                            juce::dontSendNotification);
}

void TunerComponent::buttonClicked (juce::Button* b)
{
    if (b == &muteButton && onMuteChanged)
        onMuteChanged (muteButton.getToggleState());
}
