#include "CabEqCard.h"

#include "BinaryData.h"
#include "Fonts.h"
#include "JoxtramAudioProcessor.h"
#include "SharedLookAndFeels.h"

namespace
{
struct Band
{
    const char* parameterId;
    const char* caption;
    const char* tooltip;
    float gridColumn; // centre on the 16-pixel grid
};

const Band bands[CabView::EqCard::numBands] {
    { "cabEqHPF", "HPF", "High-pass cutoff (post-cab)", 6.0f },
    { "eq60", "60 Hz", "60 Hz bell", 11.0f },
    { "eq125", "125 Hz", "125 Hz bell", 16.0f },
    { "eq250", "250 Hz", "250 Hz bell", 20.5f },
    { "eq500", "500 Hz", "500 Hz bell", 25.0f },
    { "eq1k", "1 kHz", "1 kHz bell", 30.0f },
    { "eq2k", "2 kHz", "2 kHz bell", 35.0f },
    { "eq4k", "4 kHz", "4 kHz bell", 39.5f },
    { "eq8k", "8 kHz", "8 kHz bell", 44.0f },
    { "cabEqLPF", "LPF", "Low-pass cutoff (post-cab)", 49.0f },
    { "unmudThresh", "UNMUD", "UNMUD threshold (0\xe2\x80\xa6-24 dB)", 54.0f },
};

const juce::Colour labelGrey { 0xFFE6E7E8 };

constexpr float thumbSize = 96.0f, thumbBottom = 224.0f, thumbTravel = 176.0f;

juce::Image loadImage (const void* data, int size) { return juce::ImageCache::getFromMemory (data, size); }

juce::uint8 alphaByte (float alpha)
{
    return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (alpha * 255.0f));
}

// Sets a bool parameter inside one change gesture.
void setBoolParameter (juce::AudioProcessorValueTreeState& tree, const char* id, bool on)
{
    if (auto* parameter = dynamic_cast<juce::AudioParameterBool*> (tree.getParameter (id)))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
        parameter->endChangeGesture();
    }
}

float moveTowards (float value, float target, float step)
{
    return value < target ? juce::jmin (target, value + step) : juce::jmax (target, value - step);
}
} // namespace

//==============================================================================
const char* CabView::EqCard::bandParameterId (int band)
{
    return bands[juce::jlimit (0, numBands - 1, band)].parameterId;
}

juce::String CabView::EqCard::bandCaption (int band)
{
    return juce::String::fromUTF8 (bands[juce::jlimit (0, numBands - 1, band)].caption);
}

int CabView::EqCard::bandCentreX (int band)
{
    return juce::roundToInt (16.0f * bands[juce::jlimit (0, numBands - 1, band)].gridColumn);
}

juce::Rectangle<float> CabView::EqCard::thumbArea (int band, float proportion)
{
    const auto p = juce::jlimit (0.0f, 1.0f, proportion);
    const auto left = (float) bandCentreX (band) - thumbSize * 0.5f;
    const auto top = thumbBottom - p * thumbTravel - thumbSize * 0.5f;
    return { left, top, thumbSize, thumbSize };
}

//==============================================================================
CabView::EqCard::EqCard (JoxtramAudioProcessor& p)
    : processor (p)
{
    setInterceptsMouseClicks (false, true);

    // Green cutoffs, white bells, pink UNMUD, and the "off" thumb of every band.
    using namespace BinaryData;
    thumbImages[greenThumb] = loadImage (CAB_SLIDER_GREEN_png, CAB_SLIDER_GREEN_pngSize);
    thumbImages[whiteThumb] = loadImage (CAB_SLIDER_WHITE_png, CAB_SLIDER_WHITE_pngSize);
    thumbImages[pinkThumb] = loadImage (CAB_SLIDER_PINK_png, CAB_SLIDER_PINK_pngSize);
    thumbImages[offThumb] = loadImage (CAB_SLIDER_OFF_png, CAB_SLIDER_OFF_pngSize);

    for (int i = 0; i < numBands; ++i)
    {
        const auto& band = bands[i];
        auto* parameter = processor.apvts.getParameter (band.parameterId);

        auto& fader = *(faders[(size_t) i] = std::make_unique<InteractiveSlider>());
        fader.setSliderStyle (juce::Slider::LinearBarVertical);
        fader.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        fader.setSliderSnapsToMousePosition (false);
        fader.setLookAndFeel (&getNoDrawLookAndFeel());
        // A bar slider without a text box outlines itself; the card shows only thumbs.
        fader.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        fader.setTooltip (juce::String::fromUTF8 (band.tooltip));
        addAndMakeVisible (fader);

        fader.onReset = [this, i] { switchSectionOn (i); };

        auto& label = *(labels[(size_t) i] = std::make_unique<juce::Label>());
        label.setText (bandCaption (i), juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centred);
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        label.setFont (getMontserratMediumFont (18.0f));
        addAndMakeVisible (label);

        if (parameter != nullptr)
            attachments[(size_t) i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.apvts, band.parameterId, fader);

        fader.onValueChange = [this]
        {
            processor.markCabEqDirty();
            repaint();
        };

        auto previousDragStart = fader.onDragStart;
        fader.onDragStart = [this, i, previousDragStart]
        {
            if (previousDragStart)
                previousDragStart();
            switchSectionOn (i);
        };

        readouts[(size_t) i] = std::make_unique<SliderValueReadout> (
            fader, label,
            [parameter] { return parameter != nullptr ? parameter->getCurrentValueAsText() : juce::String(); },
            true, bandCaption (i), 1.5, 0.15);
    }
}

