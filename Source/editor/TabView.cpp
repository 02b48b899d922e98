/*
 * Paints a page's picture stretched over the whole page, or plain black when it has none, and
 * draws each page's header button. A press on the button either switches to the page or, with the
 * right button or Ctrl held, toggles the page's bypass. While the page is bypassed the button
 * shows its off picture, and a white hover tint follows the shared hover fade.
 */
#include "TabView.h"

#include "UiFeedback.h"

TabView::TabView (const void* data, size_t size)
{
    // A null pointer or a zero size leaves background invalid, so paint falls back to black.
    if (data != nullptr && size > 0)
        background = juce::ImageCache::getFromMemory (data, (int) size);
}

TabView::~TabView()
{
    background = {};
}

void TabView::paint (juce::Graphics& g)
{
    if (! background.isValid())
    {
        g.fillAll (juce::Colours::black);
        return;
    }
    // An empty clip means no part of the page needs repainting, so the costly scaled draw is
    // skipped.
    if (g.getClipBounds().isEmpty())
        return;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

//==============================================================================
TabButton::TabButton (const juce::String& name) : juce::Component (name)
{
    addHoverFade (*this, false);
}

void TabButton::setImages (const juce::Image& off, const juce::Image& on)
{
    offImage = off;
    onImage = on;
    repaint();
}

void TabButton::setBypassed (bool shouldBeBypassed)
{
    bypassed = shouldBeBypassed;
    repaint();
}

void TabButton::mouseEnter (const juce::MouseEvent&) { repaint(); }
void TabButton::mouseExit (const juce::MouseEvent&)  { repaint(); }

void TabButton::mouseDown (const juce::MouseEvent& e)
{
    // The bypass gesture takes priority, so a right-click or Ctrl-click never also calls onClick.
    if (e.mods.isRightButtonDown() || e.mods.isCtrlDown())
    {
        if (onBypassToggle)
            onBypassToggle();
    }
    else if (onClick)
    {
        onClick();
    }
}

void TabButton::mouseDoubleClick (const juce::MouseEvent&)
{
    if (onDoubleClick)
        onDoubleClick();
}

void TabButton::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::transparentBlack);

    // The picture is picked by bypass state alone: the on picture while active, the off picture
    // while bypassed.
    const auto& picture = bypassed ? offImage : onImage;
    if (picture.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (picture, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }

    const float hover = getHoverFadeAmount (*this, isMouseOver (true));
    // A disabled button never gets a tint. At full hover the overlay is white at 15% alpha, and it
    // scales down with the fade amount.
    if (hover > 0.0f && isEnabled())
    {
        g.setColour (juce::Colours::white.withAlpha (0.15f * hover));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
    }
}
