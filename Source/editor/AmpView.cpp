#include "AmpView.h"

#include "BinaryData.h"
#include "Fonts.h"
#include "InvisibleSwitch.h"
#include "JoxtramAudioProcessor.h"
#include "ParameterIds.h"
#include "SharedLookAndFeels.h"
#include "SoftCard.h"
#include "UiFeedback.h"

namespace
{
juce::Image loadImage (const void* data, int size) { return juce::ImageCache::getFromMemory (data, size); }

namespace ids = ParameterIds;
constexpr const char* knobIds7170[] = { ids::amp7170Gain, ids::amp7170Bloom, ids::amp7170Bass, ids::amp7170Mid, ids::amp7170Treble,
                                        ids::amp7170Master, ids::amp7170Output, ids::amp7170Presence, ids::amp7170Depth };
constexpr const char* knobIds777[] = { ids::kleanVol1, ids::kleanVol2, ids::kleanBass, ids::kleanMid, ids::kleanTreble,
                                       ids::kleanMaster, ids::ampKleanOutput, ids::kleanPresence, ids::kleanDepth };
// In the order of AmpView::Toggle.
constexpr const char* toggleIds7170[] = { ids::amp7170HPF, ids::amp7170Djent, ids::amp7170Bright, ids::amp7170SagOn, ids::amp7170PowerAmp6L6,
                                          ids::safeMode };
constexpr const char* toggleIds777[] = { ids::kleanHPF, ids::kleanDjent, ids::kleanBright, ids::kleanSagOn, ids::kleanPowerAmp6L6,
                                         ids::safeMode };

// Knob columns (16-pixel units) and rows of each channel's panel.
constexpr float columns7170[] = { 13, 17, 21, 25, 29, 33, 37, 41, 45 };
constexpr float columns777[] = { 8.5f, 13, 18, 22.5f, 27, 33, 37.5f, 43, 48.5f };
constexpr float row7170 = 352.0f, row777 = 336.0f;
constexpr float grid = 16.0f, knobSize = 48.0f;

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
    return (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
}
} // namespace

//==============================================================================
const char* AmpView::knobParameterId (int knob, bool use7170)
{
    knob = juce::jlimit (0, numKnobs - 1, knob);
    return use7170 ? knobIds7170[knob] : knobIds777[knob];
}

const char* AmpView::toggleParameterId (int toggle, bool use7170)
{
    toggle = juce::jlimit (0, (int) numToggles - 1, toggle);
    return use7170 ? toggleIds7170[toggle] : toggleIds777[toggle];
}

juce::Rectangle<int> AmpView::knobBounds (int knob, bool use7170)
{
    knob = juce::jlimit (0, numKnobs - 1, knob);
    const float x = grid * (use7170 ? columns7170[knob] : columns777[knob]);
    return juce::Rectangle<float> (x, use7170 ? row7170 : row777, knobSize, knobSize).getSmallestIntegerContainer();
}

juce::Rectangle<int> AmpView::ledArea (bool use7170)
{
    return use7170 ? juce::Rectangle<int> (768, 304, 144, 112) : juce::Rectangle<int> (832, 240, 128, 160);
}

