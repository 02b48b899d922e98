#include "ReverbDevCard.h"

#include "Fonts.h"

SFXView::ReverbDevCard::ReverbDevCard (JoxtramAudioProcessor& p, std::function<void()> closeFn)
    : onClose (std::move (closeFn)), processor (p)
{
    juce::ignoreUnused (processor);

    title.setText ("REVERB DEV LAB", juce::dontSendNotification);
    title.setFont (getMontserratBoldFont (22.0f));
    title.setJustificationType (juce::Justification::centredLeft);
    title.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (title);

    closeButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xFF2C2C2C));
    closeButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (closeButton);
}

SFXView::ReverbDevCard::~ReverbDevCard() = default;

void SFXView::ReverbDevCard::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xEE141414));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 16.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x2E));
    g.drawRoundedRectangle (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f, 16.0f, 1.0f);
}

void SFXView::ReverbDevCard::resized()
{
    auto area = getLocalBounds().reduced (18);
    auto band = area.removeFromTop (42);
    title.setBounds (band.removeFromLeft (juce::jmin (320, band.getWidth())));
    closeButton.setBounds (band.removeFromRight (juce::jmin (110, band.getWidth())));
}
