/*
 * Draws the amp page for whichever of two channels the channelSwitch parameter selects, 777 or
 * 7170, from per-channel background, knob, pilot-light and icon pictures. bindChannel reattaches
 * the knobs and five of the toggles to the selected channel's parameters and carries an ongoing
 * knob drag across the swap. The SAFE toggle is attached once, to the 7170 layout's parameter. The
 * "+" button shows or hides an advanced card whose toggles resized sizes from their text. Clicking
 * the pilot light flips the amp bypass, and the undrawn channel button flips the channel.
 */
#include "AmpView.h"

#include "Fonts.h"
#include "InvisibleSwitch.h"
#include "JoxtramAudioProcessor.h"
#include "PageArt.h"
#include "ParameterIds.h"
#include "SharedLookAndFeels.h"
#include "SoftCard.h"
#include "UiFeedback.h"

namespace
{
constexpr int cardPadding = 16, toggleGap = 8, togglePadding = 8, toggleHeight = 24;

const juce::Colour idleToggleText { 0xFF6C6E6F };
const juce::Colour hoveredToggleText { 0xFFB6B7B7 };

// The width of a text's glyphs, rounded up; 0 for no text.
int glyphWidth (const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return 0;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // The bounding box of all the glyphs, with whitespace included, sets the width, so leading or
    // trailing spaces count.
    return (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
}
} // namespace

bool AmpView::shows7170() const noexcept
{
    // An absent parameter reads as the 777 channel; a raw value above 0.5 selects 7170.
    return channelSwitch != nullptr && channelSwitch->load() > 0.5f;
}

//==============================================================================
void AmpView::AdvancedAmpCard::paint (juce::Graphics& g)
{
    SoftCardStyle style;
    style.shadow1Dy = 14.0f;
    style.shadow2Dy = 4.0f;
    style.cornerRadius = 12.0f;
    drawSoftCard (g, getLocalBounds().toFloat(), style);
}

//==============================================================================
AmpView::AmpView (JoxtramAudioProcessor& p)
    : processor (p),
      toggles { &hpfButton, &tightButton, &brightButton, &sagButton, &powerAmpButton, &safeButton }
{
    // These are pointers to the parameters' atomic values. Either is null if its parameter does
    // not exist, and every read of them checks for that.
    channelSwitch = processor.apvts.getRawParameterValue (ParameterIds::channelSwitch);
    tabBypassAmp = processor.apvts.getRawParameterValue (ParameterIds::tabBypassAmp);

    for (const bool use7170 : { false, true })
    {
        const auto& channel = AmpLayout::channel (use7170);
        // Index 0 holds the 777 pictures and index 1 the 7170 ones; paint and paintOverChildren
        // pick by the same rule.
        auto& images = pictures[use7170 ? 1 : 0];
        images.background = PageArt::load (channel.background);
        images.knob = PageArt::load (channel.knobArt);
        images.light = PageArt::load (channel.lightArt);
        images.bypassedLight = PageArt::load (channel.bypassedLightArt);
        images.icon = PageArt::load (channel.icon);
    }

    // Each channel's knob picture gets its own look, and resized switches the knobs to the
    // selected channel's look.
    knobLook777 = std::make_unique<KnobLookAndFeel> (pictures[0].knob);
    knobLook7170 = std::make_unique<KnobLookAndFeel> (pictures[1].knob);

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = knobs[i];
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setLookAndFeel (knobLook777.get());
        addAndMakeVisible (knob);
        // The drag flags let bindChannel tell which knob is mid-drag when the channel changes.
        knob.onDragStart = [this, i] { knobDragging[i] = true; };
        knob.onDragEnd = [this, i] { knobDragging[i] = false; };
    }
    knobs[6].setTooltip ("Amp Output (post power amp)");

    // The texts follow the order of the toggles array: HPF, TIGHT, BRIGHT, SAG, the power amp and
    // SAFE.
    const char* texts[] = { "HPF", "TIGHT", "BRIGHT", "SAG", "6L6", "SAFE" };
    // The power amp toggle keeps white text when off; the click fade below starts from white for
    // it rather than from the idle grey.
    powerAmpButton.getProperties().set ("forceWhiteOffText", true);
    for (int t = 0; t < numToggles; ++t)
        setUpToggle (*toggles[(size_t) t], texts[t]);

