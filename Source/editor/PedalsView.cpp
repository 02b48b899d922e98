#include "PedalsView.h"

#include "BinaryData.h"
#include "JoxtramAudioProcessor.h"
#include "ParameterIds.h"

namespace
{
juce::Image loadImage (const void* data, int size) { return juce::ImageCache::getFromMemory (data, size); }

// Grid places (16-pixel units) of the knobs, in the order of knobParameterIds.
struct GridPlace { int col, row; };
constexpr GridPlace knobPlaces[] = { { 5, 8 }, { 11, 8 }, { 25, 5 }, { 25, 12 }, { 32, 5 }, { 32, 12 }, { 45, 5 }, { 53, 5 }, { 49, 10 } };
constexpr int grid = 16;
} // namespace

const std::array<const char*, 9>& PedalsView::knobParameterIds()
{
    static const std::array<const char*, 9> ids { ParameterIds::compPedalCompression, ParameterIds::compPedalOutput,
                                                  ParameterIds::overdrivePedalDrive, ParameterIds::overdrivePedalTone,
                                                  ParameterIds::overdrivePedalVolume, ParameterIds::overdrivePedalBite,
                                                  ParameterIds::joxDriveDb, ParameterIds::joxAmount, ParameterIds::joxFreq };
    return ids;
}

const std::array<const char*, 3>& PedalsView::footswitchParameterIds()
{
    static const std::array<const char*, 3> ids { ParameterIds::dynaCompMode, ParameterIds::tsDriveMode, ParameterIds::joxOn };
    return ids;
}

juce::Rectangle<int> PedalsView::footswitchBounds (int pedal)
{
    static const juce::Rectangle<int> places[] = { { 144, 240, 48, 48 }, { 480, 384, 48, 48 }, { 792, 304, 64, 64 } };
    return places[juce::jlimit (0, 2, pedal)];
}

juce::Rectangle<int> PedalsView::ledBounds (int pedal)
{
    static const juce::Rectangle<int> places[] = { { 88, 400, 56, 64 }, { 464, 152, 64, 64 }, { 784, 256, 80, 80 } };
    return places[juce::jlimit (0, 2, pedal)];
}

juce::Rectangle<int> PedalsView::pressedImageBounds (int pedal)
{
    // SHI's switch area is larger than its picture: the picture sits 8 px in, 16 px down.
    static const juce::Rectangle<int> places[] = { { 144, 240, 48, 48 }, { 480, 384, 48, 48 }, { 800, 320, 48, 48 } };
    return places[juce::jlimit (0, 2, pedal)];
}

PedalsView::PedalsView (JoxtramAudioProcessor& p)
    : TabView (BinaryData::JOX_PEDALS_BG_png, (size_t) BinaryData::JOX_PEDALS_BG_pngSize),
      processor (p),
      modeSwitch (p.apvts, ParameterIds::overdrivePedalVintageMode),
      knobs { &compressionKnob, &compOutputKnob, &driveKnob, &toneKnob, &volumeKnob, &biteKnob,
              &shiDriveKnob, &shiAmountKnob, &shiFreqKnob },
      footswitches { &kamiFootswitch, &raijuFootswitch, &shiFootswitch }
{
    using namespace BinaryData;
    cmpKnobImage = loadImage (JOX_PEDALS_CMP_KNOB_png, JOX_PEDALS_CMP_KNOB_pngSize);
    cmpLedImage = loadImage (JOX_PEDALS_CMP_LED_png, JOX_PEDALS_CMP_LED_pngSize);
    odKnobImage = loadImage (JOX_PEDALS_OD_KNOB_png, JOX_PEDALS_OD_KNOB_pngSize);
    odLedImage = loadImage (JOX_PEDALS_OD_LED_png, JOX_PEDALS_OD_LED_pngSize);
    sKnobImage = loadImage (JOX_PEDALS_S_KNOB_png, JOX_PEDALS_S_KNOB_pngSize);
    sLedImage = loadImage (JOX_PEDALS_S_LED_png, JOX_PEDALS_S_LED_pngSize);
    cmpToggleImage = loadImage (JOX_PEDALS_CMP_TOGGLE_png, JOX_PEDALS_CMP_TOGGLE_pngSize);
    odToggleImage = loadImage (JOX_PEDALS_OD_TOGGLE_png, JOX_PEDALS_OD_TOGGLE_pngSize);
    odSwitchImage = loadImage (JOX_PEDALS_OD_SWITCH_png, JOX_PEDALS_OD_SWITCH_pngSize);
    sToggleImage = loadImage (JOX_PEDALS_S_TOGGLE_png, JOX_PEDALS_S_TOGGLE_pngSize);

    cmpKnobLook = std::make_unique<ImageKnobLookAndFeel> (cmpKnobImage);
    odKnobLook = std::make_unique<ImageKnobLookAndFeel> (odKnobImage);
    sKnobLook = std::make_unique<ImageKnobLookAndFeel> (sKnobImage);

    // Children are added in z-order: each pedal's knobs, footswitch, lamp.
    addPedal ({ &compressionKnob, &compOutputKnob }, *cmpKnobLook, kamiFootswitch, kamiLed, cmpLedImage);
    attachKnob (compressionAttachment, ParameterIds::compPedalCompression, compressionKnob);
    attachKnob (compOutputAttachment, ParameterIds::compPedalOutput, compOutputKnob);
    attachFootswitch (kamiPowerAttachment, ParameterIds::dynaCompMode, kamiFootswitch);

    addPedal ({ &driveKnob, &toneKnob, &volumeKnob, &biteKnob }, *odKnobLook, raijuFootswitch, raijuLed, odLedImage);
    attachKnob (driveAttachment, ParameterIds::overdrivePedalDrive, driveKnob);
    attachKnob (volumeAttachment, ParameterIds::overdrivePedalVolume, volumeKnob);
    attachKnob (toneAttachment, ParameterIds::overdrivePedalTone, toneKnob);
    attachKnob (biteAttachment, ParameterIds::overdrivePedalBite, biteKnob);
    attachFootswitch (raijuPowerAttachment, ParameterIds::tsDriveMode, raijuFootswitch);
    addAndMakeVisible (modeSwitch);

    addPedal ({ &shiDriveKnob, &shiAmountKnob, &shiFreqKnob }, *sKnobLook, shiFootswitch, shiLed, sLedImage);
    attachKnob (shiDriveAttachment, ParameterIds::joxDriveDb, shiDriveKnob);
    attachKnob (shiAmountAttachment, ParameterIds::joxAmount, shiAmountKnob);
    attachKnob (shiFreqAttachment, ParameterIds::joxFreq, shiFreqKnob);
    attachFootswitch (shiPowerAttachment, ParameterIds::joxOn, shiFootswitch);

    leds = { kamiLed.get(), raijuLed.get(), shiLed.get() };
}

