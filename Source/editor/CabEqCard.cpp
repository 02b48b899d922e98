/*
 * Builds and drives the cab page's EQ strip: one invisible vertical fader per band, each bound to
 * its band parameter, with the card painting the band's thumb picture at the fader's position. The
 * constructor chains each fader's drag start and reset into switchSectionOn, so touching a band of
 * a switched-off section first turns that section on in a one-step change gesture. setEqEnabled
 * and setUnmudEnabled set targets, and each animate call moves eqAmount and unmudAmount one step
 * towards them. paint crossfades each thumb with the off thumb by those amounts, and
 * applyLabelState fades and hides the captions. animate has to be called repeatedly from a timer,
 * because its first call only records the clock.
 */
#include "CabEqCard.h"

#include "Fonts.h"
#include "JoxtramAudioProcessor.h"
#include "PageArt.h"
#include "ParameterIds.h"
#include "SharedLookAndFeels.h"

namespace
{
using CabLayout::bands;

const juce::Colour labelGrey { 0xFFE6E7E8 };


juce::uint8 alphaByte (float alpha)
{
    // Maps 0..1 to a byte and clamps values outside that range. On the caption ramp, an amount of
    // 0.5 gives alpha 0.65, and 165.75 rounds to 166.
    return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (alpha * 255.0f));
}

// Sets a bool parameter inside one change gesture.
void setBoolParameter (juce::AudioProcessorValueTreeState& tree, const char* id, bool on)
{
    // A missing id, or a parameter that is not a bool, is skipped silently. The begin/end pair
    // makes the host record the switch as one gesture.
    if (auto* parameter = dynamic_cast<juce::AudioParameterBool*> (tree.getParameter (id)))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
        parameter->endChangeGesture();
    }
}

float moveTowards (float value, float target, float step)
{
    // Steps by at most step and never overshoots: 0.9 towards 1 by 0.2 gives 1, and 0.5 towards 0
    // by 0.2 gives 0.3.
    return value < target ? juce::jmin (target, value + step) : juce::jmax (target, value - step);
}
} // namespace

//==============================================================================
juce::String CabView::EqCard::bandCaption (int band)
{
    // Out-of-range bands are clamped, so -1 gives band 0's caption and 99 gives the last band's.
    return juce::String::fromUTF8 (bands[juce::jlimit (0, numBands - 1, band)].caption);
}

juce::Rectangle<float> CabView::EqCard::thumbArea (int band, float proportion)
{
    using namespace CabLayout;
    const auto p = juce::jlimit (0.0f, 1.0f, proportion);
    const auto left = (float) bandCentreX (juce::jlimit (0, numBands - 1, band)) - thumbSize * 0.5f;
    // At proportion 0 the thumb's centre sits at thumbBottom, and it rises by p times thumbTravel,
    // so p = 0.5 centres it half the travel above the bottom.
    const auto top = thumbBottom - p * thumbTravel - thumbSize * 0.5f;
    return { left, top, thumbSize, thumbSize };
}

//==============================================================================
CabView::EqCard::EqCard (JoxtramAudioProcessor& p)
    : processor (p)
{
    // Clicks reach only the faders, never the card itself.
    setInterceptsMouseClicks (false, true);

    // Each band's own thumb (green cutoffs, white bells, pink UNMUD), and the "off" thumb
    // of every band.
    for (int i = 0; i < numBands; ++i)
        thumbImages[(size_t) i] = PageArt::load (bands[i].thumb);
    offThumbImage = PageArt::load (CabLayout::offThumb);

    for (int i = 0; i < numBands; ++i)
    {
        const auto& band = bands[i];
        auto* parameter = processor.apvts.getParameter (band.parameterId);

        // faders, labels, attachments and readouts are filled in the same index order as bands;
        // resized, paint and the getters rely on that order.
        auto& fader = *(faders[(size_t) i] = std::make_unique<InteractiveSlider>());
        fader.setSliderStyle (juce::Slider::LinearBarVertical);
        fader.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        fader.setSliderSnapsToMousePosition (false);
        // The no-draw look leaves the slider invisible, and paint draws its thumb instead.
        fader.setLookAndFeel (&getNoDrawLookAndFeel());
        // A bar slider without a text box outlines itself; the card shows only thumbs.
        fader.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        fader.setTooltip (juce::String::fromUTF8 (band.tooltip));
        addAndMakeVisible (fader);

        // Resetting the fader turns its section on, just as a drag start does.
        fader.onReset = [this, i] { switchSectionOn (i); };

        auto& label = *(labels[(size_t) i] = std::make_unique<juce::Label>());
        label.setText (bandCaption (i), juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centred);
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        label.setFont (getMontserratMediumFont (18.0f));
        addAndMakeVisible (label);

        // Without the parameter the fader stays unbound and its readout text is empty.
        if (parameter != nullptr)
            attachments[(size_t) i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.apvts, band.parameterId, fader);

        // Each value change marks the processor's cab EQ as dirty and repaints the thumbs.
        fader.onValueChange = [this]
        {
            processor.markCabEqDirty();
            repaint();
        };

        // Any drag-start handler the fader already had is kept and run first, so the section
        // switch is added to it rather than replacing it.
        auto previousDragStart = fader.onDragStart;
        fader.onDragStart = [this, i, previousDragStart]
        {
            if (previousDragStart)
                previousDragStart();
            switchSectionOn (i);
        };

        // The readout reads the parameter's own text. The captured pointer is null when the
        // parameter was not found, which gives empty text.
        readouts[(size_t) i] = std::make_unique<SliderValueReadout> (
            fader, label,
            [parameter] { return parameter != nullptr ? parameter->getCurrentValueAsText() : juce::String(); },
            true, bandCaption (i), 1.5, 0.15);
    }
}

