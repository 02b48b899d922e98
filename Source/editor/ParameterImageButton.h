#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace PageWidgets
{
// What the rack's image buttons share: an inner toggle button, never shown, that carries
// the state of a bool parameter through the parameter tree's button attachment, so a
// click toggles the parameter as one complete change gesture and a host change repaints
// the picture.
class ParameterImageButton : public juce::Component,
                             private juce::Button::Listener
{
public:
    ParameterImageButton (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID);
    ~ParameterImageButton() override;

    // The state the picture follows (the parameter's, through the attachment).
    bool isOn() const noexcept { return inner.getToggleState(); }
    juce::ToggleButton& getInnerButton() noexcept { return inner; }

protected:
    // Draws the picture over the whole component, filling it (cropping what overhangs).
    void drawPicture (juce::Graphics& g, const juce::Image& picture) const;

    juce::ToggleButton inner;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;

private:
    void buttonClicked (juce::Button*) override {}
    void buttonStateChanged (juce::Button*) override { repaint(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterImageButton)
};

// One picture bound to a bool parameter. With showOnlyWhenOn the picture shows only
// while the state (turned round by `inverted`) is on, otherwise always. A click toggles
// the parameter unless this or the inner button is disabled.
class ImageToggleButton : public ParameterImageButton
{
public:
    ImageToggleButton (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID,
                       juce::Image image, bool showOnlyWhenOn);

    bool inverted = false;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    bool isPictureShown() const noexcept;

private:
    juce::Image image;
    bool showOnlyWhenOn;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageToggleButton)
};

// An off and an on picture bound to a bool parameter. While overrideActive is set the
// picture follows overrideState instead; a click still toggles the parameter.
class ImageStateButton : public ParameterImageButton
{
public:
    ImageStateButton (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID,
                      juce::Image offImage, juce::Image onImage);

    bool overrideActive = false;
    int overrideState = 0;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    // The picture paint draws now (may be invalid: nothing is drawn).
    const juce::Image& currentPicture() const noexcept;

private:
    juce::Image offImage, onImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageStateButton)
};
} // namespace PageWidgets