bool AmpView::shows7170() const noexcept
{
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
    channelSwitch = processor.apvts.getRawParameterValue (ParameterIds::channelSwitch);
    tabBypassAmp = processor.apvts.getRawParameterValue (ParameterIds::tabBypassAmp);

    using namespace BinaryData;
    kleanBackground = loadImage (JOX_AMP_KLEAN_BG_png, JOX_AMP_KLEAN_BG_pngSize);
    background7170 = loadImage (JOX_AMP_6505_BG_png, JOX_AMP_6505_BG_pngSize);
    kleanKnobImage = loadImage (JOX_AMP_KLEAN_KNOB_png, JOX_AMP_KLEAN_KNOB_pngSize);
    knobImage7170 = loadImage (JOX_AMP_6505_KNOB_png, JOX_AMP_6505_KNOB_pngSize);
    powerOnImage7170 = loadImage (JOX_6505_POWER_ON_png, JOX_6505_POWER_ON_pngSize);
    allOnImage7170 = loadImage (JOX_6505_ALL_ON_png, JOX_6505_ALL_ON_pngSize);
    kleanLedImage = loadImage (JOX_AMP_KLEAN_LED_png, JOX_AMP_KLEAN_LED_pngSize);
    kleanIcon = loadImage (JOX_KLEAN_ICON_png, JOX_KLEAN_ICON_pngSize);
    icon7170 = loadImage (JOX_7170_ICON_png, JOX_7170_ICON_pngSize);

    knobLook777 = std::make_unique<KnobLookAndFeel> (kleanKnobImage);
    knobLook7170 = std::make_unique<KnobLookAndFeel> (knobImage7170);

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = knobs[i];
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setLookAndFeel (knobLook777.get());
        addAndMakeVisible (knob);
        knob.onDragStart = [this, i] { knobDragging[i] = true; };
        knob.onDragEnd = [this, i] { knobDragging[i] = false; };
    }
    knobs[6].setTooltip ("Amp Output (post power amp)");

    const char* texts[] = { "HPF", "TIGHT", "BRIGHT", "SAG", "6L6", "SAFE" };
    powerAmpButton.getProperties().set ("forceWhiteOffText", true);
    for (int t = 0; t < numToggles; ++t)
        setUpToggle (*toggles[(size_t) t], texts[t]);

    // Each switch's text fades to its new colour when clicked.
    for (auto* toggle : toggles)
    {
        toggle->onClick = [safe = juce::Component::SafePointer<juce::TextButton> (toggle), previous = toggle->onClick]
        {
            auto* button = safe.getComponent();
            if (button == nullptr)
                return;
            const auto base = (bool) button->getProperties().getWithDefault ("forceWhiteOffText", false) ? juce::Colours::white
                                                                                                        : idleToggleText;
            const auto idle = base.interpolatedWith (hoveredToggleText, getHoverFadeAmount (*button, button->isMouseOver (true)));
            if (button->getToggleState())
                startColourTransition (*button, idle, juce::Colours::white, 150);
            else
                startColourTransition (*button, juce::Colours::white, idle, 150);
            if (previous)
                previous();
        };
    }

    attachToggle (safeAttachment, ParameterIds::safeMode, safeButton);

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
    channelButton.onClick = [this] { PageWidgets::flipBoolParameter (processor.apvts, ParameterIds::channelSwitch); };

    bindChannel (shows7170());
    refreshPowerAmpLabel();
}

AmpView::~AmpView()
{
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
        if (knobDragging[i] && knobAttachments[i] != nullptr && knobParameters[i] != nullptr)
            knobParameters[i]->endChangeGesture();
        knobAttachments[i].reset();
        knobParameters[i] = nullptr;
    }
    for (auto* attachment : { &brightAttachment, &hpfAttachment, &tightAttachment, &sagAttachment, &powerAmpAttachment })
        attachment->reset();

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto* parameter = processor.apvts.getParameter (knobParameterId ((int) i, use7170));
        if (parameter == nullptr)
            continue;
        knobAttachments[i] = std::make_unique<juce::SliderParameterAttachment> (*parameter, knobs[i], processor.apvts.undoManager);
        knobParameters[i] = parameter;
        if (knobDragging[i])
        {
            parameter->beginChangeGesture();
            knobs[i].continueDragFromCurrentValue();
        }
    }

    attachToggle (brightAttachment, toggleParameterId (brightToggle, use7170), brightButton);
    attachToggle (hpfAttachment, toggleParameterId (hpfToggle, use7170), hpfButton);
    attachToggle (tightAttachment, toggleParameterId (tightToggle, use7170), tightButton);
    attachToggle (sagAttachment, toggleParameterId (sagToggle, use7170), sagButton);
    attachToggle (powerAmpAttachment, toggleParameterId (powerAmpToggle, use7170), powerAmpButton);

    knobs[0].setTooltip (use7170 ? "7170 Gain" : "777 Vol1");
    knobs[1].setTooltip (use7170 ? "7170 Bloom" : "777 Vol2");
}

