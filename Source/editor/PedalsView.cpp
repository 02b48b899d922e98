/*
 * Builds the pedals page from PedalsLayout. The constructor loads each pedal's knob, lamp and
 * pressed-footswitch pictures, creates the controls in the layout's order, and binds knobs and
 * footswitches to whichever of their parameters the tree holds. resized puts every control on its
 * layout area, except knobs and lamps that have no picture. paintOverChildren then draws above the
 * children: the mode switch's modern picture, and each footswitch's pressed picture while that
 * switch is held down.
 */
#include "PedalsView.h"

#include "BinaryData.h"
#include "JoxtramAudioProcessor.h"
#include "PageArt.h"

namespace layout = PedalsLayout;

PedalsView::PedalsView (JoxtramAudioProcessor& p)
    : TabView (BinaryData::JOX_PEDALS_BG_png, (size_t) BinaryData::JOX_PEDALS_BG_pngSize),
      processor (p),
      modeSwitch (p.apvts, layout::modeSwitch.parameterId)
{
    for (int pedal = 0; pedal < layout::numPedals; ++pedal)
    {
        lampImages[(size_t) pedal] = PageArt::load (layout::lamps[(size_t) pedal]->art);
        pressedImages[(size_t) pedal] = PageArt::load (layout::footswitches[(size_t) pedal]->art);
    }
    // Knob pictures are kept per pedal, so when a pedal has several knobs, the last of them in
    // PedalsLayout::knobs supplies the one picture they all share.
    for (const auto* knob : layout::knobs)
        knobImages[(size_t) knob->pedal] = PageArt::load (knob->art);
    modernSwitchImage = PageArt::load (layout::modeSwitch.art);

    // This must follow the loads above: each look is constructed with its pedal's picture, and
    // later changes to knobImages do not reach it.
    for (size_t pedal = 0; pedal < knobLooks.size(); ++pedal)
        knobLooks[pedal] = std::make_unique<ImageKnobLookAndFeel> (knobImages[pedal]);

    // Children are added in the layout's order, which is their z-order: each pedal's
    // knobs, footswitch and lamp (RAIJU's mode switch after its lamp). The lamp is always
    // there; it takes its place only with a picture.
    size_t knob = 0;
    for (const auto& control : layout::controls)
    {
        const auto pedal = (size_t) control.pedal;
        switch (control.kind)
        {
            case layout::Kind::knob:
                // knob counts knobs in the order they appear in controls, and the attachments
                // below pair knobs[i] with PedalsLayout::knobs[i], so both lists must give the
                // knobs in the same order.
                setUpKnob (knobs[knob++], *knobLooks[pedal]);
                break;
            case layout::Kind::footswitch:
                setUpFootswitch (footswitches[pedal]);
                break;
            case layout::Kind::lamp:
                // The lamp is handed the pedal's footswitch. Since leds is declared after
                // footswitches, every lamp is destroyed before that switch.
                leds[pedal] = std::make_unique<LedImage> (lampImages[pedal], footswitches[pedal]);
                addAndMakeVisible (*leds[pedal]);
                break;
            case layout::Kind::modeSwitch:
                addAndMakeVisible (modeSwitch);
                break;
        }
    }

    auto& tree = processor.apvts;
    // A parameter id the tree lacks leaves its control unattached instead of bound.
    for (size_t i = 0; i < knobs.size(); ++i)
        if (const auto* id = layout::knobs[i]->parameterId; tree.getParameter (id) != nullptr)
            knobAttachments[i] = std::make_unique<SliderAttachment> (tree, id, knobs[i]);
    for (size_t pedal = 0; pedal < footswitches.size(); ++pedal)
        if (const auto* id = layout::footswitches[pedal]->parameterId; tree.getParameter (id) != nullptr)
            powerAttachments[pedal] = std::make_unique<ButtonAttachment> (tree, id, footswitches[pedal]);
}

PedalsView::~PedalsView()
{
    // Clears each knob's pointer to a look owned by knobLooks, so no knob refers to one while the
    // members are torn down.
    for (auto& knob : knobs)
        knob.setLookAndFeel (nullptr);
}

void PedalsView::setUpKnob (InteractiveSlider& knob, ImageKnobLookAndFeel& look)
{
    knob.setVisible (true);
    addChildComponent (knob);
    knob.setLookAndFeel (&look);
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
}

void PedalsView::clearFootswitchColours (juce::ToggleButton& footswitch)
{
    footswitch.setOpaque (false);
    for (auto id : { juce::ToggleButton::textColourId, juce::ToggleButton::tickColourId, juce::ToggleButton::tickDisabledColourId })
        footswitch.setColour (id, juce::Colours::transparentBlack);
}

void PedalsView::setUpFootswitch (juce::ToggleButton& footswitch)
{
    addAndMakeVisible (footswitch);
    footswitch.setClickingTogglesState (true);
    footswitch.setButtonText ({});
    // The editor keeps the keyboard, so its shortcuts keep working after a stomp.
    footswitch.setWantsKeyboardFocus (false);
    clearFootswitchColours (footswitch);
    // The pressed picture lies inside the switch's own area; the lamp repaints itself.
    footswitch.onStateChange = [this, &footswitch] { repaint (footswitch.getBounds()); };
}

void PedalsView::resized()
{
    // A knob or a lamp without its picture keeps its place unset.
    for (size_t i = 0; i < knobs.size(); ++i)
        if (knobImages[(size_t) layout::knobs[i]->pedal].isValid())
            knobs[i].setBounds (PageArt::area (layout::knobs[i]->bounds));

    for (size_t pedal = 0; pedal < footswitches.size(); ++pedal)
    {
        if (leds[pedal]->getImage().isValid())
            leds[pedal]->setBounds (PageArt::area (layout::lamps[pedal]->bounds));

        auto& footswitch = footswitches[pedal];
        footswitch.setBounds (PageArt::area (layout::footswitches[pedal]->bounds));
        // The colours are cleared again on every layout pass, undoing any that were set on the
        // switch in between.
        clearFootswitchColours (footswitch);
        footswitch.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    }

    modeSwitch.setBounds (PageArt::area (layout::modeSwitch.bounds));
}

void PedalsView::paintOverChildren (juce::Graphics& g)
{
    auto draw = [&g] (const juce::Image& image, PageLayout::Box area)
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (image, PageArt::area (area).toFloat(), juce::RectanglePlacement::stretchToFit);
    };

    // The modern picture shows unless the mode parameter exists and reads above 0.5: a value of 1
    // hides it, while 0 or a missing parameter shows it.
    const auto* vintage = processor.apvts.getRawParameterValue (layout::modeSwitch.parameterId);
    if (modernSwitchImage.isValid() && ! (vintage != nullptr && vintage->load() > 0.5f))
        draw (modernSwitchImage, layout::pictureArea (layout::modeSwitch));

    // buttonDown is the press while the mouse is held, not the toggled state, so the pressed
    // picture appears only during a stomp.
    for (size_t pedal = 0; pedal < footswitches.size(); ++pedal)
        if (footswitches[pedal].getState() == juce::Button::buttonDown && pressedImages[pedal].isValid())
            draw (pressedImages[pedal], layout::pictureArea (*layout::footswitches[pedal]));
}
