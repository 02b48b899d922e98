/*
 * Image buttons that show a bool parameter. Each holds a toggle button, inner, which it listens to
 * and which a ButtonAttachment ties to the parameter, and it turns its own presses into clicks of
 * inner. The subclasses pick the picture to draw from the state.
 */
#include "ParameterImageButton.h"

namespace PageWidgets
{
ParameterImageButton::ParameterImageButton (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID)
{
    // Clicking flips inner's toggle state, which the attachment then writes to the parameter.
    inner.setClickingTogglesState (true);
    inner.addListener (this);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, parameterID, inner);
    repaint();
    setInterceptsMouseClicks (true, false);
}

ParameterImageButton::~ParameterImageButton()
{
    // Dropping the attachment first ends its link to the parameter before the listener goes and
    // before inner is destroyed.
    attachment.reset();
    inner.removeListener (this);
}

void ParameterImageButton::drawPicture (juce::Graphics& g, const juce::Image& picture) const
{
    if (! picture.isValid())
        return;
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // fillDestination scales the picture to cover the whole bounds, keeping its proportions and
    // cropping any overflow.
    g.drawImage (picture, getLocalBounds().toFloat(), juce::RectanglePlacement::fillDestination);
}

//==============================================================================
ImageToggleButton::ImageToggleButton (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID,
                                      juce::Image picture, bool onlyWhenOn)
    : ParameterImageButton (tree, parameterID), image (std::move (picture)), showOnlyWhenOn (onlyWhenOn)
{
}

bool ImageToggleButton::isPictureShown() const noexcept
{
    if (! image.isValid())
        return false;
    // With showOnlyWhenOn set, inverted flips which state shows the picture: on with inverted true
    // hides it, off with inverted true shows it.
    return ! showOnlyWhenOn || (isOn() != inverted);
}

void ImageToggleButton::paint (juce::Graphics& g)
{
    if (isPictureShown())
        drawPicture (g, image);
}

void ImageToggleButton::mouseDown (const juce::MouseEvent&)
{
    // Presses are ignored when this component or inner is disabled.
    if (isEnabled() && inner.isEnabled())
        inner.triggerClick();
}

//==============================================================================
ImageStateButton::ImageStateButton (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID,
                                    juce::Image off, juce::Image on)
    : ParameterImageButton (tree, parameterID), offImage (std::move (off)), onImage (std::move (on))
{
}

const juce::Image& ImageStateButton::currentPicture() const noexcept
{
    // An active override wins over the parameter: any nonzero overrideState shows the on picture.
    const bool showOn = overrideActive ? overrideState != 0 : isOn();
    return showOn ? onImage : offImage;
}

void ImageStateButton::paint (juce::Graphics& g)
{
    drawPicture (g, currentPicture());
}

void ImageStateButton::mouseDown (const juce::MouseEvent&)
{
    // Every press clicks inner, so the parameter toggles through the attachment.
    inner.triggerClick();
}
} // namespace PageWidgets