    // Each switch's text fades to its new colour when clicked.
    for (auto* toggle : toggles)
    {
        // The SafePointer makes the callback do nothing if the button is gone. Any onClick set
        // before this point is captured and still called after the fade starts.
        toggle->onClick = [safe = juce::Component::SafePointer<juce::TextButton> (toggle), previous = toggle->onClick]
        {
            auto* button = safe.getComponent();
            if (button == nullptr)
                return;
            const auto base = (bool) button->getProperties().getWithDefault ("forceWhiteOffText", false) ? juce::Colours::white
                                                                                                        : idleToggleText;
            const auto idle = base.interpolatedWith (hoveredToggleText, getHoverFadeAmount (*button, button->isMouseOver (true)));
            // The click has already flipped the state when this runs. Turning on fades from the
            // current idle colour, blended by the hover fade, to white over 150 ms; turning off
            // fades back.
            if (button->getToggleState())
                startColourTransition (*button, idle, juce::Colours::white, 150);
            else
                startColourTransition (*button, juce::Colours::white, idle, 150);
            if (previous)
                previous();
        };
    }

    // SAFE is bound here once, to the 7170 layout's id, and is not among the attachments
    // bindChannel resets, so it keeps that binding on either channel.
    attachToggle (safeAttachment, AmpLayout::amp7170.toggles[safeToggle], safeButton);

    addChildComponent (advancedCard);

    addAndMakeVisible (advancedButton);
    advancedButton.setClickingTogglesState (true);
    advancedButton.setButtonText ("+");
    advancedButton.setWantsKeyboardFocus (false);
    advancedButton.setLookAndFeel (&getPresetSelectorButtonLookAndFeel());
    advancedButton.getProperties().set ("suppressToggleOverlay", true);
    addHoverFade (advancedButton, false);
    advancedButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white.withAlpha (0.9f));
    advancedButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white.withAlpha (0.9f));
    advancedButton.onClick = [this] { toggleAdvancedCard(); };

    addAndMakeVisible (channelButton);
    channelButton.setClickingTogglesState (false);
    channelButton.setButtonText ({});
    channelButton.setWantsKeyboardFocus (false);
    addHoverFade (channelButton, false);
    channelButton.setLookAndFeel (&getNoDrawLookAndFeel());
    for (auto id : { juce::TextButton::buttonColourId, juce::TextButton::textColourOffId, juce::TextButton::textColourOnId })
        channelButton.setColour (id, juce::Colours::transparentBlack);
    // The button draws nothing itself; paintOverChildren draws the other channel's icon over it,
    // along with a hover tint.
    channelButton.onClick = [this] { PageWidgets::flipBoolParameter (processor.apvts, ParameterIds::channelSwitch); };

    // Binds to the channel selected at construction and sets the power amp text, which also lays
    // out the page.
    bindChannel (shows7170());
    refreshPowerAmpLabel();
}

AmpView::~AmpView()
{
    // Each component gives up its look and feel before the members holding the knob looks are
    // destroyed, so none points at a look that is gone.
    for (auto& knob : knobs)
        knob.setLookAndFeel (nullptr);
    for (auto* toggle : toggles)
        toggle->setLookAndFeel (nullptr);
    advancedButton.setLookAndFeel (nullptr);
    channelButton.setLookAndFeel (nullptr);
}

void AmpView::setUpToggle (juce::TextButton& toggle, const juce::String& text)
{
    toggle.setClickingTogglesState (true);
    toggle.setButtonText (text);
    toggle.setWantsKeyboardFocus (false);
    toggle.setLookAndFeel (&getAdvancedAmpToggleButtonLookAndFeel());
    toggle.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    toggle.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    addAndMakeVisible (toggle);
    addHoverFade (toggle, false);
}

void AmpView::attachToggle (std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& attachment,
                            const char* id, juce::TextButton& toggle)
{
    // An absent parameter leaves the attachment as it was; bindChannel resets the attachments
    // first, so such a toggle ends up unbound.
    if (processor.apvts.getParameter (id) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.apvts, id, toggle);
}

