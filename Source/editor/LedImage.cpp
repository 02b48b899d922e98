/*
 * Draws the lamp stretched over its bounds while the watched button is on. It repaints whenever
 * that button's state changes and turns its own presses into clicks of that button.
 */
#include "LedImage.h"

namespace PageWidgets
{
LedImage::LedImage (juce::Image ledImage, juce::ToggleButton& watchedButton)
    : image (std::move (ledImage)), watched (&watchedButton)
{
    watched->addListener (this);
    // Children get no clicks, so every press on the lamp reaches mouseDown.
    setInterceptsMouseClicks (true, false);
    repaint();
}

LedImage::~LedImage()
{
    watched->removeListener (this);
}

void LedImage::paint (juce::Graphics& g)
{
    if (! watched->getToggleState() || ! image.isValid())
        return;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void LedImage::mouseDown (const juce::MouseEvent&)
{
    watched->triggerClick();
}

void LedImage::buttonStateChanged (juce::Button* button)
{
    if (button == watched)
        repaint();
}
} // namespace PageWidgets