CabView::EqCard::~EqCard()
{
    for (auto& readout : readouts)
        readout.reset();
    for (auto& attachment : attachments)
        attachment.reset();
    for (auto& fader : faders)
        if (fader != nullptr)
            fader->setLookAndFeel (nullptr);
}

void CabView::EqCard::switchSectionOn (int band)
{
    // A fader of a switched-off section switches it on before its value moves.
    if (band == unmudBand)
    {
        if (auto* raw = processor.apvts.getRawParameterValue ("unmudOn"); raw != nullptr && raw->load() < 0.5f)
            setBoolParameter (processor.apvts, "unmudOn", true);
    }
    else if (auto* raw = processor.apvts.getRawParameterValue ("cabEqBypass"); raw != nullptr && raw->load() >= 0.5f)
    {
        setBoolParameter (processor.apvts, "cabEqBypass", false);
    }
}

void CabView::EqCard::resized()
{
    for (int i = 0; i < numBands; ++i)
    {
        const auto cx = bandCentreX (i);
        if (faders[(size_t) i] != nullptr)
            faders[(size_t) i]->setBounds (cx - 24, 24, 48, 224);
        if (labels[(size_t) i] != nullptr)
            labels[(size_t) i]->setBounds (cx - 56, 228, 112, 16);
    }
}

void CabView::EqCard::paint (juce::Graphics& g)
{
    const auto& off = thumbImages[offThumb];

    for (int i = 0; i < numBands; ++i)
    {
        auto* fader = faders[(size_t) i].get();
        const auto& thumb = thumbImages[i == unmudBand ? pinkThumb : (i == 0 || i == unmudBand - 1 ? greenThumb : whiteThumb)];
        if (fader == nullptr || ! thumb.isValid())
            continue;

        const auto p = (float) fader->valueToProportionOfLength (fader->getValue());
        const auto area = thumbArea (i, p);
        const auto m = juce::jlimit (0.0f, 1.0f, i == unmudBand ? unmudAmount : eqAmount);

        if (1.0f - m > 0.0f && off.isValid())
        {
            g.setOpacity (1.0f - m);
            g.drawImage (off, area, juce::RectanglePlacement::stretchToFit);
        }
        if (m > 0.0f)
        {
            g.setOpacity (m);
            g.drawImage (thumb, area, juce::RectanglePlacement::stretchToFit);
        }
        g.setOpacity (1.0f);
    }
}

//==============================================================================
void CabView::EqCard::applyLabelState (int firstBand, int lastBand, float amount, bool visible)
{
    const auto colour = labelGrey.withAlpha (alphaByte (0.3f + 0.7f * amount));

    for (int i = firstBand; i <= lastBand; ++i)
    {
        auto* label = labels[(size_t) i].get();
        if (label == nullptr)
            continue;

        if (label->findColour (juce::Label::textColourId) != colour)
            label->setColour (juce::Label::textColourId, colour);
        label->setVisible (visible);
    }
}

bool CabView::EqCard::hidesSwitchedOffText() const
{
    return processor.isCabEqTextHidden();
}

void CabView::EqCard::setSectionEnabled (bool& target, float& amount, int firstBand, int lastBand, bool on)
{
    const auto previous = target;
    target = on;

    // Before the first fade step a change jumps.
    if (lastTick == 0)
        amount = on ? 1.0f : 0.0f;
    else if (on == previous)
        return;

    applyLabelState (firstBand, lastBand, amount, lastTick != 0 || on || ! hidesSwitchedOffText());
}

void CabView::EqCard::setEqEnabled (bool on) { setSectionEnabled (eqTarget, eqAmount, 0, unmudBand - 1, on); }
void CabView::EqCard::setUnmudEnabled (bool on) { setSectionEnabled (unmudTarget, unmudAmount, unmudBand, unmudBand, on); }

void CabView::EqCard::animate (int nowMs)
{
    for (auto& readout : readouts)
        if (readout != nullptr)
            readout->tick ((juce::uint32) nowMs);

    const auto previous = lastTick;
    lastTick = nowMs;
    if (previous == 0)
        return;

    const auto step = juce::jlimit (0.0f, 1.0f, (float) juce::jmin (nowMs - previous, 100) / 150.0f);

    const auto oldEq = eqAmount, oldUnmud = unmudAmount;
    eqAmount = moveTowards (eqAmount, eqTarget ? 1.0f : 0.0f, step);
    unmudAmount = moveTowards (unmudAmount, unmudTarget ? 1.0f : 0.0f, step);
    const auto changed = std::abs (eqAmount - oldEq) > 0.0001f || std::abs (unmudAmount - oldUnmud) > 0.0001f;

    // A switched-off section's captions go once its fade is over (unless the developer
    // setting keeps them).
    const auto hideText = hidesSwitchedOffText();
    applyLabelState (0, unmudBand - 1, eqAmount, ! hideText || eqTarget || eqAmount > 0.001f);
    applyLabelState (unmudBand, unmudBand, unmudAmount, ! hideText || unmudTarget || unmudAmount > 0.001f);

    if (changed)
        repaint();
}
