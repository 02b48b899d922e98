/*
 * The cab page of the editor: two cab selectors, a volume and a delay knob per cab, on and phase
 * buttons, blend and room sliders, EQ and unmud switches with LED art, an EQ card and a random-cab
 * button. The constructor binds most controls to processor parameters through APVTS attachments,
 * leaving a control unattached when the tree lacks its parameter, and keeps raw atomic pointers
 * for reading power, blend, unmud and EQ-bypass state directly. The EQ switch has no attachment;
 * it writes the inverted bypass parameter itself. Blend follows cab power: onCabPowerChanged saves
 * and restores the parameter on edges, refreshBlendControl pins what the slider shows. animate,
 * called with a clock, ticks readouts and repaints flashing selectors and the unmud glow, and
 * preset code reaches the selectors only through makePresetAccess's guarded callbacks.
 */
#include "CabView.h"

#include "BinaryData.h"
#include "CabEqCard.h"
#include "CabLayout.h"
#include "EditorLookAndFeels.h"
#include "FactoryCabs.h"
#include "Fonts.h"
#include "JoxtramAudioProcessor.h"
#include "PageArt.h"
#include "Palette.h"
#include "ParameterIds.h"
#include "SharedLookAndFeels.h"
#include "UiFeedback.h"

#include <cmath>
#include <random>

namespace
{
// Property key set on the blend slider only; drawLinearSlider then skips the white fill from the
// track's left edge to the thumb.
const juce::Identifier hideProgressFill { "zyrHideProgressFill" };

// Knob captions, in the order of CabView::getKnob (the layout's knobs).
const char* const knobCaptions[CabView::numKnobs] { "VOL", "DELAY", "VOL", "DELAY" };

// Looks up the layout entry that serves a parameter ID and turns its bounds into component
// coordinates with PageArt::area.
juce::Rectangle<int> placeOf (const char* parameterId) { return PageArt::area (CabLayout::serving (parameterId).bounds); }

// Clamps an alpha to 0..1 and maps it to a byte for the uint8 withAlpha overload, e.g. 0.22 gives
// roundToInt (56.1) = 56.
juce::uint8 alphaByte (float alpha)
{
    if (alpha <= 0.0f) return 0;
    if (alpha >= 1.0f) return 255;
    return (juce::uint8) juce::roundToInt (alpha * 255.0f);
}

void setLabelStyle (juce::Label& label)
{
    label.setJustificationType (juce::Justification::centred);
    label.setFont (getMontserratMediumFont (18.0f));
    label.setColour (juce::Label::textColourId, juce::Colours::white);
}
} // namespace

//==============================================================================
void CabView::XYSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int xi, int yi, int widthi, int heighti, float sliderPos,
                                                     float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    // Track thickness is 4 px but never more than the slider's height, e.g. a 2 px tall slider
    // gets a 2 px track.
    const auto x = (float) xi, y = (float) yi, width = (float) widthi, height = (float) heighti;
    const auto cy = y + height * 0.5f;
    const auto th = juce::jmax (0.0f, juce::jmin (height, 4.0f));

    g.setColour (Palette::trackDark);
    g.fillRoundedRectangle (x, cy - th / 2.0f, width, th, 3.0f);

    // The fill runs from the track's left edge to the thumb centre; a disabled slider shows none,
    // so a greyed blend shows only the dark track.
    if (slider.isEnabled() && ! (bool) slider.getProperties().getWithDefault (hideProgressFill, false))
    {
        g.setColour (juce::Colours::white);
        g.fillRoundedRectangle (x, cy - th / 2.0f, juce::jmax (0.0f, sliderPos - x), th, 3.0f);
    }

    // Two soft shadows either side of the thumb, darker on the left.
    struct Pass { float scale, rightAlpha, leftAlpha, split; };
    // Pass one: w = 15.2, left ellipse starts at sliderPos - 8 - 0.72 * 15.2 = sliderPos - 18.94
    // and is darkest at its right edge; right ellipse starts at sliderPos + 3.74 and fades
    // rightwards. Pass two is narrower (w = 11.2) and darker; both lie under the thumb drawn
    // afterwards.
    for (const auto& pass : { Pass { 0.95f, 0.12f, 0.22f, 0.72f }, Pass { 0.70f, 0.18f, 0.32f, 0.72f } })
    {
        const auto w = 16.0f * pass.scale;

        const auto x0 = sliderPos - 8.0f - pass.split * w;
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (alphaByte (pass.leftAlpha)), x0 + w, cy,
                                                 juce::Colours::transparentBlack, x0, cy, false));
        g.fillEllipse (x0, cy - 7.2f, w, 14.4f);

        const auto x1 = sliderPos + 8.0f - (1.0f - pass.split) * w;
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (alphaByte (pass.rightAlpha)), x1, cy,
                                                 juce::Colours::transparentBlack, x1 + w, cy, false));
        g.fillEllipse (x1, cy - 7.2f, w, 14.4f);
    }

    g.setColour (juce::Colours::white);
    // The thumb: a 16 px white circle centred on sliderPos and the track's centre line.
    g.fillEllipse (sliderPos - 8.0f, cy - 8.0f, 16.0f, 16.0f);
}