CabView::EqCard::~EqCard()
{
    // The readouts were given references to the fader and the label, so they go first. The
    // attachments follow while their faders still exist, and each fader drops the shared no-draw
    // look before it is destroyed.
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
        // UNMUD has its own on switch; every other band turns the cab EQ on by clearing its
        // bypass. Each switch is written only when it is off, so dragging a band of a live section
        // sends no gesture.
        if (auto* raw = processor.apvts.getRawParameterValue (ParameterIds::unmudOn); raw != nullptr && raw->load() < 0.5f)
            setBoolParameter (processor.apvts, ParameterIds::unmudOn, true);
    }
    else if (auto* raw = processor.apvts.getRawParameterValue (ParameterIds::cabEqBypass); raw != nullptr && raw->load() >= 0.5f)
    {
        setBoolParameter (processor.apvts, ParameterIds::cabEqBypass, false);
    }
}

void CabView::EqCard::resized()
{
    using namespace CabLayout;
    for (int i = 0; i < numBands; ++i)
    {
        const auto cx = bandCentreX (i);
        // Each fader and caption is centred on its band's x position, and null entries are
        // skipped.
        if (faders[(size_t) i] != nullptr)
            faders[(size_t) i]->setBounds (cx - faderWidth / 2, faderTop, faderWidth, faderHeight);
        if (labels[(size_t) i] != nullptr)
            labels[(size_t) i]->setBounds (cx - captionWidth / 2, captionTop, captionWidth, captionHeight);
    }
}

void CabView::EqCard::paint (juce::Graphics& g)
{
    const auto& off = offThumbImage;

    for (int i = 0; i < numBands; ++i)
    {
        auto* fader = faders[(size_t) i].get();
        const auto& thumb = thumbImages[(size_t) i];
        if (fader == nullptr || ! thumb.isValid())
            continue;

        // The thumb is placed by the fader's position in 0..1 of its length rather than by the raw
        // value.
        const auto p = (float) fader->valueToProportionOfLength (fader->getValue());
        const auto area = thumbArea (i, p);
        // UNMUD fades by its own amount and every other band by the EQ's. At m = 0.25, the off
        // thumb is drawn at 0.75 opacity under the band's thumb at 0.25.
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
        // Opacity is reset so that the next band, and any later painting, starts opaque.
        g.setOpacity (1.0f);
    }
}

//==============================================================================
void CabView::EqCard::applyLabelState (int firstBand, int lastBand, float amount, bool visible)
{
    // Captions run from 30% alpha when off to full alpha when on, so an amount of 0.5 gives 65%.
    const auto colour = labelGrey.withAlpha (alphaByte (0.3f + 0.7f * amount));

    for (int i = firstBand; i <= lastBand; ++i)
    {
        auto* label = labels[(size_t) i].get();
        if (label == nullptr)
            continue;

        // The colour is set only when it differs, which avoids a repaint on every tick.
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
    // The target always changes here; what happens to amount depends on whether animate has
    // started yet.
    const auto previous = target;
    target = on;

    // Before the first fade step a change jumps.
    if (lastTick == 0)
        amount = on ? 1.0f : 0.0f;
    else if (on == previous)
        return;

    // Before animate starts, a switched-off section may hide its captions at once. After that,
    // they stay visible here and animate hides them once the fade reaches zero. A repeated call
    // with an unchanged state has already returned above.
    applyLabelState (firstBand, lastBand, amount, lastTick != 0 || on || ! hidesSwitchedOffText());
}

void CabView::EqCard::setEqEnabled (bool on) { setSectionEnabled (eqTarget, eqAmount, 0, unmudBand - 1, on); }
void CabView::EqCard::setUnmudEnabled (bool on) { setSectionEnabled (unmudTarget, unmudAmount, unmudBand, unmudBand, on); }

void CabView::EqCard::animate (int nowMs)
{
    // Readouts tick on every call, including the first.
    for (auto& readout : readouts)
        if (readout != nullptr)
            readout->tick ((juce::uint32) nowMs);

    const auto previous = lastTick;
    lastTick = nowMs;
    if (previous == 0)
        return;

    // The step is the elapsed time over 150 ms, with gaps capped at 100 ms. With 16 ms between
    // ticks each step is about 0.107, so a full fade takes about 150 ms; after a stall a single
    // step is at most 0.667.
    const auto step = juce::jlimit (0.0f, 1.0f, (float) juce::jmin (nowMs - previous, 100) / 150.0f);

    const auto oldEq = eqAmount, oldUnmud = unmudAmount;
    eqAmount = moveTowards (eqAmount, eqTarget ? 1.0f : 0.0f, step);
    unmudAmount = moveTowards (unmudAmount, unmudTarget ? 1.0f : 0.0f, step);
    // Changes below this threshold don't repaint, so a settled card does no drawing.
    const auto changed = std::abs (eqAmount - oldEq) > 0.0001f || std::abs (unmudAmount - oldUnmud) > 0.0001f;

    // A switched-off section's captions go once its fade is over (unless the developer
    // setting keeps them).
    const auto hideText = hidesSwitchedOffText();
    applyLabelState (0, unmudBand - 1, eqAmount, ! hideText || eqTarget || eqAmount > 0.001f);
    applyLabelState (unmudBand, unmudBand, unmudAmount, ! hideText || unmudTarget || unmudAmount > 0.001f);

    if (changed)
        repaint();
}