PedalsView::~PedalsView()
{
    for (auto* knob : knobs)
        knob->setLookAndFeel (nullptr);
}

void PedalsView::addPedal (std::initializer_list<InteractiveSlider*> pedalKnobs, ImageKnobLookAndFeel& look,
                           juce::ToggleButton& footswitch, std::unique_ptr<LedImage>& led, const juce::Image& ledImage)
{
    for (auto* knob : pedalKnobs)
        setUpKnob (*knob, look);
    setUpFootswitch (footswitch);
    // The lamp is always there; it takes its place only with a picture.
    led = std::make_unique<LedImage> (ledImage, footswitch);
    addAndMakeVisible (*led);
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

void PedalsView::attachKnob (std::unique_ptr<SliderAttachment>& attachment, const char* id, InteractiveSlider& knob)
{
    if (processor.apvts.getParameter (id) != nullptr)
        attachment = std::make_unique<SliderAttachment> (processor.apvts, id, knob);
}

void PedalsView::attachFootswitch (std::unique_ptr<ButtonAttachment>& attachment, const char* id, juce::ToggleButton& footswitch)
{
    if (processor.apvts.getParameter (id) != nullptr)
        attachment = std::make_unique<ButtonAttachment> (processor.apvts, id, footswitch);
}

void PedalsView::resized()
{
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const auto& image = i < 2 ? cmpKnobImage : i < 6 ? odKnobImage : sKnobImage;
        if (! image.isValid())
            continue;
        knobs[i]->setBounds (grid * knobPlaces[i].col, grid * knobPlaces[i].row,
                             juce::roundToInt ((float) image.getWidth() / 1.5f),
                             juce::roundToInt ((float) image.getHeight() / 1.5f));
    }

    for (int pedal = 0; pedal < 3; ++pedal)
    {
        if (leds[(size_t) pedal]->getImage().isValid())
            leds[(size_t) pedal]->setBounds (ledBounds (pedal));

        auto& footswitch = *footswitches[(size_t) pedal];
        footswitch.setBounds (footswitchBounds (pedal));
        clearFootswitchColours (footswitch);
        footswitch.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    }

    modeSwitch.setBounds (modeSwitchBounds());
}

void PedalsView::paintOverChildren (juce::Graphics& g)
{
    auto draw = [&g] (const juce::Image& image, juce::Rectangle<int> area)
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (image, area.toFloat(), juce::RectanglePlacement::stretchToFit);
    };

    const auto* vintage = processor.apvts.getRawParameterValue (ParameterIds::overdrivePedalVintageMode);
    if (odSwitchImage.isValid() && ! (vintage != nullptr && vintage->load() > 0.5f))
        draw (odSwitchImage, modeSwitchBounds());

    const juce::Image* pressed[] = { &cmpToggleImage, &odToggleImage, &sToggleImage };
    for (int pedal = 0; pedal < 3; ++pedal)
        if (footswitches[(size_t) pedal]->getState() == juce::Button::buttonDown && pressed[pedal]->isValid())
            draw (*pressed[pedal], pressedImageBounds (pedal));
}
