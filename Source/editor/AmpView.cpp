#include "AmpView.h"

#include "BinaryData.h"
#include "JoxtramAudioProcessor.h"

AmpView::AmpView (JoxtramAudioProcessor& p) : processor (p)
{
    channelSwitch = processor.apvts.getRawParameterValue ("channelSwitch");
    kleanBackground = juce::ImageCache::getFromMemory (BinaryData::JOX_AMP_KLEAN_BG_png, BinaryData::JOX_AMP_KLEAN_BG_pngSize);
    background7170 = juce::ImageCache::getFromMemory (BinaryData::JOX_AMP_6505_BG_png, BinaryData::JOX_AMP_6505_BG_pngSize);
}

void AmpView::bindChannel (bool) {}
void AmpView::refreshPowerAmpLabel() { resized(); }
void AmpView::toggleAdvancedCard() {}

void AmpView::paint (juce::Graphics& g)
{
    const bool is7170 = channelSwitch != nullptr && channelSwitch->load() > 0.5f;
    const auto& picture = is7170 ? background7170 : kleanBackground;
    if (! picture.isValid())
    {
        g.fillAll (juce::Colour (0xFF555555));
        return;
    }
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (picture, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}