//==============================================================================
void AmpView::bindChannel (bool use7170)
{
    // A knob under the mouse keeps being dragged; its old parameter's gesture is closed
    // here (the attachment would leave it open) and the new one's opened, so the end of
    // the drag closes that.
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        // The gesture is ended before the attachment is reset, while knobParameters still names
        // the old parameter.
        if (knobDragging[i] && knobAttachments[i] != nullptr && knobParameters[i] != nullptr)
            knobParameters[i]->endChangeGesture();
        knobAttachments[i].reset();
        knobParameters[i] = nullptr;
    }
    for (auto* attachment : { &brightAttachment, &hpfAttachment, &tightAttachment, &sagAttachment, &powerAmpAttachment })
        attachment->reset();

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto* parameter = processor.apvts.getParameter (AmpLayout::channel (use7170).knobs[i].parameterId);
        // A knob whose parameter is absent on this channel is left unattached, and any drag on it
        // is not carried over.
        if (parameter == nullptr)
            continue;
        knobAttachments[i] = std::make_unique<juce::SliderParameterAttachment> (*parameter, knobs[i], processor.apvts.undoManager);
        knobParameters[i] = parameter;
        if (knobDragging[i])
        {
            // The new parameter's gesture opens, and the drag continues from the value the new
            // attachment has just set, so the end of the drag closes this gesture.
            parameter->beginChangeGesture();
            knobs[i].continueDragFromCurrentValue();
        }
    }

    const auto& toggleIds = AmpLayout::channel (use7170).toggles;
    attachToggle (brightAttachment, toggleIds[brightToggle], brightButton);
    attachToggle (hpfAttachment, toggleIds[hpfToggle], hpfButton);
    attachToggle (tightAttachment, toggleIds[tightToggle], tightButton);
    attachToggle (sagAttachment, toggleIds[sagToggle], sagButton);
    attachToggle (powerAmpAttachment, toggleIds[powerAmpToggle], powerAmpButton);

    knobs[0].setTooltip (use7170 ? "7170 Gain" : "777 Vol1");
    knobs[1].setTooltip (use7170 ? "7170 Bloom" : "777 Vol2");
}

void AmpView::refreshPowerAmpLabel()
{
    const auto* raw = processor.apvts.getRawParameterValue (AmpLayout::channel (shows7170()).toggles[powerAmpToggle]);
    // A value above 0.5 shows 6L6, and an absent parameter shows EL84. The following resized lays
    // the page out again.
    powerAmpButton.setButtonText (raw != nullptr && raw->load() > 0.5f ? "6L6" : "EL84");
    resized();
}

void AmpView::toggleAdvancedCard()
{
    const bool wasVisible = advancedCard.isVisible();
    // The old text is read before the new one is set, so the crossfade can run from it.
    const juce::String oldText = advancedButton.getButtonText();
    const juce::String newText = wasVisible ? "+" : "-";

    advancedButton.setToggleState (! wasVisible, juce::dontSendNotification);
    advancedButton.setButtonText (newText);
    startTextCrossfade (advancedButton, oldText, newText, 150);

    // The card and its toggles show and hide together; resized then places the toggles or hides
    // them again.
    advancedCard.setVisible (! wasVisible);
    for (auto* toggle : toggles)
        toggle->setVisible (! wasVisible);

    resized();
    repaint();
}