//==============================================================================
CabView::CabView (JoxtramAudioProcessor& p, JoxtramAudioProcessorEditor::MasterKnobLookAndFeel& look)
    : TabView (BinaryData::CAB_BG_png, (size_t) BinaryData::CAB_BG_pngSize),
      processor (p), knobLook (look),
      cab1PhaseButton (p.apvts, ParameterIds::cab1PhaseFlip), cab2PhaseButton (p.apvts, ParameterIds::cab2PhaseFlip),
      cab1OnButton (p.apvts, ParameterIds::cab1On), cab2OnButton (p.apvts, ParameterIds::cab2On)
{
    // Any of these pointers is null when the tree lacks the parameter; reads go through rawValue
    // with a fallback.
    auto& tree = processor.apvts;
    rawCab1On = tree.getRawParameterValue (ParameterIds::cab1On);
    rawCab2On = tree.getRawParameterValue (ParameterIds::cab2On);
    rawUnmudOn = tree.getRawParameterValue (ParameterIds::unmudOn);
    rawEqBypass = tree.getRawParameterValue (ParameterIds::cabEqBypass);
    rawBlend = tree.getRawParameterValue (ParameterIds::cabBlend);

    // LED images, drawn over the invisible switches in paintOverChildren while their function is
    // on.
    eqLedImage = PageArt::load (CabLayout::serving (ParameterIds::cabEqBypass).art);
    unmudLedImage = PageArt::load (CabLayout::serving (ParameterIds::unmudOn).art);

    cabViewLook = std::make_unique<CabViewLNF>();
    // The page look stays set until the destructor clears it, before cabViewLook is destroyed.
    setLookAndFeel (cabViewLook.get());
    setOpaque (false);

    sliderLook = std::make_unique<XYSliderLookAndFeel>();

    // Each selector is bound to its own factory index parameter.
    selector1 = std::make_unique<CabSelector> (processor, ParameterIds::cab1Index);
    selector2 = std::make_unique<CabSelector> (processor, ParameterIds::cab2Index);
    addAndMakeVisible (*selector1);
    addAndMakeVisible (*selector2);
    for (auto* button : std::initializer_list<juce::Button*> { &cab1OnButton, &cab2OnButton, &cab1PhaseButton, &cab2PhaseButton })
    {
        // A stomp on a cab button must not take the editor's keys away.
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (*button);
    }

    // After a user bank swap the other slot shows (and plays) its entry of the new bank.
    selector1->onUserBankChanged = [this] { selector2->followUserBankChange(); };
    selector2->onUserBankChanged = [this] { selector1->followUserBankChange(); };

    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    // Both helpers return an empty pointer for a parameter the tree does not hold, so that control
    // keeps working unattached.
    auto attachButton = [&tree] (const char* id, juce::Button& button) -> std::unique_ptr<ButtonAttachment>
    {
        if (tree.getParameter (id) == nullptr)
            return {};
        return std::make_unique<ButtonAttachment> (tree, id, button);
    };
    auto attachSlider = [&tree] (const char* id, juce::Slider& slider) -> std::unique_ptr<SliderAttachment>
    {
        if (tree.getParameter (id) == nullptr)
            return {};
        return std::make_unique<SliderAttachment> (tree, id, slider);
    };

    cab1OnAttachment = attachButton (ParameterIds::cab1On, cab1OnButton);
    cab2OnAttachment = attachButton (ParameterIds::cab2On, cab2OnButton);

    // Knob order is cab 1 volume, cab 1 delay, cab 2 volume, cab 2 delay, so odd indices are the
    // delay knobs.
    for (int i = 0; i < numKnobs; ++i)
    {
        auto& knob = knobs[(size_t) i];
        auto& label = knobLabels[(size_t) i];
        knob.setLookAndFeel (&knobLook);
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        addAndMakeVisible (knob);
        addHoverFade (knob, false);

        label.setText (knobCaptions[i], juce::dontSendNotification);
        setLabelStyle (label);
        addAndMakeVisible (label);

        const bool isDelay = i % 2 == 1;
        if (isDelay)
            knob.setDragPixels (2200, 17600);

        // The readout text reads the parameter's atomic, not the slider: delay with three decimals
        // and "ms", volume with one and "dB", empty when the parameter is missing.
        const auto* raw = tree.getRawParameterValue (CabLayout::knobs[(size_t) i]->parameterId);
        auto text = [raw, isDelay]
        {
            if (raw == nullptr)
                return juce::String();
            return isDelay ? juce::String (raw->load(), 3) + "ms" : juce::String (raw->load(), 1) + "dB";
        };
        knobReadouts[(size_t) i] = std::make_unique<SliderValueReadout> (knob, label, text, true, knobCaptions[i], 1.5, 0.15);

        // The readout may already have installed drag callbacks; they are captured and called
        // first so both it and the hover hold run.
        auto dragStart = knob.onDragStart;
        knob.onDragStart = [this, i, dragStart]
        {
            if (dragStart)
                dragStart();
            holdHoverFade (knobs[(size_t) i], true);
        };
        auto dragEnd = knob.onDragEnd;
        knob.onDragEnd = [this, i, dragEnd]
        {
            if (dragEnd)
                dragEnd();
            // The hold ends with the drag: the mouse-over test takes over, so a knob the
            // pointer has already left dims instead of staying lit.
            holdHoverFade (knobs[(size_t) i], false);
        };
    }

    for (auto* slider : { &blendSlider, &roomSlider })
    {
        slider->setSliderStyle (juce::Slider::LinearHorizontal);
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider->setSliderSnapsToMousePosition (false);
        slider->setLookAndFeel (sliderLook.get());
        slider->setDragPixels (425, 3400);
        addAndMakeVisible (*slider);
    }
    // Only blend hides its fill; room keeps the usual fill from the left.
    blendSlider.getProperties().set (hideProgressFill, true);

    setLabelStyle (roomLabel);
    addAndMakeVisible (roomLabel);
    roomReadout = std::make_unique<SliderValueReadout> (roomSlider, roomLabel, [this] { return roomReadoutText (roomSlider.getValue()); },
                                                        true, "ROOM", 1.5, 0.15);

    setLabelStyle (blendLabel);
    addAndMakeVisible (blendLabel);
    // The blend label always shows the blend text, refreshed on every value change, and is set
    // once here for the starting value.
    blendSlider.onValueChange = [this] { updateBlendReadout(); };
    updateBlendReadout();

    for (int i = 0; i < numKnobs; ++i)
        knobAttachments[(size_t) i] = attachSlider (CabLayout::knobs[(size_t) i]->parameterId, knobs[(size_t) i]);
    blendAttachment = attachSlider (ParameterIds::cabBlend, blendSlider);
    roomAttachment = attachSlider (ParameterIds::shortRoomMix, roomSlider);
    phase1Attachment = attachButton (ParameterIds::cab1PhaseFlip, cab1PhaseButton);
    phase2Attachment = attachButton (ParameterIds::cab2PhaseFlip, cab2PhaseButton);

    // savedBlend is what onCabPowerChanged restores when both cabs come back on; 0.5 is used if
    // the blend parameter is missing.
    savedBlend = rawValue (rawBlend, 0.5f);
    refreshBlendControl();

    eqCard = std::make_unique<EqCard> (processor);
    addAndMakeVisible (*eqCard);

    // Both switches draw nothing themselves and toggle on click; their lit state appears only as
    // LED art in paintOverChildren.
    for (auto* sw : { &eqSwitch, &unmudSwitch })
    {
        sw->setClickingTogglesState (true);
        sw->setButtonText ({});
        sw->setLookAndFeel (&getNoDrawLookAndFeel());
        sw->setWantsKeyboardFocus (false);
        sw->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (*sw);
    }
    // No attachment here because the switch's on state means bypass off; a missing or non-bool
    // parameter leaves this null, which eqBypassValue reads as bypassed.
    eqBypassParameter = dynamic_cast<juce::AudioParameterBool*> (tree.getParameter (ParameterIds::cabEqBypass));
    syncEqButton();
    // Unmud's switch state matches its parameter directly, so an ordinary attachment serves.
    unmudAttachment = attachButton (ParameterIds::unmudOn, unmudSwitch);

    randoButton.setClickingTogglesState (false);
    randoButton.setLookAndFeel (&getRandoButtonLookAndFeel());
    randoButton.setWantsKeyboardFocus (false);
    randoButton.setMouseClickGrabsKeyboardFocus (false);
    addHoverFade (randoButton, false);
    randoButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    randoButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    randoButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    randoButton.onClick = [this] { rollRandomCabs(); };
    addAndMakeVisible (randoButton);

    eqSwitch.onClick = [this] { onEqSwitchClicked(); };
    syncEqButton();
    eqSwitch.repaint();
    refreshEqState();
}