void AmpView::refreshPowerAmpLabel()
{
    const auto* raw = processor.apvts.getRawParameterValue (toggleParameterId (powerAmpToggle, shows7170()));
    powerAmpButton.setButtonText (raw != nullptr && raw->load() > 0.5f ? "6L6" : "EL84");
    resized();
}

void AmpView::toggleAdvancedCard()
{
    const bool wasVisible = advancedCard.isVisible();
    const juce::String oldText = advancedButton.getButtonText();
    const juce::String newText = wasVisible ? "+" : "-";

    advancedButton.setToggleState (! wasVisible, juce::dontSendNotification);
    advancedButton.setButtonText (newText);
    startTextCrossfade (advancedButton, oldText, newText, 150);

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
        if (&knobs[i].getLookAndFeel() != &look)
            knobs[i].setLookAndFeel (&look);
        knobs[i].setBounds (knobBounds ((int) i, use7170));
    }

    advancedButton.setBounds (advancedButtonBounds());
    channelButton.setBounds (channelButtonBounds());

    const auto font = getMontserratMediumFont (18.0f);
    std::array<int, numToggles> widths {};
    int total = 0;
    for (int t = 0; t < numToggles; ++t)
    {
        const auto text = t == powerAmpToggle ? juce::String ("EL84") : toggles[(size_t) t]->getButtonText();
        widths[(size_t) t] = glyphWidth (font, text) + 2 * togglePadding;
        total += widths[(size_t) t];
    }
    const auto advanced = advancedButtonBounds();
    advancedCard.setBounds (96, advanced.getY(), total + (numToggles - 1) * toggleGap + 2 * cardPadding, 40);

    if (! advancedCard.isVisible())
    {
        for (auto* toggle : toggles)
            toggle->setVisible (false);
        return;
    }

    const auto card = advancedCard.getBounds();
    int x = card.getX() + cardPadding;
    const int y = card.getY() + (card.getHeight() - toggleHeight) / 2;
    for (int t = 0; t < numToggles; ++t)
    {
        auto& toggle = *toggles[(size_t) t];
        toggle.setBounds (x, y, widths[(size_t) t], toggleHeight);
        toggle.setVisible (true);
        toggle.toFront (false);
        x += widths[(size_t) t] + toggleGap;
    }
}

void AmpView::paint (juce::Graphics& g)
{
    const bool use7170 = shows7170();
    const auto& picture = use7170 ? background7170 : kleanBackground;
    if (! picture.isValid())
    {
        g.fillAll (juce::Colour (0xFF555555));
    }
    else
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (picture, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }

    if (tabBypassAmp == nullptr)
        return;

    const bool bypassed = tabBypassAmp->load() > 0.5f;
    const juce::Image* led = use7170 ? (bypassed ? &powerOnImage7170 : &allOnImage7170)
                                     : (bypassed ? nullptr : &kleanLedImage);
    if (led != nullptr && led->isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (*led, ledArea (use7170).toFloat(), juce::RectanglePlacement::stretchToFit);
    }
}

void AmpView::paintOverChildren (juce::Graphics& g)
{
    const auto& icon = shows7170() ? kleanIcon : icon7170;
    if (icon.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (icon, channelButtonBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }

    const float hover = getHoverFadeAmount (channelButton, channelButton.isMouseOver());
    if (hover > 0.0f)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt (0.15f * hover * 255.0f))));
        g.fillRoundedRectangle (channelButton.getBounds().toFloat(), 12.0f);
    }
}

void AmpView::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;

    const auto area = ledArea (shows7170());
    const auto pos = e.getEventRelativeTo (this).position;
    if (pos.x < (float) area.getX() || pos.x >= (float) area.getRight()
        || pos.y < (float) area.getY() || pos.y >= (float) area.getBottom())
        return;

    PageWidgets::flipBoolParameter (processor.apvts, ParameterIds::tabBypassAmp);
    repaint();
}