//==============================================================================
void AmpView::resized()
{
    const bool use7170 = shows7170();
    auto& look = lookFor (use7170);
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        // The look is set only when it differs, so a layout pass does not reassign it to every
        // knob each time.
        if (&knobs[i].getLookAndFeel() != &look)
            knobs[i].setLookAndFeel (&look);
        knobs[i].setBounds (PageArt::area (AmpLayout::channel (use7170).knobs[i].bounds));
    }

    advancedButton.setBounds (PageArt::area (AmpLayout::advancedButton));
    channelButton.setBounds (PageArt::area (AmpLayout::channelButton));

    const auto font = getMontserratMediumFont (18.0f);
    std::array<int, numToggles> widths {};
    int total = 0;
    for (int t = 0; t < numToggles; ++t)
    {
        // The power amp slot is always measured with "EL84", so the card keeps one width whichever
        // label it shows.
        const auto text = t == powerAmpToggle ? juce::String ("EL84") : toggles[(size_t) t]->getButtonText();
        widths[(size_t) t] = glyphWidth (font, text) + 2 * togglePadding;
        total += widths[(size_t) t];
    }
    // The card width is the toggles' widths, plus a gap between each pair and padding at both
    // ends. For example, six toggles of 60 pixels give 360 + 5 × 8 + 2 × 16 = 432.
    advancedCard.setBounds (96, AmpLayout::advancedButton.y, total + (numToggles - 1) * toggleGap + 2 * cardPadding, 40);

    // While hidden, the card still gets its bounds, and the toggles are hidden so none stays
    // clickable.
    if (! advancedCard.isVisible())
    {
        for (auto* toggle : toggles)
            toggle->setVisible (false);
        return;
    }

    const auto card = advancedCard.getBounds();
    int x = card.getX() + cardPadding;
    // The toggles are centred vertically in the 40-pixel card: (40 − 24) / 2 = 8 pixels from its
    // top.
    const int y = card.getY() + (card.getHeight() - toggleHeight) / 2;
    for (int t = 0; t < numToggles; ++t)
    {
        auto& toggle = *toggles[(size_t) t];
        toggle.setBounds (x, y, widths[(size_t) t], toggleHeight);
        toggle.setVisible (true);
        // The card was added after the toggles and would cover them, so each shown toggle is
        // brought to the front.
        toggle.toFront (false);
        x += widths[(size_t) t] + toggleGap;
    }
}

void AmpView::paint (juce::Graphics& g)
{
    const bool use7170 = shows7170();
    const auto& images = pictures[use7170 ? 1 : 0];
    const auto& picture = images.background;
    if (! picture.isValid())
    {
        // If the background picture is not valid, the page is filled grey instead of being left
        // undrawn.
        g.fillAll (juce::Colour (0xFF555555));
    }
    else
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (picture, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }

    // Without the bypass parameter, no pilot light is drawn.
    if (tabBypassAmp == nullptr)
        return;

    // The bypassed picture shows while tabBypassAmp reads above 0.5.
    const auto& light = tabBypassAmp->load() > 0.5f ? images.bypassedLight : images.light;
    if (light.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (light, PageArt::area (AmpLayout::channel (use7170).pilotLight).toFloat(), juce::RectanglePlacement::stretchToFit);
    }
}

void AmpView::paintOverChildren (juce::Graphics& g)
{
    // The other channel's icon: the one a click switches to.
    const auto& icon = pictures[shows7170() ? 0 : 1].icon;
    if (icon.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (icon, PageArt::area (AmpLayout::channelButton).toFloat(), juce::RectanglePlacement::stretchToFit);
    }

    // The hover fade runs from 0 to 1; at full hover, the tint alpha is round(0.15 × 255) = 38.
    const float hover = getHoverFadeAmount (channelButton, channelButton.isMouseOver());
    if (hover > 0.0f)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt (0.15f * hover * 255.0f))));
        g.fillRoundedRectangle (channelButton.getBounds().toFloat(), 12.0f);
    }
}

void AmpView::mouseDown (const juce::MouseEvent& e)
{
    // Only the left button acts; all other clicks are ignored.
    if (! e.mods.isLeftButtonDown())
        return;

    const auto area = PageArt::area (AmpLayout::channel (shows7170()).pilotLight);
    const auto pos = e.getEventRelativeTo (this).position;
    // The hit test is half-open: a click exactly on the light's right or bottom edge falls outside
    // it.
    if (pos.x < (float) area.getX() || pos.x >= (float) area.getRight()
        || pos.y < (float) area.getY() || pos.y >= (float) area.getBottom())
        return;

    // Flips the bypass and repaints, so the pilot light picture changes at once.
    PageWidgets::flipBoolParameter (processor.apvts, ParameterIds::tabBypassAmp);
    repaint();
}