CabView::~CabView()
{
    // Callbacks are cleared first so nothing the teardown triggers calls back into a
    // half-destroyed view.
    randoButton.onClick = nullptr;
    eqSwitch.onClick = nullptr;
    blendSlider.onValueChange = nullptr;
    selector1->onUserBankChanged = nullptr;
    selector2->onUserBankChanged = nullptr;

    // Looks first off every child and the page, then the readouts (which hand the sliders
    // their callbacks back) and the attachments, before what they refer to.
    for (auto& knob : knobs)
        knob.setLookAndFeel (nullptr);
    blendSlider.setLookAndFeel (nullptr);
    roomSlider.setLookAndFeel (nullptr);
    eqSwitch.setLookAndFeel (nullptr);
    unmudSwitch.setLookAndFeel (nullptr);
    randoButton.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);

    for (auto& readout : knobReadouts)
        readout.reset();
    roomReadout.reset();

    for (auto& attachment : knobAttachments)
        attachment.reset();
    blendAttachment.reset();
    roomAttachment.reset();
    phase1Attachment.reset();
    phase2Attachment.reset();
    cab1OnAttachment.reset();
    cab2OnAttachment.reset();
    unmudAttachment.reset();
}

float CabView::eqBypassValue() const
{
    // Missing, the EQ counts as bypassed.
    if (eqBypassParameter == nullptr)
        return 1.0f;
    // Normalised 0..1 value of the bool, 1 meaning bypassed; getValue is called through the base
    // parameter interface.
    return static_cast<const juce::AudioProcessorParameter*> (eqBypassParameter)->getValue();
}

float CabView::rawValue (const std::atomic<float>* raw, float fallback) const noexcept
{
    return raw != nullptr ? raw->load() : fallback;
}

//==============================================================================
void CabView::resized()
{
    using namespace ParameterIds;
    selector1->setBounds (placeOf (cab1Index));
    randoButton.setBounds (PageArt::area (CabLayout::randoButton.bounds));
    selector2->setBounds (placeOf (cab2Index));

    knobs[0].setBounds (placeOf (cab1Vol));
    cab1OnButton.setBounds (placeOf (cab1On));
    cab1PhaseButton.setBounds (placeOf (cab1PhaseFlip));
    knobs[1].setBounds (placeOf (cab1Delay));
    knobs[2].setBounds (placeOf (cab2Vol));
    cab2OnButton.setBounds (placeOf (cab2On));
    cab2PhaseButton.setBounds (placeOf (cab2PhaseFlip));
    knobs[3].setBounds (placeOf (cab2Delay));

    for (int i = 0; i < numKnobs; ++i)
    {
        const auto& k = knobs[(size_t) i];
        // Each caption is 96 px wide, centred under its knob: a knob at x = 100, 60 wide, gets a
        // label at x = 82.
        knobLabels[(size_t) i].setBounds (k.getX() + k.getWidth() / 2 - 48, k.getBottom(), 96, 16);
    }

    blendSlider.setBounds (placeOf (cabBlend));
    blendLabel.setBounds (blendSlider.getX(), blendSlider.getBottom(), blendSlider.getWidth(), 24);
    roomSlider.setBounds (placeOf (shortRoomMix));
    roomLabel.setBounds (roomSlider.getX(), roomSlider.getBottom(), roomSlider.getWidth(), 24);

    eqSwitch.setBounds (placeOf (cabEqBypass));
    unmudSwitch.setBounds (placeOf (unmudOn));
    eqCard->setBounds (PageArt::area (CabLayout::eqCard.bounds));
}

void CabView::paintOverChildren (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // Each LED is stretched over its switch's bounds and drawn only when its function is on and
    // its image loaded.
    if (eqBypassValue() < 0.5f && eqLedImage.isValid())
        g.drawImage (eqLedImage, eqSwitch.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    if (rawValue (rawUnmudOn, 0.0f) > 0.5f && unmudLedImage.isValid())
        g.drawImage (unmudLedImage, unmudSwitch.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

//==============================================================================
juce::String CabView::blendReadoutText (double b)
{
    // The ends are labelled by cab rather than as a split.
    if (b <= 0.0)
        return "100% CAB 1";
    if (b >= 1.0)
        return "100% CAB 2";

    // Cab 1's share rounded, cab 2's the rest: the two add to 100 and neither reads as
    // a whole share while the pad is between the ends.
    const auto a = juce::jlimit (1, 99, juce::roundToInt ((1.0 - b) * 100.0));
    // Example: b = 0.004 gives roundToInt (99.6) = 100, clamped to 99, so "99% / 1%"; b = 0.5
    // gives "50% / 50%".
    return juce::String (a) + "% / " + juce::String (100 - a) + "%";
}

juce::String CabView::roomReadoutText (double value)
{
    // Halves go to the even neighbour: 0.125 reads 12%.
    const auto percent = (float) juce::jlimit (0.0, 1.0, value) * 100.0f;
    return juce::String ((int) std::lrint (percent)) + "%";
}

void CabView::updateBlendReadout()
{
    // The value passes through float before formatting, the precision the blend parameter's atomic
    // holds.
    blendLabel.setText (blendReadoutText ((double) (float) blendSlider.getValue()), juce::dontSendNotification);
}

// Acts only on edges of "both cabs on", remembered in bothCabsWereOn, so it must run on every
// power change. Leaving both-on saves the normalised blend and pins it to 0 when only cab 1 stays
// on or 1 when only cab 2 does; with both off the blend is left as is. Returning to both-on writes
// the saved blend back.
void CabView::onCabPowerChanged()
{
    auto* blend = processor.apvts.getParameter (ParameterIds::cabBlend);
    if (blend == nullptr)
        return;

    const bool on1 = rawValue (rawCab1On, 0.0f) > 0.5f;
    const bool on2 = rawValue (rawCab2On, 0.0f) > 0.5f;
    const bool both = on1 && on2;

    if (bothCabsWereOn && ! both)
    {
        savedBlend = blend->getValue();
        if (on1)
            blend->setValueNotifyingHost (0.0f);
        else if (on2)
            blend->setValueNotifyingHost (1.0f);
    }
    else if (! bothCabsWereOn && both)
    {
        blend->setValueNotifyingHost (savedBlend);
    }

    bothCabsWereOn = both;
}

// Sets only what the slider shows: the blend parameter with both cabs on, 0 with only cab 1, 1
// with only cab 2, 0.5 with neither. dontSendNotification keeps the attachment from writing it to
// the parameter, so the label is updated by calling onValueChange by hand. The slider is enabled
// only with both cabs on.
void CabView::refreshBlendControl()
{
    const bool on1 = rawValue (rawCab1On, 0.0f) > 0.5f;
    const bool on2 = rawValue (rawCab2On, 0.0f) > 0.5f;

    auto x = rawValue (rawBlend, 0.5f);
    if (! on1)
        x = on2 ? 1.0f : 0.5f;
    else if (! on2)
        x = 0.0f;

    blendSlider.setValue (x, juce::dontSendNotification);
    if (blendSlider.onValueChange)
        blendSlider.onValueChange();
    blendSlider.setEnabled (on1 && on2);
}

//==============================================================================
void CabView::syncEqButton()
{
    // The switch is on exactly when the EQ is active, i.e. bypass below 0.5.
    const bool bypassed = eqBypassValue() >= 0.5f;
    if (eqSwitch.getToggleState() != ! bypassed)
        eqSwitch.setToggleState (! bypassed, juce::dontSendNotification);
}

// The click has already flipped the switch; its new state is written inverted into the bypass
// parameter inside one host gesture. With no parameter, syncEqButton turns the switch back off,
// since bypass then reads as 1.
void CabView::onEqSwitchClicked()
{
    if (eqBypassParameter != nullptr)
    {
        eqBypassParameter->beginChangeGesture();
        eqBypassParameter->setValueNotifyingHost (eqSwitch.getToggleState() ? 0.0f : 1.0f);
        eqBypassParameter->endChangeGesture();
    }

    syncEqButton();
    refreshEqState();
    repaint (eqSwitch.getBounds());
    eqCard->repaint();
}

void CabView::refreshEqState()
{
    // The EQ card mirrors the EQ and unmud states and repaints with them.
    const bool eqOn = eqBypassValue() < 0.5f;
    const bool unmudOn = rawValue (rawUnmudOn, 0.0f) > 0.5f;
    eqCard->setEqEnabled (eqOn);
    eqCard->setUnmudEnabled (unmudOn);
    eqCard->repaint();
}

void CabView::animate (juce::uint32 nowMs, float unmudActivity)
{
    for (auto& readout : knobReadouts)
        readout->tick (nowMs);
    roomReadout->tick (nowMs);
    eqCard->animate ((int) nowMs);

    // The unmud area repaints only when the activity moved more than 0.01 from the last repainted
    // value.
    if (std::abs (unmudActivity - lastUnmudActivity) > 0.01f)
    {
        lastUnmudActivity = unmudActivity;
        // The area grows 24 px around the switch; withPosition keeps its size, so near the edge it
        // shifts rather than shrinks, e.g. x = 10 expands to -14 and moves to 0.
        auto area = unmudSwitch.getBounds().expanded (24);
        area = area.withPosition (juce::jmax (0, area.getX()), juce::jmax (0, area.getY()));
        repaint (area);
    }

    // Flashing is tested against uiFeedbackNow, the clock triggerFlash is presumably measured
    // against, not the nowMs passed in.
    for (auto* selector : { selector1.get(), selector2.get() })
        if (selector->isFlashing (uiFeedbackNow()))
            selector->repaint();
}

void CabView::refreshSelectorsFromProcessor()
{
    selector1->refreshFromProcessor();
    selector2->refreshFromProcessor();
}

//==============================================================================
std::optional<int> CabView::chooseRandomCabIndex (int n, int exclude, std::optional<int> alsoAvoid)
{
    if (n <= 1)
        return std::nullopt;

    std::vector<int> candidates;
    for (int i = 1; i <= n; ++i)
        if (i != exclude && (! alsoAvoid || i != *alsoAvoid))
            candidates.push_back (i);

    if (candidates.empty())
        for (int i = 1; i <= n; ++i)
            if (i != exclude)
                candidates.push_back (i);

    if (candidates.empty())
        return std::nullopt;

    // One generator per thread, seeded once from random_device.
    thread_local std::mt19937 generator { std::random_device{}() };
    std::uniform_int_distribution<size_t> pick (0, candidates.size() - 1);
    return candidates[pick (generator)];
}

void CabView::rollRandomCabs()
{
    if (selector1 == nullptr || selector2 == nullptr)
        return;

    // The factory count is at least 1; the user count may be 0, and then a user-source slot gets
    // no pick and stays as it is.
    const auto nFactory = juce::jmax (1, getNumFactoryCabs());
    const auto nUser = processor.getUserIRNames().size();

    auto countOf = [&] (const CabSelector& s) { return s.showsUserList() ? nUser : nFactory; };

    const auto current1 = selector1->getSelectedIrIndex();
    const auto current2 = selector2->getSelectedIrIndex();
    const auto pickA = chooseRandomCabIndex (countOf (*selector1), current1, std::nullopt);
    const auto sameSource = selector1->showsUserList() == selector2->showsUserList();
    // Cab 2 avoids cab 1's pick only when both slots use the same source, so they do not land on
    // the same IR.
    const auto pickB = chooseRandomCabIndex (countOf (*selector2), current2, sameSource ? pickA : std::nullopt);

    // A slot changes only when the pick differs from what it plays; it stays on its current source
    // and flashes.
    auto apply = [] (CabSelector& s, std::optional<int> pick, int current)
    {
        if (! pick || *pick == current)
            return;
        if (s.showsUserList())
            s.selectUserIr (*pick);
        else
            s.selectFactoryIr (*pick);
        s.triggerFlash();
    };

    apply (*selector1, pickA, current1);
    apply (*selector2, pickB, current2);
}

void CabView::applyCabSelection (int cab, bool useUser, int index, bool reset)
{
    // Cab 2 selects the second selector; any other value selects the first.
    auto* selector = cab == 2 ? selector2.get() : selector1.get();
    if (selector == nullptr)
        return;

    if (reset)
    {
        // The preset's IR could not be read. A slot the restore already put on the first
        // factory cab is only shown so: choosing that cab again would give up the stored
        // file the processor keeps named for when it is back.
        const auto* raw = processor.apvts.getRawParameterValue (cab == 2 ? ParameterIds::cab2Index : ParameterIds::cab1Index);
        // Only shown when the slot already uses no user IR and its factory index rounds to 1.
        if (processor.getCabUserIRIndex (cab) == 0 && raw != nullptr && juce::roundToInt (raw->load()) == 1)
            selector->refreshFromProcessor();
        else
            selector->selectFactoryIr (1);
        return;
    }

    // The index is clamped to at least 1 and to the list's size: index 7 with four user IRs
    // selects 4. An empty user bank falls back to factory cab 1.
    index = juce::jmax (1, index);
    if (useUser)
    {
        const auto count = processor.getUserIRNames().size();
        if (count > 0)
            selector->selectUserIr (juce::jmin (index, count));
        else
            selector->selectFactoryIr (1);
    }
    else
    {
        selector->selectFactoryIr (juce::jmin (index, juce::jmax (1, getNumFactoryCabs())));
    }
}

JoxtramAudioProcessorEditor::PresetImpl::CabViewAccess CabView::makePresetAccess()
{
    // The callbacks hold a SafePointer, so after the view is destroyed they do nothing, report no
    // user list and index 1.
    juce::Component::SafePointer<CabView> safe (this);
    JoxtramAudioProcessorEditor::PresetImpl::CabViewAccess access;

    access.applyCabSelection = [safe] (int cab, bool userList, int index, bool reset)
    {
        if (auto* view = safe.getComponent())
            view->applyCabSelection (cab, userList, index, reset);
    };
    access.showsUserList = [safe] (int cab)
    {
        auto* view = safe.getComponent();
        return view != nullptr && view->getSelector (cab).showsUserList();
    };
    access.getSelectedIrIndex = [safe] (int cab)
    {
        auto* view = safe.getComponent();
        return view != nullptr ? view->getSelector (cab).getSelectedIrIndex() : 1;
    };
    return access;
}
